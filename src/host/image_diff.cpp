/*
 * Reads two images into reports, compares them and prints the differences as text or JSON. runDiff
 * drives it: each image goes through readImage, compareReports pairs the settings of the two
 * reports, and one of the writers prints the result. The changes hold pointers into the reports
 * instead of copies, so both reports must stay alive and unmodified until the output is written. A
 * null side means that report lacks the setting, and the helpers turn it into a fixed text or a
 * JSON null.
 */
#include "host/image_diff.h"

#include <nlohmann/json.hpp>

#include "host/named_settings.h"
#include "host/signals.h"

namespace host {

namespace {

bool isClockSetting(const ShownSetting& item) {
    return item.setting->form == portable::ValueForm::Date ||
           item.setting->form == portable::ValueForm::Time;
}

// Settings are matched by address, not by name, so both reports must point to the same setting
// objects. The result points into report.items and is null when the report lacks the setting.
const ShownSetting* findItem(const ShowReport& report, const portable::NamedSetting* setting) {
    for (const ShownSetting& item : report.items)
        if (item.setting == setting) return &item;
    return nullptr;
}

// Needs at least one side to be set; compareReports never records a change with both null.
const ShownSetting& either(const SettingChange& change) {
    return change.old != nullptr ? *change.old : *change.now;
}

// The drawn line counts as well as the value: two items without a value are still different when
// their lines differ. A setting missing on one side is never the same.
bool sameItem(const ShownSetting* old, const ShownSetting* now) {
    return old != nullptr && now != nullptr && old->value == now->value && old->line == now->line;
}

constexpr const char kNotOnMenu[] = "(not on the menu)";

// A value as --show prints it after NAME=, "(none)" when no value gives it.
std::string valueText(const ShownSetting* item) {
    if (item == nullptr) return kNotOnMenu;
    return item->value.value_or("(none)");
}

std::string lineText(const ShownSetting* item) {
    return item != nullptr ? item->line : kNotOnMenu;
}

// A side's geometry, for a fixed disk that has one on either side.
std::string geometrySide(const ShownSetting* item) {
    if (item == nullptr) return kNotOnMenu;
    return item->geometry ? portable::geometryText(*item->geometry) : "no geometry";
}

// "  # OLD -> NEW" of the geometries, when either side shows a type with one.
std::string geometryChange(const SettingChange& change) {
    const bool any = (change.old != nullptr && change.old->geometry) ||
                     (change.now != nullptr && change.now->geometry);
    // Without a geometry on either side nothing is added, so such a line has only the "#" before
    // the drawn lines. With one on the old side alone, the new side reads "no geometry", or "(not
    // on the menu)" if the setting is missing there.
    if (!any) return {};
    return "  # " + geometrySide(change.old) + " -> " + geometrySide(change.now);
}

nlohmann::ordered_json itemGeometry(const ShownSetting* item) {
    return geometryJson(item != nullptr ? item->geometry : std::nullopt);
}

nlohmann::ordered_json itemValue(const ShownSetting* item) {
    return item != nullptr ? shownValueJson(*item) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json itemLine(const ShownSetting* item) {
    return item != nullptr ? nlohmann::ordered_json(item->line) : nlohmann::ordered_json(nullptr);
}

// A report for the basic menu leaves this unset. It becomes null, so that it cannot be mistaken
// for false, which means a page that was checked and found invalid.
nlohmann::ordered_json pageJson(const std::optional<bool>& valid) {
    return valid ? nlohmann::ordered_json(*valid) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json pair(nlohmann::ordered_json old, nlohmann::ordered_json now) {
    return {{"old", std::move(old)}, {"new", std::move(now)}};
}

// Reads one image as --show does; the options' image is replaced by path.
int readImage(const Options& options, const std::string& path, SignalWatch& signals,
              ShowReport* report, Output& err) {
    // Only the path changes in the copy, so both images are read with the same board options.
    Options one = options;
    one.cmosPath = path;
    const int status = readShowReport(one, signals, report, err);
    // A refused machine is trouble too: status 1 says the images differ.
    return status == portable::kExitRefused ? portable::kExitError : status;
}

}  // namespace

ImageChanges compareReports(const ShowReport& old, const ShowReport& now, ClockInDiff clock) {
    ImageChanges changes;
    auto compare = [&](const ShownSetting* before, const ShownSetting* after) {
        // One side may be null but not both: the first loop below always passes an old item and
        // the second always a new one.
        const ShownSetting& item = before != nullptr ? *before : *after;
        if (clock == ClockInDiff::LeftOut && isClockSetting(item)) return;
        if (!sameItem(before, after)) changes.settings.push_back({before, after});
    };
    // The first pass takes every old item with its partner, the second only new items that have
    // none, so no setting is compared twice. With A and B in the old report and B and C in the new
    // one, the pairs are A with null, B with B, and null with C.
    for (const ShownSetting& item : old.items) compare(&item, findItem(now, item.setting));
    for (const ShownSetting& item : now.items)
        if (findItem(old, item.setting) == nullptr) compare(nullptr, &item);
    changes.diagnosticStatus = old.diagnosticStatus != now.diagnosticStatus;
    changes.standardChecksum = old.standardChecksumValid != now.standardChecksumValid;
    // These are optionals: unset against false counts as a change, unset against unset does not.
    changes.chipsetPage = old.chipsetPageValid != now.chipsetPageValid;
    return changes;
}

void writeChangesText(const ShowReport& old, const ShowReport& now, const ImageChanges& changes,
                      Output& out) {
    for (const SettingChange& change : changes.settings) {
        out << either(change).setting->name << ": " << valueText(change.old) << " -> "
            << valueText(change.now) << geometryChange(change) << "  # " << lineText(change.old) << " -> "
            << lineText(change.now) << "\n";
    }
    if (changes.diagnosticStatus) {
        out << "# diagnostic status (0Eh): " << diagnosticText(old.diagnosticStatus) << " -> "
            << diagnosticText(now.diagnosticStatus) << "\n";
    }
    if (changes.standardChecksum) {
        out << "# standard checksum (2Eh/2Fh): " << checksumText(old.standardChecksumValid)
            << " -> " << checksumText(now.standardChecksumValid) << "\n";
    }
    if (changes.chipsetPage) {
        out << "# chipset page (40h-7Fh): " << chipsetPageText(old.chipsetPageValid) << " -> "
            << chipsetPageText(now.chipsetPageValid) << "\n";
    }
}

void writeChangesJson(const ShowReport& old, const ShowReport& now, const ImageChanges& changes,
                      Output& out) {
    // The ordered object keeps the settings in the order they were compared instead of sorting
    // them by name.
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    for (const SettingChange& change : changes.settings) {
        settings[either(change).setting->name] = {
            {"old", itemValue(change.old)},
            {"new", itemValue(change.now)},
            {"old_line", itemLine(change.old)},
            {"new_line", itemLine(change.now)},
        };
        // The geometry keys depend on the kind of setting, not on the values: they are present
        // even when neither side has a geometry, where the text form prints nothing.
        if (portable::namesDiskType(*either(change).setting)) {
            settings[either(change).setting->name]["old_geometry"] = itemGeometry(change.old);
            settings[either(change).setting->name]["new_geometry"] = itemGeometry(change.now);
        }
    }
    nlohmann::ordered_json diff = {
        {"old", old.image},
        {"new", now.image},
        {"different", changes.any()},
        {"settings", settings},
    };
    // This key and the two after it appear only when their state differs, so a reader of the JSON
    // must treat a missing key as no change.
    if (changes.diagnosticStatus)
        diff["diagnostic_status"] = pair(old.diagnosticStatus, now.diagnosticStatus);
    if (changes.standardChecksum)
        diff["standard_checksum_valid"] = pair(old.standardChecksumValid, now.standardChecksumValid);
    if (changes.chipsetPage)
        diff["chipset_page_valid"] = pair(pageJson(old.chipsetPageValid), pageJson(now.chipsetPageValid));
    writeJson(diff, out);
}

int runDiff(const Options& options, Output& out, Output& err) {
    // A closed standard output is a failed write, reported in one line.
    SignalWatch signals(SignalWatch::BrokenPipe::WriteError);
    ShowReport old;
    ShowReport now;
    // A failure on the first image ends the run before the second is opened, so one bad path gives
    // one error.
    if (int status = readImage(options, options.diffOld, signals, &old, err);
        status != portable::kExitEnded)
        return status;
    if (int status = readImage(options, options.diffNew, signals, &now, err);
        status != portable::kExitEnded)
        return status;
    const ImageChanges changes =
        compareReports(old, now, options.diffClock ? ClockInDiff::Compared : ClockInDiff::LeftOut);
    const int written = writeOutput(out, err, "nothing was saved (--diff writes nothing)", [&] {
        if (options.json) {
            writeChangesJson(old, now, changes, out);
        } else {
            writeChangesText(old, now, changes, out);
        }
    });
    // A failed write takes precedence over the result of the comparison, so lost output is not
    // reported as "same" or "different".
    if (written != portable::kExitEnded) return written;
    return changes.any() ? kExitImagesDiffer : portable::kExitEnded;
}

}  // namespace host
