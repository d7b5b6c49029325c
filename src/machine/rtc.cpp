/*
 * Models the clock chip without a timer: time is brought up to date when somebody looks. catchUp
 * turns the time since the last access into whole seconds plus a phase, and tick moves the
 * counters by those seconds, singly or in one leap through the calendar. The counters, status
 * registers and plain CMOS bytes all live in ram_, so register B decides how the clock bytes are
 * read and written. Code that reads or changes clock registers must call catchUp first; the
 * private helpers rely on their callers for that.
 */
#include "machine/rtc.h"

#include <algorithm>

#include "machine/calendar.h"

namespace at {

using namespace rtcreg;

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;
// The update-in-progress flag rises this long before each update.
constexpr int64_t kUipLeadMicros = 244;
// After the divider leaves reset the first update comes half a second later.
constexpr int64_t kFirstUpdatePhase = kMicrosPerSecond / 2;
// Registers that do not hold a valid time are run on second by second, as the
// chip's counters would; beyond this many steps the rest of a long absence is dropped.
constexpr int64_t kMaxSingleSteps = 4'000'000;
constexpr uint8_t kNmiMask = 0x80;
constexpr uint8_t kHighBank = 0x80;
constexpr uint8_t kHoursMask = 0x7F;

}  // namespace

// The parts come in 64, 128 and 256 bytes; any other size gets the next part up.
Rtc::Rtc(std::size_t size, TimeSource& time)
    : time_(time),
      ram_(size <= 64    ? 64
           : size <= 128 ? 128
                         : 256,
           0) {
    // The time source has an arbitrary origin, so counting starts from its present value;
    // otherwise that value would pass for elapsed time.
    lastMicros_ = time_.nowMicros();
}

// A 64-byte part decodes six index bits, so 4Eh reaches register 0Eh. Larger parts decode seven,
// because bit 7 of the index port is the NMI mask.
uint8_t Rtc::indexMask() const {
    return ram_.size() <= 64 ? 0x3F : 0x7F;
}

bool Rtc::binary() const {
    return (ram_[kStatusB] & kBBinary) != 0;
}

// Uses the format selected at the moment of the call. Changing the binary bit in register B does
// not convert bytes already stored.
uint8_t Rtc::decode(uint8_t value) const {
    return static_cast<uint8_t>(clockValue(value, binary()));
}

uint8_t Rtc::encode(unsigned value) const {
    return clockByte(value, binary());
}

// Input beyond the part's size is dropped. The phase restarts at zero, so with a running divider
// the first update is due a full second later. The dirty flag is left alone.
void Rtc::load(const std::vector<uint8_t>& bytes) {
    std::fill(ram_.begin(), ram_.end(), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), ram_.size()), ram_.begin());
    lastMicros_ = time_.nowMicros();
    phaseMicros_ = 0;
}

std::vector<uint8_t> Rtc::snapshot() {
    catchUp();
    return ram_;
}

uint8_t Rtc::peek(uint8_t index) {
    catchUp();
    return index < ram_.size() ? ram_[index] : 0xFF;
}

void Rtc::poke(uint8_t index, uint8_t value) {
    // Elapsed seconds must be counted on the old contents; done after the store, they would
    // advance the value just written.
    catchUp();
    if (index < ram_.size()) ram_[index] = value;
}

bool Rtc::running() {
    return (ram_[kStatusA] & kADividerMask) == kADividerRunning && (ram_[kStatusB] & kBSet) == 0;
}

int64_t Rtc::microsToNextUpdate() {
    catchUp();
    if (!running()) return -1;
    // The phase stays within 0 to 999,999, so the result is 1 to 1,000,000 and never 0.
    return kMicrosPerSecond - phaseMicros_;
}

