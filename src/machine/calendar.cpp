/*
 * Converts between dates and day counts, and between numbers and clock bytes. Both date
 * conversions split the count into 400-year eras and work with non-negative remainders inside one;
 * the weekday follows from the day count.
 */
#include "machine/calendar.h"

namespace at {

namespace {

constexpr unsigned kBcdTens = 4;
constexpr uint8_t kBcdUnits = 0x0F;
constexpr int64_t kDaysFrom0000To1970 = 719468;  // counted from 0000-03-01
constexpr int64_t kDaysPer400Years = 146097;
constexpr unsigned kThursday = 4;  // 1970-01-01

}  // namespace

bool leapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned monthLength(int64_t year, unsigned month) {
    static constexpr uint8_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && leapYear(year) ? 29 : kLengths[month - 1];
}

// Years counted from March, so that the leap day ends a year; 400-year eras.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February belong to the year before, as its last two months.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first: -1 gives era -1 and
    // year 399 in it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Month starts counted from 1 March: April gives (153 + 2) / 5 = 31, and 29 February gives 337
    // + 28 = 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * kDaysPer400Years + static_cast<int64_t>(doe) - kDaysFrom0000To1970;
}

void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += kDaysFrom0000To1970;
    const int64_t era = (z >= 0 ? z : z - (kDaysPer400Years - 1)) / kDaysPer400Years;
    const unsigned doe = static_cast<unsigned>(z - era * kDaysPer400Years);
    // Leap days are taken out before dividing: day 1460, the leap day ending year 3, gives 1459 /
    // 365 = 3 instead of 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

unsigned dayOfWeek(int64_t year, unsigned month, unsigned day) {
    // The remainder can be negative before 1970: 1969-12-27 is day -5, giving -1, then 6 for
    // Saturday.
    const int64_t shifted = (daysFromCivil(year, month, day) + kThursday) % 7;
    return static_cast<unsigned>(shifted < 0 ? shifted + 7 : shifted);
}

uint8_t toBcd(unsigned value) {
    return static_cast<uint8_t>((value / 10) << kBcdTens | (value % 10));
}

unsigned fromBcd(uint8_t value) {
    return (value >> kBcdTens) * 10u + (value & kBcdUnits);
}

bool bcdDigitsValid(uint8_t value) {
    return (value & kBcdUnits) <= 9 && (value >> kBcdTens) <= 9;
}

uint8_t clockByte(unsigned value, bool binary) {
    return binary ? static_cast<uint8_t>(value) : toBcd(value);
}

unsigned clockValue(uint8_t byte, bool binary) {
    return binary ? byte : fromBcd(byte);
}

}  // namespace at
