// CMOS RAM of the real-time clock through its ports, and the BIOS clock
// services.
#pragma once

#include <cstdint>

#include "platform/cmos_map.h"

uint8_t readCmos(uint8_t index);
void writeCmos(uint8_t index, uint8_t value);

struct ClockDate {
    uint8_t century, year, month, day;  // packed BCD
};
struct ClockTime {
    uint8_t hours, minutes, seconds;    // packed BCD
};
ClockDate readClockDate();
void setClockDate(ClockDate date);
ClockTime readClockTime();
void setClockTime(ClockTime time);

uint16_t bcdToBinary(uint16_t bcd);
