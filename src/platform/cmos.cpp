#include "platform/cmos.h"

#include "platform/services.h"

// Bit 7 of the index byte masks NMI on AT boards; the program never sets it.
static constexpr uint8_t kCmosIndexMask = 0x7F;

// The chip wants a recovery time after the index and after the data access;
// on the processors the program serves a few jumps to the next instruction
// give it. The services take that time where the machine needs it.

uint8_t readCmos(uint8_t index) {
    portOut(kCmosIndexPort, index & kCmosIndexMask);
    return portIn(kCmosDataPort);
}

void writeCmos(uint8_t index, uint8_t value) {
    portOut(kCmosIndexPort, index & kCmosIndexMask);
    portOut(kCmosDataPort, value);
}

ClockDate readClockDate() {
    ClockDate date;
    biosReadClockDate(&date.century, &date.year, &date.month, &date.day);
    return date;
}

void setClockDate(ClockDate date) {
    biosSetClockDate(date.century, date.year, date.month, date.day);
}

ClockTime readClockTime() {
    ClockTime time;
    biosReadClockTime(&time.hours, &time.minutes, &time.seconds);
    return time;
}

void setClockTime(ClockTime time) {
    biosSetClockTime(time.hours, time.minutes, time.seconds, 0);
}

uint16_t bcdToBinary(uint16_t bcd) {
    uint16_t value = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        value = static_cast<uint16_t>(value + ((bcd >> shift) & 0x0F));
        if (shift != 0) value = static_cast<uint16_t>(value * 10);
    }
    return value;
}
