// Bringing the virtual AT up from a CMOS image and running the program on it:
// the steps every front end shares, free of files and terminals.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "portable/clock_setting.h"

namespace portable {

// Sets the RTC's time and date registers (and the century at 32h) in the
// format register B selects. Not a write of the program.
void setRtcClock(at::Rtc& rtc, const ClockSetting& clock);

// Loads the CMOS from the image (nullptr: there was none, the battery ran
// down), lets the clock run for the time the machine was off, sets it when a
// clock is given, and runs POST. None of this counts as a write of the run.
// beforePost, when given, receives the RTC's RAM as it stands just before POST
// and before the clock is set: the image's content with its own clock run on.
void powerOnFromImage(at::Machine& machine, const std::vector<uint8_t>* image,
                      int64_t secondsOff, const std::optional<ClockSetting>& clock,
                      std::vector<uint8_t>* beforePost = nullptr);

// Runs the program from a fresh program state until it ends.
at::RunResult runProgram(at::Machine& machine, void (*entry)());

}  // namespace portable