// Example: with a phase of 700,000 and 1,500,000 microseconds elapsed, the sum 2,200,000 gives two
// updates and leaves a phase of 200,000.
void Rtc::catchUp() {
    int64_t now = time_.nowMicros();
    int64_t elapsed = now - lastMicros_;
    // Moved on before the early returns, so time spent with the divider held is dropped and not
    // made up when it starts again.
    lastMicros_ = now;
    if (elapsed <= 0) return;
    if ((ram_[kStatusA] & kADividerMask) != kADividerRunning) return;  // divider held: no phase
    phaseMicros_ += elapsed;
    int64_t seconds = phaseMicros_ / kMicrosPerSecond;
    phaseMicros_ %= kMicrosPerSecond;
    // With SET the divider keeps counting but the updates are skipped.
    if (seconds > 0 && (ram_[kStatusB] & kBSet) == 0) {
        tick(seconds);
        // The flag is set once however many seconds passed, and stays until register C is read
        // through the data port. The request bit is only recorded here; no interrupt is raised.
        ram_[kStatusC] |= kCUpdateEnded;
        if (ram_[kStatusB] & kBUpdateInterrupt) ram_[kStatusC] |= kCInterruptRequest;
    }
}

// Leaves the phase and the register C flags as they are, unlike seconds that pass through catchUp.
void Rtc::advanceSeconds(int64_t seconds) {
    catchUp();
    if (seconds > 0 && running()) tick(seconds);
}

// --- the time and date counters -------------------------------------------

bool Rtc::timeValid() const {
    const uint8_t s = ram_[kSeconds], m = ram_[kMinutes], h = ram_[kHours];
    const bool bcd = !binary();
    // Digits are checked before ranges, since a byte such as 1Ah has no meaning in BCD.
    if (bcd && !(bcdDigitsValid(s) && bcdDigitsValid(m))) return false;
    if (decode(s) > 59 || decode(m) > 59) return false;
    if (ram_[kStatusB] & kB24Hour) return (!bcd || bcdDigitsValid(h)) && decode(h) <= 23;
    // The PM bit has to go before the digit check: 92h is 12 PM, but its upper digit would be
    // judged as 9. Hour 0 does not exist in this format.
    uint8_t h12 = h & kHoursMask;
    if (bcd && !bcdDigitsValid(h12)) return false;
    return decode(h12) >= 1 && decode(h12) <= 12;
}

bool Rtc::calendarValid() const {
    const uint8_t d = ram_[kDayOfMonth], mo = ram_[kMonth], y = ram_[kYear];
    const uint8_t c = kCentury < ram_.size() ? ram_[kCentury] : 0;
    if (!binary() &&
        !(bcdDigitsValid(d) && bcdDigitsValid(mo) && bcdDigitsValid(y) && bcdDigitsValid(c)))
        return false;
    if (decode(y) > 99 || decode(c) > 99 || decode(mo) < 1 || decode(mo) > 12) return false;
    unsigned fullYear = decode(c) * 100u + decode(y);
    return decode(d) >= 1 && decode(d) <= monthLength(fullYear, decode(mo));
}

bool Rtc::timeAndDateValid() {
    catchUp();
    return timeValid() && calendarValid();
}

// One second moves the counters as the chip's update does; more seconds at
// once on valid registers go through the calendar, which lands where as many
// single updates would, in the same time whatever their number.
void Rtc::tick(int64_t seconds) {
    int64_t steps = 0;
    while (seconds > 0) {
        // Tested again on each round because a step can bring stray registers back into range,
        // after which the remaining seconds go in one leap.
        const bool valid = timeValid() && calendarValid();
        if (valid && seconds > 1) {
            advanceCalendar(seconds);
            return;
        }
        if (steps++ >= kMaxSingleSteps) return;
        // Only the date is bad here. A whole day returns the time of day to where it was, so
        // carrying the date alone replaces 86,400 single steps.
        if (!valid && timeValid() && seconds >= kSecondsPerDay) {
            carryDay();
            seconds -= kSecondsPerDay;
        } else {
            stepSecond();
            --seconds;
        }
    }
}

