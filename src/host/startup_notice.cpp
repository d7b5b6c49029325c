/*
 * Works out from two CMOS snapshots which defaults were written at start, and words the result for
 * the user. startupWrites classifies the change, and startupSaveNotice turns that class and the
 * two paths into a line.
 */
#include "host/startup_notice.h"

#include <algorithm>

#include "chipset/chipset_page.h"
#include "platform/cmos_map.h"
#include "portable/printable.h"

namespace host {

namespace {

constexpr std::size_t kDiagnosticStatus = kCmosDiagnostic;
constexpr uint8_t kDefaultsNeeded = kDiagLostPower | kDiagChecksumBad;
constexpr std::size_t kChipsetPageFirst = kPageFirst;
// One past the last byte, as std::equal needs: for a page of 40h-7Fh this is 80h.
constexpr std::size_t kChipsetPageEnd = kPageLast + 1;

}  // namespace

StartupWrites startupWrites(const std::vector<uint8_t>& atPowerOn,
                            const std::vector<uint8_t>& now) {
    if (atPowerOn.size() != now.size() || now.size() <= kDiagnosticStatus)
        return StartupWrites::None;
    // Tested before the chipset page, because standard defaults may change that page too. A status
    // of 80h that is now 00h matches; one still at 80h goes on to the page comparison.
    if ((atPowerOn[kDiagnosticStatus] & kDefaultsNeeded) != 0 &&
        (now[kDiagnosticStatus] & kDefaultsNeeded) == 0)
        return StartupWrites::StandardDefaults;
    if (now.size() >= kChipsetPageEnd &&
        !std::equal(atPowerOn.begin() + kChipsetPageFirst, atPowerOn.begin() + kChipsetPageEnd,
                    now.begin() + kChipsetPageFirst))
        return StartupWrites::ChipsetDefaults;
    return StartupWrites::None;
}

std::string startupSaveNotice(StartupWrites writes, const std::string& path,
                              const std::string& backup) {
    if (writes == StartupWrites::None) return {};
    std::string line = "atsetup: " + printable(path);
    // A new image has no earlier content to call invalid, so this wording comes first, whichever
    // defaults were written.
    if (backup.empty()) {
        line += " was new; the defaults written at start were saved";
    } else if (writes == StartupWrites::StandardDefaults) {
        line += " held no valid configuration; the defaults written at start were saved";
    } else {
        line += " held no valid chipset page; the chipset defaults written at start were saved";
    }
    if (!backup.empty()) line += " (the previous content is in " + printable(backup) + ")";
    return line + "\n";
}

}  // namespace host
