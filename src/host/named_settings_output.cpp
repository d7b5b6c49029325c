/*
 * Turns a filled ShowReport into the text or the JSON of --show, and two register images into the
 * list of a dry run. Both forms of --show walk the same items and the same table of diagnostic
 * bits, so names and order agree between them. The small functions make one value, geometry or
 * status each, and the writers put these together and send them to the stream. Nothing here
 * changes a report or an image, and whether the stream took the text is left to the caller.
 */
#include "host/named_settings_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/cmos_map.h"
#include "portable/printable.h"

namespace host {

namespace {

struct DiagnosticBit {
    uint8_t mask;
    const char* key;
};
// The order of the rows is the order of the names in both outputs. The keys are also member names
// in the JSON, so changing one changes what scripts read.
constexpr DiagnosticBit kDiagnosticBits[] = {
    {kDiagLostPower, "rtc_lost_power"},
    {kDiagChecksumBad, "checksum_mismatch"},
    {kDiagConfiguration, "incorrect_configuration"},
    {kDiagMemorySize, "memory_size_mismatch"},
    {kDiagFixedDisk, "fixed_disk_failed"},
    {kDiagTimeInvalid, "time_invalid"},
};

// The mask keeps the result at two digits: 0Eh gives "0Eh", and the longest text with its ending
// zero takes 4 of the 8 bytes.
std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

// Needs at least one of the two flags set: with neither it still names the chipset defaults, so it
// is asked only when wouldWriteDefaults holds.
const char* defaultsWritten(const ShowReport& report) {
    if (report.standardDefaults && report.chipsetDefaults)
        return "the standard and the chipset defaults";
    return report.standardDefaults ? "the standard defaults" : "the chipset defaults";
}


// Time, date and century move with the running clock, and register C's flags
// with its updates.
bool isClockRegister(std::size_t index) {
    // The first test takes in every index from 0 up to the year, not only those that hold the time
    // and date.
    return index <= kCmosYear || index == kCmosStatusC || index == kCmosCentury;
}

nlohmann::ordered_json itemJson(const ShownSetting& item) {
    // The letter goes in as a string of one character because the JSON library would store a plain
    // char as its number.
    nlohmann::ordered_json json = {{"letter", std::string(1, item.letter)},
                                   {"value", shownValueJson(item)},
                                   {"line", item.line}};
    // The member is there only for settings that name a disk type; for these it is null when the
    // type shown has no geometry, so a reader can tell the two cases apart.
    if (portable::namesDiskType(*item.setting)) json["geometry"] = geometryJson(item.geometry);
    return json;
}

}  // namespace

const char* checksumText(bool valid) {
    return valid ? "valid" : "invalid";
}

const char* chipsetPageText(const std::optional<bool>& valid) {
    if (!valid) return "not used on this board";
    return checksumText(*valid);
}

// The first name follows a space and later ones a comma, so a status of 0 gives just "00h". A set
// bit without a row in the table shows only in the hex number.
std::string diagnosticText(uint8_t status) {
    std::string text = hexByte(status);
    bool any = false;
    for (const DiagnosticBit& bit : kDiagnosticBits) {
        if ((status & bit.mask) == 0) continue;
        text += any ? ", " : " ";
        text += bit.key;
        any = true;
    }
    return text;
}

std::string geometryComment(const ShownSetting& item) {
    return item.geometry ? "  # " + portable::geometryText(*item.geometry) : std::string();
}

// Null stands for an item without a value. A date or time stays text; a value of any other form
// must be one numberOf can read, since its result is used without a test.
nlohmann::ordered_json shownValueJson(const ShownSetting& item) {
    if (!item.value) return nullptr;
    const portable::ValueForm form = item.setting->form;
    if (form == portable::ValueForm::Date || form == portable::ValueForm::Time) return *item.value;
    return *portable::numberOf(*item.value);
}

void writeJson(const nlohmann::ordered_json& object, Output& out) {
    constexpr int kIndent = 2;
    constexpr bool kEnsureAscii = true;
    // The replace handler matters: by default dump throws on a string that is not valid UTF-8, and
    // a file name may be one.
    out << object.dump(kIndent, ' ', kEnsureAscii, nlohmann::json::error_handler_t::replace) << "\n";
}

void writeShowText(const ShowReport& report, Output& out) {
    out << "# " << portable::printable(report.image) << ": "
        << portable::menuDescription(report.menu) << "\n";
    if (report.wouldWriteDefaults) {
        out << "# at start the program would write " << defaultsWritten(report)
            << "; nothing was written: shown is what the image holds\n";
    }
    // An item without a value still gets its line, with nothing after the equals sign.
    for (const ShownSetting& item : report.items)
        out << item.setting->name << "=" << item.value.value_or("") << geometryComment(item)
            << "  # " << item.line << "\n";
    out << "# diagnostic status (0Eh): " << diagnosticText(report.diagnosticStatus)
        << "\n# standard checksum (2Eh/2Fh): "
        << checksumText(report.standardChecksumValid)
        << "\n# chipset page (40h-7Fh): " << chipsetPageText(report.chipsetPageValid) << "\n";
}

// The image's name is bytes: what is not UTF-8 becomes U+FFFD, and with
// every character beyond ASCII written as \u, so are DEL, the C1 controls and
// the line and paragraph separators, which some readers take as line ends.
void writeShowJson(const ShowReport& report, Output& out) {
    nlohmann::ordered_json items = nlohmann::ordered_json::object();
    for (const ShownSetting& item : report.items) items[item.setting->name] = itemJson(item);
    // The inner pair makes this an object, to which the loop adds one true or false for each row,
    // set or not. The value is a plain number: 84h goes out as 132.
    nlohmann::ordered_json status = {{"value", report.diagnosticStatus}};
    for (const DiagnosticBit& bit : kDiagnosticBits)
        status[bit.key] = (report.diagnosticStatus & bit.mask) != 0;
    // Stays null when the board has no chipset page, which differs from false, a page whose
    // checksum is wrong.
    nlohmann::ordered_json page = nullptr;
    if (report.chipsetPageValid) page = *report.chipsetPageValid;
    const nlohmann::ordered_json show = {
        {"image", report.image},
        {"variant", portable::menuName(report.menu)},
        {"defaults_at_start",
         {{"would_write", report.wouldWriteDefaults},
          {"standard", report.standardDefaults},
          {"chipset", report.chipsetDefaults}}},
        {"items", items},
        {"diagnostic_status", status},
        {"standard_checksum_valid", report.standardChecksumValid},
        {"chipset_page_valid", page},
    };
    writeJson(show, out);
}

void writeDryRun(const std::string& image, const std::vector<uint8_t>& before,
                 const std::vector<uint8_t>& after, bool clockSet, Output& out) {
    out << "atsetup: not saved to " << portable::printable(image)
        << " (--dry-run); the registers that would change:\n";
    bool any = false;
    // Stops at the end of the shorter image, so registers that only one of them has are not
    // listed.
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        // A clock register that differs is passed over unless the run sets the clock, since it
        // would differ merely because time went by.
        if (after[i] == before[i] || (isClockRegister(i) && !clockSet)) continue;
        out << "  " << hexByte(static_cast<unsigned>(i)) << ": " << hexByte(before[i]) << " -> "
            << hexByte(after[i]) << "\n";
        any = true;
    }
    if (!any) out << "  none\n";
}

nlohmann::ordered_json geometryJson(const std::optional<portable::DiskGeometry>& geometry) {
    if (!geometry) return nullptr;
    nlohmann::ordered_json precompensation = nullptr;
    // Null means that the type has no precompensation; a stored 0 would be printed as 0.
    if (geometry->precompensation) precompensation = *geometry->precompensation;
    return {{"cylinders", geometry->cylinders},
            {"heads", geometry->heads},
            {"precompensation", precompensation},
            {"landing_zone", geometry->landingZone},
            {"megabytes", portable::megabytesOf(*geometry)}};
}

}  // namespace host
