// The host's calendar and BCD arithmetic, for the real-time clock and for the
// clock a run is started with: proleptic Gregorian dates, packed BCD bytes.
#pragma once

#include <cstdint>

namespace at {

bool leapYear(int64_t year);
// Days of the month (1-12) in that year; 31 for a month outside 1-12, as
// the clock's counters treat a stray month.
unsigned monthLength(int64_t year, unsigned month);
// Days since 1970-01-01 of a date, and back.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);
void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day);
// 0 = Sunday ... 6 = Saturday.
unsigned dayOfWeek(int64_t year, unsigned month, unsigned day);

// Packed BCD: tens in the high nibble, units in the low one.
uint8_t toBcd(unsigned value);  // 0-99
unsigned fromBcd(uint8_t value);
bool bcdDigitsValid(uint8_t value);  // both nibbles 0-9
// A clock register's byte for a value, and back, in BCD or binary as
// register B of the clock says.
uint8_t clockByte(unsigned value, bool binary);
unsigned clockValue(uint8_t byte, bool binary);

}  // namespace at
