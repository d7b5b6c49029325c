#include "host/named_settings.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "chipset/chipset_page.h"
#include "chipset/ems.h"
#include "control/board_probes.h"
#include "control/cmos_check.h"
#include "control/main_menu.h"
#include "control/startup.h"
#include "host/cmos_keeper.h"
#include "portable/named_settings_driver.h"
#include "host/named_settings_output.h"
#include "portable/named_settings_table.h"
#include "host/save_notice.h"
#include "host/session.h"
#include "portable/setting_choices.h"
#include "host/signals.h"
#include "platform/cmos.h"
#include "platform/console.h"
#include "portable/cp437.h"
#include "portable/emulator_apply.h"
#include "portable/exit_codes.h"
#include "portable/power_on.h"
#include "portable/printable.h"
#include "portable/screen_text.h"

namespace host {

namespace {

// The board and image as the session sets them up, and the RTC's RAM at
// power-on: the file with its clock run on, before POST.
struct SettingsBoard : PreparedBoard {
    std::vector<uint8_t> beforePost;
};

// One run of the virtual AT on a copy of the image, with virtual time: the
// clock moves only by the program's own pauses, as in a --keys run.
struct Run {
    at::VirtualTime time;
    std::unique_ptr<at::Machine> machine;
};

// The board and the image, locked, as the options name them; none after the
// one line that says why. The notice of the board is told by the run once it
// goes ahead.
std::optional<SettingsBoard> prepareSettingsBoard(const Options& options, Output& err) {
    auto board = prepareBoard(options, FileOps::system());
    if (!board) {
        err << "atsetup: " << board.error() << '\n';
        return std::nullopt;
    }
    SettingsBoard prepared;
    static_cast<PreparedBoard&>(prepared) = std::move(*board);
    return prepared;
}

// Why the board is not the options' own, once for the run.
void tellBoardNotice(SettingsBoard& prepared, Output& err) {
    if (!prepared.boardNotice.empty()) err << "atsetup: " << prepared.boardNotice << '\n';
    prepared.boardNotice.clear();
}

std::unique_ptr<Run> powerOn(SettingsBoard& prepared) {
    auto run = std::make_unique<Run>();
    run->machine = std::make_unique<at::Machine>(prepared.board, run->time);
    const CmosImage& image = *prepared.image;
    portable::powerOnFromImage(*run->machine, image.existed() ? &image.content() : nullptr,
                               image.secondsOff(), std::nullopt, &prepared.beforePost);
    return run;
}

// What --show reads off the program for the image as found. It is the hooks
// of that run, through which the run's entry reaches it.
constexpr uint8_t kTextMode = 3;  // the mode the item lines are drawn in

struct FoundImage : at::HostHooks {
    bool waitForKey(bool) override { return false; }
    void busyWait(int64_t) override {}
    void bell() override {}

