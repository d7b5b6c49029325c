/*
 * Turns a 19-character date and time into numbers, testing the separators first, then the digits,
 * then the ranges.
 */
#include "portable/clock_setting.h"

#include <cctype>

#include "machine/calendar.h"

namespace portable {

std::optional<ClockSetting> parseClockSetting(const std::string& text) {
    // Positions of the digits in YYYY-MM-DDTHH:MM:SS.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // A character that is no digit makes the whole field -1, which the range test below refuses,
    // so signs and blanks fail too.
    auto field = [&](size_t at, size_t length) -> int {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    ClockSetting c;
    c.year = field(0, 4);
    c.month = field(5, 2);
    c.day = field(8, 2);
    c.hour = field(11, 2);
    c.minute = field(14, 2);
    c.second = field(17, 2);
    if (c.year < 0 || c.month < 1 || c.month > 12 || c.day < 1 || c.hour < 0 || c.hour > 23 ||
        c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
        return std::nullopt;
    // Comes after the range test because the month must be 1 to 12 before its length is asked for.
    if (c.day > static_cast<int>(at::monthLength(c.year, c.month))) return std::nullopt;
    return c;
}

}  // namespace portable
