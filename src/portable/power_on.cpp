/*
 * Brings a machine from a stored CMOS image to the end of POST and runs an entry function on it.
 * powerOnFromImage fills the RTC, lets its clock catch up, has setRtcClock overwrite the time when
 * one is given, and only then powers on. runProgram clears the shared setup state before each run,
 * so nothing from an earlier run is carried over.
 */
#include "portable/power_on.h"

#include "machine/calendar.h"
#include "platform/setup_settings.h"

namespace portable {

namespace {

constexpr uint8_t kAtSundayIsOne = 1;  // AT BIOSes count the day of the week from Sunday = 1

uint8_t encodeClockValue(int value, bool binary) {
    return at::clockByte(static_cast<unsigned>(value), binary);
}

}  // namespace

void setRtcClock(at::Rtc& rtc, const ClockSetting& clock) {
    using namespace at::rtcreg;
    const uint8_t statusB = rtc.peek(kStatusB);
    const bool binary = (statusB & kBBinary) != 0;
    uint8_t hours;
    if (statusB & kB24Hour) {
        hours = encodeClockValue(clock.hour, binary);
    } else {
        // On the 12-hour clock hours 0 and 12 both show as 12: hour 0 gives 12, hour 12 gives 12
        // with kHourPm, hour 15 gives 3 with kHourPm. The flag is added after encoding, as it is
        // no part of the number.
        int h12 = clock.hour % 12 == 0 ? 12 : clock.hour % 12;
        hours =
            static_cast<uint8_t>(encodeClockValue(h12, binary) | (clock.hour >= 12 ? kHourPm : 0));
    }
    rtc.poke(kSeconds, encodeClockValue(clock.second, binary));
    rtc.poke(kMinutes, encodeClockValue(clock.minute, binary));
    rtc.poke(kHours, hours);
    // Worked out from the date, so the weekday register cannot disagree with it.
    const int weekday = static_cast<int>(at::dayOfWeek(clock.year, clock.month, clock.day));
    rtc.poke(kDayOfWeek, encodeClockValue(weekday + kAtSundayIsOne, binary));
    rtc.poke(kDayOfMonth, encodeClockValue(clock.day, binary));
    rtc.poke(kMonth, encodeClockValue(clock.month, binary));
    rtc.poke(kYear, encodeClockValue(clock.year % 100, binary));
    // 1994 is split into 94 in the year register and 19 here; a CMOS too small to have the century
    // register keeps just the two digits.
    if (kCentury < rtc.size()) rtc.poke(kCentury, encodeClockValue(clock.year / 100 % 100, binary));
}

void powerOnFromImage(at::Machine& machine, const std::vector<uint8_t>* image,
                      int64_t secondsOff, const std::optional<ClockSetting>& clock,
                      std::vector<uint8_t>* beforePost) {
    machine.rtc.load(image != nullptr ? *image
                                      : std::vector<uint8_t>(machine.board.cmosSize, 0));
    // Comes before the clock is set, so that secondsOff does not shift a time given by the caller.
    if (image != nullptr) machine.rtc.advanceSeconds(secondsOff);
    if (beforePost != nullptr) *beforePost = machine.rtc.snapshot();
    if (clock) setRtcClock(machine.rtc, *clock);
    machine.powerOn(image == nullptr);
    // Power-on content and POST reach the image only with the program's own writes.
    machine.rtc.dirty = false;
}

at::RunResult runProgram(at::Machine& machine, void (*entry)()) {
    setup = ProgramState{};
    return machine.run(entry);
}

}  // namespace portable
