/*
 * Works out which bytes of a saved CMOS the user did not choose, and words the notice about them.
 * findSaveWrites compares the image found at power-on with the saved one, and saveNotice turns its
 * findings into one sentence. Two questions are answered by the program's own code on a scratch
 * machine: whether a chipset page is valid, and whether an image holds only start-up defaults.
 * Those runs go through runProgram, which resets the shared setup state, so they must not happen
 * during another run.
 */
#include "portable/startup_notice.h"

#include <algorithm>

#include "chipset/chipset_page.h"
#include "control/board_probes.h"
#include "control/startup.h"
#include "platform/cmos_map.h"
#include "platform/setup_settings.h"
#include "portable/key_words.h"
#include "portable/power_on.h"
#include "portable/printable.h"

namespace portable {

namespace {

constexpr std::size_t kDiagnosticStatus = kCmosDiagnostic;
// Either bit alone is enough for the defaults to be needed.
constexpr uint8_t kDefaultsNeeded = kDiagLostPower | kDiagChecksumBad;
// One past the page's last index, which is also the smallest image size that holds the whole page.
constexpr std::size_t kChipsetPageEnd = kPageLast + 1;

// An image too short to hold the page counts as no difference, so neither caller reports a page
// that is not there.
bool pageDiffers(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() < kChipsetPageEnd || b.size() < kChipsetPageEnd) return false;
    return !std::equal(a.begin() + kPageFirst, a.begin() + kChipsetPageEnd, b.begin() + kPageFirst);
}

// The scratch run's answer: entry functions take no arguments.
bool scratchPageValid = false;

void checkChipsetPage() {
    // Cleared first, so that the early return below leaves false and not the answer of an earlier
    // call.
    scratchPageValid = false;
    if (probeChipset() != ChipsetMode::Extended) return;
    detectCpuClass();
    scratchPageValid = isChipsetPageValid();
}

// The program's start on a scratch machine: past the diagnostic report, up
// to its first other key wait (the item prompt).
class StartOnly : public at::HostHooks {
public:
    explicit StartOnly(at::Machine& machine) : machine_(machine) {}
    // Pushes a space for the first wait at the diagnostic report. Any other wait, or a second one
    // there, gets false and no key.
    bool waitForKey(bool) override {
        if (setup.waitingAt != WaitPoint::DiagnosticReportWait || reportPassed_) return false;
        reportPassed_ = true;
        machine_.keyboard.push(biosKeyForCharacter(' '));
        return true;
    }
    void busyWait(int64_t) override {}
    void bell() override {}

private:
    at::Machine& machine_;
    bool reportPassed_ = false;
};

// The registers the running clock changes, and register C.
bool isClockRegister(std::size_t index) {
    using namespace at::rtcreg;
    return index <= kYear || index == kStatusC || index == kCentury;
}

}  // namespace

bool holdsOnlyStartupDefaults(const at::BoardConfig& board, const std::vector<uint8_t>& cmos) {
    if (cmos.size() <= kDiagnosticStatus) return false;
    at::BoardConfig scratch = board;
    // Gives the scratch machine as many bytes as cmos has, so the comparison below can index both
    // alike.
    scratch.cmosSize = cmos.size();
    at::VirtualTime time;
    at::Machine machine(scratch, time);
    machine.rtc.load(cmos);
    machine.powerOn(false);
    // Must follow powerOn, because the self test sets these bits. With neither set the image holds
    // a valid configuration, which is more than start-up defaults.
    if ((machine.rtc.peek(kDiagnosticStatus) & kDefaultsNeeded) == 0) return false;
    StartOnly hooks(machine);
    machine.setHooks(&hooks);
    runProgram(machine, setupMain);
    machine.setHooks(nullptr);
    const std::vector<uint8_t> started = machine.rtc.snapshot();
    // 0Eh bit 2 is the self test's word on the clock, which is left out too.
    for (std::size_t i = 0; i < cmos.size(); ++i) {
        // The mask drops one bit of the status byte: 46h and 42h count as equal there, while other
        // bytes must match in full.
        const uint8_t mask = i == kDiagnosticStatus ? static_cast<uint8_t>(~kDiagTimeInvalid) : 0xFF;
        if (!isClockRegister(i) && (started[i] & mask) != (cmos[i] & mask)) return false;
    }
    return true;
}