// One update of the counters, carrying like the chip: out-of-range values
// wrap to the first value of their field on the next step.
void Rtc::stepSecond() {
    unsigned s = decode(ram_[kSeconds]) + 1u;
    if (s <= 59) {
        ram_[kSeconds] = encode(s);
        return;
    }
    ram_[kSeconds] = encode(0);
    unsigned m = decode(ram_[kMinutes]) + 1u;
    if (m <= 59) {
        ram_[kMinutes] = encode(m);
        return;
    }
    ram_[kMinutes] = encode(0);
    if (ram_[kStatusB] & kB24Hour) {
        unsigned h = decode(ram_[kHours]) + 1u;
        if (h <= 23) {
            ram_[kHours] = encode(h);
            return;
        }
        ram_[kHours] = encode(0);
        carryDay();
        return;
    }
    uint8_t pm = ram_[kHours] & kHourPm;
    unsigned h = decode(ram_[kHours] & kHoursMask);
    if (h == 11) {
        // 11:59:59 AM -> 12:00:00 PM; 11:59:59 PM -> 12:00:00 AM of the next day.
        ram_[kHours] = static_cast<uint8_t>(encode(12) | (pm ^ kHourPm));
        if (pm) carryDay();
    } else if (h >= 12) {
        // 12:59:59 PM becomes 1:00:00 PM. The PM bit is kept because the half of the day changes
        // on the step from 11 to 12.
        ram_[kHours] = static_cast<uint8_t>(encode(1) | pm);
    } else {
        ram_[kHours] = static_cast<uint8_t>(encode(h + 1) | pm);
    }
}

void Rtc::carryDay() {
    uint8_t dow = ram_[kDayOfWeek];
    // Both 7 and stray values go to 1. Stored without encode, as 1 to 7 are the same byte in BCD
    // and binary.
    ram_[kDayOfWeek] = dow >= 1 && dow < 7 ? static_cast<uint8_t>(dow + 1) : 1;
    const bool hasCentury = kCentury < ram_.size();
    unsigned century = hasCentury ? decode(ram_[kCentury]) : 19;
    unsigned year = decode(ram_[kYear]);
    unsigned month = decode(ram_[kMonth]);
    unsigned day = decode(ram_[kDayOfMonth]) + 1u;
    // The full year is needed for February. From 31 December 1999 the day becomes 32, which is too
    // large, and the carry runs through month and year to give 1 January 2000.
    if (day <= monthLength(century * 100 + year, month)) {
        ram_[kDayOfMonth] = encode(day);
        return;
    }
    ram_[kDayOfMonth] = encode(1);
    if (++month <= 12) {
        ram_[kMonth] = encode(month);
        return;
    }
    ram_[kMonth] = encode(1);
    if (++year <= 99) {
        ram_[kYear] = encode(year);
        return;
    }
    ram_[kYear] = encode(0);
    if (hasCentury) ram_[kCentury] = encode(century + 1 <= 99 ? century + 1 : 0);
}

