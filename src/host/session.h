// One run of atsetup on the virtual AT: the board from the options, the CMOS
// from the image file, a front end, the program, the final save and output.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cmos_image.h"
#include "host/options.h"
#include "machine/rtc.h"

namespace host {

// Sets the RTC's time and date registers (and the century at 32h) in the
// format register B selects. Not a write of the program.
void setRtcClock(at::Rtc& rtc, const ClockSetting& clock);

// The ROM segment F000h from a ROM image file: its last 64 KiB.
std::optional<std::vector<uint8_t>> loadRomImage(const std::string& path, std::string* error);

// Runs entry (the program) as the options say and returns the exit status.
// The final screen and notices go to out, one-line errors to err.
int runSession(const Options& options, void (*entry)(), std::ostream& out, std::ostream& err,
               const FileOps& fileOps = FileOps::system());

}  // namespace host