StartupWrites startupWrites(const std::vector<uint8_t>& atPowerOn,
                            const std::vector<uint8_t>& now) {
    if (atPowerOn.size() != now.size() || now.size() <= kDiagnosticStatus)
        return StartupWrites::None;
    // Tested before the page, because standard defaults bring the chipset page with them. 40h
    // turning into 00h is a hit; C0h turning into 80h is not, as one bit is still set, and the
    // page decides.
    if ((atPowerOn[kDiagnosticStatus] & kDefaultsNeeded) != 0 &&
        (now[kDiagnosticStatus] & kDefaultsNeeded) == 0)
        return StartupWrites::StandardDefaults;
    if (pageDiffers(atPowerOn, now)) return StartupWrites::ChipsetDefaults;
    return StartupWrites::None;
}

bool chipsetPageValid(const at::BoardConfig& board, const std::vector<uint8_t>& cmos) {
    if (!board.hasChipset() || cmos.size() < kChipsetPageEnd) return false;
    at::BoardConfig scratch = board;
    scratch.cmosSize = cmos.size();
    at::VirtualTime time;
    at::Machine machine(scratch, time);
    // The image is loaded without powering on, so no self test touches it before the check.
    machine.rtc.load(cmos);
    runProgram(machine, checkChipsetPage);
    return scratchPageValid;
}

bool replacesForeignPage(const std::vector<uint8_t>& found, bool foundPageValid,
                         const std::vector<uint8_t>& saved) {
    return !foundPageValid && pageDiffers(found, saved);
}

SaveFindings findSaveWrites(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                            const std::vector<uint8_t>& saved, SaveOfRun run) {
    SaveFindings findings;
    // After a commit the differences are the user's own choice, so startup stays None.
    if (!run.committed) findings.startup = startupWrites(found, saved);
    findings.foreignPageReplaced =
        run.imageExisted && replacesForeignPage(found, chipsetPageValid(board, found), saved);
    return findings;
}

std::string saveNotice(const SaveFindings& findings, const NoticeNames& names) {
    const std::string image = printable(names.image);
    // No backup means there was no earlier content, so a replaced page is not mentioned even if
    // the findings report one.
    if (names.backup.empty()) {
        if (findings.startup == StartupWrites::None) return {};
        return image + " was new; the defaults written at start were saved";
    }
    // With StandardDefaults, only foreignPageReplaced can make this true, which selects the
    // wording that covers both areas.
    const bool page =
        findings.foreignPageReplaced || findings.startup == StartupWrites::ChipsetDefaults;
    std::string line = image;
    switch (findings.startup) {
        case StartupWrites::StandardDefaults:
            line += page ? " held no valid configuration and no valid chipset page at 40h-7Fh; "
                           "the defaults written at start were saved over both"
                         : " held no valid configuration; the defaults written at start were saved";
            break;
        case StartupWrites::ChipsetDefaults:
            line += " held no valid chipset page at 40h-7Fh; the chipset defaults written at start "
                    "were saved";
            break;
        case StartupWrites::None:
        default:
            // Reached with a page only when a commit replaced it, hence the words about the saved
            // configuration.
            if (!page) return {};
            line += " held no valid chipset page at 40h-7Fh; the saved configuration replaced "
                    "those bytes";
            break;
    }
    // Opens a bracket that the return closes, so text added in between must not close it.
    line += names.backupEarlier
                ? " (" + printable(names.backup) + " keeps the content from before the defaults"
                : " (the previous content is in " + printable(names.backup);
    if (page) line += "; " + names.boardWithoutChipset + " leaves 40h-7Fh alone";
    return line + ")";
}

}  // namespace portable