// A long run on valid registers: through a day count and back.
void Rtc::advanceCalendar(int64_t seconds) {
    const bool h24 = (ram_[kStatusB] & kB24Hour) != 0;
    unsigned hours;
    if (h24) {
        hours = decode(ram_[kHours]);
    } else {
        // The remainder turns hour 12 into 0 before the PM offset is added: 12 AM gives 0, 12 PM
        // gives 12 and 11 PM gives 23.
        hours = decode(ram_[kHours] & kHoursMask) % 12 + ((ram_[kHours] & kHourPm) ? 12 : 0);
    }
    const bool hasCentury = kCentury < ram_.size();
    const unsigned century = hasCentury ? decode(ram_[kCentury]) : 19;
    const int64_t year = century * 100 + decode(ram_[kYear]);
    const int64_t days = daysFromCivil(year, decode(ram_[kMonth]), decode(ram_[kDayOfMonth]));
    const int64_t start =
        days * kSecondsPerDay + hours * 3600 + decode(ram_[kMinutes]) * 60 + decode(ram_[kSeconds]);
    const int64_t end = start + seconds;
    // Floor division: dates before 1970 give negative counts.
    int64_t newDays = end / kSecondsPerDay;
    int64_t tod = end % kSecondsPerDay;
    // Division truncates toward zero, so an end of -1 gives day 0 and time -1; the correction
    // makes it day -1 at second 86,399.
    if (tod < 0) {
        tod += kSecondsPerDay;
        --newDays;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(newDays, &y, &m, &d);
    const unsigned h = static_cast<unsigned>(tod / 3600);
    ram_[kSeconds] = encode(static_cast<unsigned>(tod % 60));
    ram_[kMinutes] = encode(static_cast<unsigned>(tod / 60 % 60));
    if (h24) {
        ram_[kHours] = encode(h);
    } else {
        // The reverse mapping: hour 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 1 PM.
        ram_[kHours] =
            static_cast<uint8_t>(encode(h % 12 == 0 ? 12 : h % 12) | (h >= 12 ? kHourPm : 0));
    }
    ram_[kDayOfMonth] = encode(d);
    ram_[kMonth] = encode(m);
    // Two century digits and two year digits hold 0 to 9999, so year 10000 wraps to 0, as it does
    // in carryDay.
    const int64_t yearInCycle = ((y % 10000) + 10000) % 10000;
    ram_[kYear] = encode(static_cast<unsigned>(yearInCycle % 100));
    if (hasCentury) ram_[kCentury] = encode(static_cast<unsigned>(yearInCycle / 100));
    const int64_t dayCarries = newDays - days;
    if (dayCarries > 0) {
        // Day of week counts 1-7; a stray value becomes 1 at the first carry.
        uint8_t dow = ram_[kDayOfWeek];
        // Counts from zero to use the remainder: day 6 with three carries gives 5 + 3 = 8, then 8
        // % 7 + 1 = 2.
        int64_t next = dow >= 1 && dow <= 7 ? dow - 1 + dayCarries : dayCarries - 1;
        ram_[kDayOfWeek] = static_cast<uint8_t>(next % 7 + 1);
    }
}

// --- ports ----------------------------------------------------------------------

void Rtc::writeIndex(uint8_t value) {
    // One write sets both: 8Fh masks NMI and selects register 0Fh. The index then holds for later
    // data accesses until it is written again.
    nmiMasked_ = (value & kNmiMask) != 0;
    index_ = value & indexMask();
}

void Rtc::writeHighIndex(uint8_t value) {
    // Forcing bit 7 confines the selection to the upper 128 bytes: 10h selects byte 90h.
    highIndex_ = static_cast<uint8_t>(value | kHighBank);
}

uint8_t Rtc::readData() {
    catchUp();
    switch (index_) {
        case kStatusA: {
            // The flag is worked out from the phase at each read, not stored. It shows from phase
            // 999,756 up to the update.
            uint8_t a = ram_[kStatusA] & static_cast<uint8_t>(~kAUpdateInProgress);
            if (running() && phaseMicros_ >= kMicrosPerSecond - kUipLeadMicros)
                a |= kAUpdateInProgress;
            return a;
        }
        case kStatusC: {
            uint8_t c = ram_[kStatusC] & kCReadableMask;
            // Reading acknowledges the flags, so a second read gives 0 until another update has
            // ended.
            ram_[kStatusC] = 0;
            return c;
        }
        case kStatusD:
            // Answered as a constant, whatever byte ram_ holds there; peek returns the stored one.
            return kDValidRam;
        default:
            return ram_[index_];
    }
}

void Rtc::writeData(uint8_t value) {
    dirty = true;
    // Settles elapsed time under the old registers before the write can change the divider, SET or
    // the format.
    catchUp();
    switch (index_) {
        case kStatusA: {
            bool wasRunning = (ram_[kStatusA] & kADividerMask) == kADividerRunning;
            ram_[kStatusA] = value & static_cast<uint8_t>(~kAUpdateInProgress);
            bool nowRunning = (ram_[kStatusA] & kADividerMask) == kADividerRunning;
            // Only the change from held to running restarts the phase; writing a running value
            // again leaves the seconds undisturbed.
            if (nowRunning && !wasRunning) phaseMicros_ = kFirstUpdatePhase;
            break;
        }
        case kStatusB:
            // Setting SET also turns off the update interrupt enable, as on the real chip, so a
            // program has to enable it again afterwards.
            if (value & kBSet) value &= static_cast<uint8_t>(~kBUpdateInterrupt);
            ram_[kStatusB] = value;
            break;
        case kStatusC:
        case kStatusD:
            break;  // read-only
        default:
            ram_[index_] = value;
            break;
    }
}

uint8_t Rtc::readHighData() {
    return highIndex_ < ram_.size() ? ram_[highIndex_] : 0xFF;
}

void Rtc::writeHighData(uint8_t value) {
    dirty = true;
    if (highIndex_ < ram_.size()) ram_[highIndex_] = value;
}

// Stores the byte as given, without the rules of writeData: starting the divider this way does not
// set the phase.
void Rtc::biosWrite(uint8_t index, uint8_t value) {
    catchUp();
    dirty = true;
    if (index < ram_.size()) ram_[index] = value;
}

}  // namespace at