    bool chipsetPageValid = false;
    std::vector<std::pair<WaitPoint, std::string>> lines;  // by the editor of each item
    std::string date;
    std::string time;
};

std::string rowZero(at::Machine& machine) {
    std::string row = machine.video.isText() ? machine.video.rowBytes(0) : std::string();
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    return portable::cp437ToUtf8(row);
}

// The line a print routine of the program draws on a cleared screen.
std::string printedLine(at::Machine& machine, void (*print)()) {
    clearScreen();
    print();
    return rowZero(machine);
}

// Packed BCD as the program prints it, digit by digit.
std::string bcdText(uint8_t value) {
    return {static_cast<char>('0' + (value >> 4)), static_cast<char>('0' + (value & 0x0F))};
}

// The program's own start-up detection and load of the working copy from the
// image as it stands (without the defaults the check at start would write),
// its item lines drawn from it and the clock as it reads it.
void readFoundImage() {
    at::Machine& machine = *at::Machine::current();
    FoundImage& found = *static_cast<FoundImage*>(machine.hooks());
    if (probeChipset() == ChipsetMode::Extended) detectCpuClass();
    if (setup.chipsetMode == ChipsetMode::Extended) found.chipsetPageValid = isChipsetPageValid();
    loadSetupSettings();
    const MenuVariant& menu = currentMenu();
    for (uint8_t i = 0; i < menu.itemCount; ++i) {
        const MenuItem& item = menuItem(menu, i);
        if (item.editor != WaitPoint::AllItemsEditor)
            found.lines.emplace_back(item.editor, printedLine(machine, item.print));
    }
    if (menu.kind == MenuKind::Extended286Menu) {
        for (const EmsSubItem& sub : kEmsSubMenu)
            found.lines.emplace_back(sub.editor, printedLine(machine, sub.print));
    }
    const ClockDate date = readClockDate();
    found.date = bcdText(date.month) + "-" + bcdText(date.day) + "-" + bcdText(date.century) +
                 bcdText(date.year);
    const ClockTime time = readClockTime();
    found.time = bcdText(time.hours) + ":" + bcdText(time.minutes) + ":" + bcdText(time.seconds);
}

FoundImage foundImage(at::Machine& machine) {
    FoundImage found;
    machine.setHooks(&found);
    portable::runProgram(machine, readFoundImage);
    machine.setHooks(nullptr);
    return found;
}

std::string lineOf(const FoundImage& found, WaitPoint editor) {
    for (const auto& [shown, line] : found.lines) {
        if (shown == editor) return line;
    }
    return {};
}

std::vector<ShownSetting> shownSettings(MenuKind menu, const FoundImage& found, at::Rtc& cmos) {
    std::vector<ShownSetting> shown;
    for (const portable::NamedSetting* setting : portable::settingsOfMenu(menu)) {
        ShownSetting item{setting, portable::letterOf(*setting, menu), std::nullopt,
                          lineOf(found, setting->editor), portable::shownGeometry(*setting)};
        if (setting->form == portable::ValueForm::Date) {
            item.value = found.date;
        } else if (setting->form == portable::ValueForm::Time) {
            item.value = found.time;
        } else if (const std::optional<long> number = setting->shown(cmos)) {
            item.value = std::to_string(*number);
        }
        shown.push_back(std::move(item));
    }
    return shown;
}

// How a run of the program that did not come to its planned end ends the command.
int unplannedEnd(const at::RunResult& result, const portable::SettingsDriver& driver,
                 at::Machine& machine, Output& err) {
    if (result.end == at::RunEnd::Terminated && result.exitStatus != portable::kExitEnded) {
        err << "atsetup: " << portable::refusalLine(machine.video) << '\n';
        return portable::kExitRefused;
    }
    if (result.end == at::RunEnd::Stopped && driver.stopSignal() != 0)
        return portable::kExitSignalBase + driver.stopSignal();
    if (const auto& outcome = driver.outcome(); !outcome) {
        err << "atsetup: " << outcome.error().line << '\n';
        return outcome.error().status;
    }
    err << "atsetup: the program ended before its menu\n";
    return portable::kExitError;
}

// What --show prints, read off the program for the image as prepared.
int readReport(SettingsBoard& prepared, SignalWatch& signals, ShowReport* report,
               Output& err) {
    if (!prepared.image->existed()) {
        err << "atsetup: " << portable::printable(prepared.path)
            << " does not exist; a run without --show makes it\n";
        return portable::kExitError;
    }
    // The program's own start on a copy: what it reports and whether it would
    // write defaults before its menu.
    auto first = powerOn(prepared);
    const std::vector<uint8_t> bytes = first->machine->rtc.snapshot();
    portable::ShowStartDriver driver(*first->machine, first->time,
                                     [&signals] { return signals.pending(); });
    first->machine->setHooks(&driver);
    const at::RunResult result = portable::runProgram(*first->machine, setupMain);
    first->machine->setHooks(nullptr);
    if (result.end != at::RunEnd::Terminated || result.exitStatus != portable::kExitEnded ||
        !driver.menu())
        return unplannedEnd(result, driver, *first->machine, err);

    // The items drawn from the image as it stands.
    at::BoardConfig board = prepared.board;
    board.videoMode = kTextMode;
    at::VirtualTime time;
    at::Machine machine(board, time);
    machine.rtc.load(bytes);
    const FoundImage found = foundImage(machine);

    const uint8_t status = bytes[kCmosDiagnostic];
    *report = ShowReport{
        .image = prepared.path,
        .menu = *driver.menu(),
        .wouldWriteDefaults = driver.wroteBeforeMenu(),
        .standardDefaults = (status & (kDiagLostPower | kDiagChecksumBad)) != 0,
        .chipsetDefaults = *driver.menu() != MenuKind::BasicMenu && !found.chipsetPageValid,
        .items = shownSettings(*driver.menu(), found, machine.rtc),
        .diagnosticStatus = status,
        .standardChecksumValid = standardChecksumMatches([&bytes](uint8_t i) { return bytes[i]; }),
        .chipsetPageValid = std::nullopt,
    };
    if (*driver.menu() != MenuKind::BasicMenu) report->chipsetPageValid = found.chipsetPageValid;
    return portable::kExitEnded;
}

int runShow(const Options& options, SettingsBoard& prepared, Output& out,
            Output& err) {
    SignalWatch signals(SignalWatch::BrokenPipe::WriteError);
    ShowReport report;
    tellBoardNotice(prepared, err);
    if (const int status = readReport(prepared, signals, &report, err);
        status != portable::kExitEnded)
        return status;
    return writeOutput(out, err, "nothing was saved (--show writes nothing)", [&] {
        if (options.json) {
            writeShowJson(report, out);
        } else {
            writeShowText(report, out);
        }
    });
}

bool setsClock(const std::vector<portable::SettingAssignment>& settings) {
    for (const portable::SettingAssignment& setting : settings) {
        const portable::NamedSetting* named = portable::findSetting(setting.name);
        if (named->form == portable::ValueForm::Date || named->form == portable::ValueForm::Time)
            return true;
    }
    return false;
}

void writeLines(const SetExtras& extras, Output& out) {
    for (const std::string& line : extras.lines) out << line << '\n';
}

// The commit's bytes saved to the image, and said so: the status of --set.
int saveCommitted(SettingsBoard& prepared, CmosKeeper& keeper, const std::vector<uint8_t>& bytes,
                  const SetExtras& extras, Output& out, Output& err) {
    const std::string backup = keptBackup(*prepared.image);
    const bool backupEarlier = prepared.image->keepsEarlierBackup();
    if (auto saved = keeper.saveIfDirty(); !saved) {
        err << "atsetup: " << saved.error() << '\n';
        return portable::kExitError;
    }
    const std::string image = portable::printable(prepared.path);
    if (!keeper.wroteImage()) {
        return writeOutput(
            out, err, "nothing was written: " + image + " already held this configuration", [&] {
                writeLines(extras, out);
                out << "atsetup: " << image
                    << " already holds this configuration; nothing was written.\n";
            });
    }
    const int status = writeOutput(out, err, "the configuration was saved to " + image, [&] {
        writeLines(extras, out);
        out << "atsetup: configuration saved to " << image << ".\n";
    });
    printSaveNotice(prepared.board, prepared.beforePost, bytes,
                    {.committed = true,
                     .image = prepared.path,
                     .backup = backup,
                     .backupEarlier = backupEarlier},
                    err);
    return status;
}

int runSet(const Options& options, SettingsBoard& prepared, Output& out, Output& err,
           const SetExtras& extras = {}) {
    judgeBackup(*prepared.image, prepared.board);
    auto run = powerOn(prepared);
    at::Machine& machine = *run->machine;
    // What the file holds, its clock running with the run's: a commit of the same bytes writes
    // nothing.
    CmosKeeper keeper(*prepared.image, machine.rtc, prepared.beforePost, options.dryRun);
    SignalWatch signals(SignalWatch::BrokenPipe::WriteError);
    portable::SetDriver driver(
        machine, run->time, [&signals] { return signals.pending(); }, options.settings);
    machine.setHooks(&driver);
    const at::RunResult result = portable::runProgram(machine, setupMain);
    machine.setHooks(nullptr);
    // A setting the menu does not have is a usage error, told alone.
    if (!driver.namesRefused()) tellBoardNotice(prepared, err);
    if (result.end != at::RunEnd::Restarted || !driver.committing() || !driver.outcome())
        return unplannedEnd(result, driver, machine, err);

    portable::setRegisters(machine.rtc, extras.registers);
    const std::vector<uint8_t> bytes = machine.rtc.snapshot();
    if (options.dryRun) {
        return writeOutput(out, err, "nothing was saved (--dry-run)", [&] {
            writeLines(extras, out);
            writeDryRun(prepared.path, prepared.beforePost, bytes, setsClock(options.settings),
                        out);
        });
    }
    return saveCommitted(prepared, keeper, bytes, extras, out, err);
}

// The menu the program shows on the board the options name.
MenuKind menuOfOptions(const Options& options) {
    return portable::menuOfBoard(portable::boardConfig(*options.board));
}

// What follows a form problem: the entries of a list with their meanings.
std::string listAfterProblem(const portable::NamedSetting& setting, const Options& options) {
    if (setting.form != portable::ValueForm::ListEntry) return {};
    return ": " + portable::valuesWithMeanings(setting, menuOfOptions(options));
}

// A value that cannot even be typed into its item, before anything is opened.
bool formsAccepted(const Options& options, Output& err) {
    for (const portable::SettingAssignment& setting : options.settings) {
        const portable::NamedSetting* named = portable::findSetting(setting.name);
        if (named == nullptr) continue;  // judged against the menu the program shows
        const Expected<void> form = portable::checkForm(*named, setting.value);
        if (form) continue;
        err << "atsetup: " << portable::setText(setting) << ": " << named->name << " "
            << form.error() << listAfterProblem(*named, options) << "\n";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& settingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const portable::NamedSetting& setting : portable::namedSettings())
            all.push_back(setting.name);
        return all;
    }();
    return names;
}

std::string lostOutputLine(int error, const std::string& state) {
    return "atsetup: cannot write to standard output" +
           (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) + "; " + state +
           "\n";
}

int runNamedSettings(const Options& options, Output& out, Output& err) {
    if (!formsAccepted(options, err)) return portable::kExitError;
    auto prepared = prepareSettingsBoard(options, err);
    if (!prepared) return portable::kExitError;
    return options.show ? runShow(options, *prepared, out, err)
                        : runSet(options, *prepared, out, err);
}

int runPlannedSet(const Options& options, const SetPlanner& planner, Output& out,
                  Output& err) {
    auto prepared = prepareSettingsBoard(options, err);
    if (!prepared) return portable::kExitError;
    tellBoardNotice(*prepared, err);
    Options planned = options;
    SetExtras extras;
    if (const int status =
            planner(&prepared->board, prepared->image->existed(), &planned.settings, &extras);
        status != portable::kExitEnded)
        return status;
    if (!formsAccepted(planned, err)) return portable::kExitError;
    return runSet(planned, *prepared, out, err, extras);
}

int readShowReport(const Options& options, SignalWatch& signals, ShowReport* report,
                   Output& err) {
    // The images of a comparison are read on the one board the options name,
    // whatever each holds.
    Options oneBoard = options;
    oneBoard.chipsetGiven = true;
    auto prepared = prepareSettingsBoard(oneBoard, err);
    if (!prepared) return portable::kExitError;
    tellBoardNotice(*prepared, err);
    if (!prepared->image->existed()) {
        err << "atsetup: " << portable::printable(prepared->path)
            << " does not exist: there is no image to compare\n";
        return portable::kExitError;
    }
    return readReport(*prepared, signals, report, err);
}

int listSettings(const Options& options, Output& out, Output& err) {
    const MenuKind menu = portable::menuOfBoard(portable::boardConfig(*options.board));
    return writeOutput(out, err, "nothing was saved", [&] {
        out << portable::settingsList(menu, {.values = portable::listedValues, .detail = portable::listedDetail});
    });
}

}  // namespace host
