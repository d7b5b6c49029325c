// What a run that ended without a commit saved of the program's CMOS check at
// start, and the line that tells the user so: Z leaves the working copy
// unsaved, but defaults written at start are already in CMOS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class StartupWrites : uint8_t {
    None,
    StandardDefaults,  // after a power loss or a checksum mismatch (and the chipset page with them)
    ChipsetDefaults,   // the chipset page alone was invalid
};

// atPowerOn: the CMOS after the self test, before the program ran; now: the
// CMOS at the end of a run that did not commit. Only the start-up check writes
// 0Eh (clearing bits 7 and 6) and 40h-7Fh outside a commit.
StartupWrites startupWrites(const std::vector<uint8_t>& atPowerOn,
                            const std::vector<uint8_t>& now);

// The line (with its newline) for a run that saved those writes to path;
// empty for None. backup is where the previous content was kept, empty when
// the image was new.
std::string startupSaveNotice(StartupWrites writes, const std::string& path,
                              const std::string& backup);

}  // namespace host
