// The host's calendar and BCD arithmetic against dates known from outside.
#include "machine/calendar.h"

#include <gtest/gtest.h>

namespace {

// Checks the calendar conversions and the BCD helpers against values fixed in tables and against a
// day-by-day walk. The table tests go both ways, from date to day number and back, so an error in
// one direction cannot hide behind the other. The walk keeps its own date with monthLength, which
// has a table of its own. Nothing is shared between the tests.
struct DateCase {
    int64_t year;
    unsigned month, day;
    int64_t daysSince1970;
    unsigned weekday;  // 0 = Sunday
};

TEST(Calendar, DaysAndWeekdaysOfKnownDates) {
    // Year 0 counts as a leap year: -719469 is its February 29 and -719468 its March 1.
    const DateCase cases[] = {
        {1970, 1, 1, 0, 4},         {1969, 12, 31, -1, 3},    {1987, 7, 21, 6410, 2},
        {2000, 2, 29, 11016, 2},    {2000, 3, 1, 11017, 3},   {1900, 3, 1, -25508, 4},
        {9999, 12, 31, 2932896, 5}, {0, 1, 1, -719528, 6},    {0, 2, 29, -719469, 2},
        {0, 3, 1, -719468, 3},      {1600, 2, 29, -135081, 2},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        EXPECT_EQ(at::daysFromCivil(c.year, c.month, c.day), c.daysSince1970);
        EXPECT_EQ(at::dayOfWeek(c.year, c.month, c.day), c.weekday);
        int64_t y;
        unsigned m, d;
        at::civilFromDays(c.daysSince1970, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST(Calendar, EveryDayFollowsTheDayBefore) {
    int64_t y = 1899;
    unsigned m = 12, d = 31;
    // The body advances the date first, so days starts one ahead; the last date checked is
    // 2101-12-31.
    for (int64_t days = at::daysFromCivil(y, m, d) + 1; y < 2101 || m < 12 || d < 31; ++days) {
        if (++d > at::monthLength(y, m)) {
            d = 1;
            // December 31 gives day 32, then month 13, which becomes January 1 of the next year.
            if (++m > 12) m = 1, ++y;
        }
        int64_t cy;
        unsigned cm, cd;
        at::civilFromDays(days, &cy, &cm, &cd);
        ASSERT_TRUE(cy == y && cm == m && cd == d) << y << '-' << m << '-' << d;
        ASSERT_EQ(at::daysFromCivil(y, m, d), days);
    }
}

// Months outside 1 to 12 answer 31.
TEST(Calendar, MonthLengths) {
    struct Case {
        int64_t year;
        unsigned month, days;
    } cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2100, 2, 28}, {0, 2, 29},
        {1990, 1, 31}, {1990, 4, 30}, {1990, 12, 31}, {1990, 0, 31}, {1990, 13, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at::monthLength(c.year, c.month), c.days) << c.year << '-' << c.month;
}

TEST(Calendar, BcdAndBinaryClockBytes) {
    for (unsigned v = 0; v <= 99; ++v) {
        const uint8_t bcd = at::toBcd(v);
        // For example 59 gives 5 * 16 + 9 = 89, which is 59h.
        EXPECT_EQ(bcd, (v / 10) * 16 + v % 10);
        EXPECT_TRUE(at::bcdDigitsValid(bcd));
        EXPECT_EQ(at::fromBcd(bcd), v);
        EXPECT_EQ(at::clockByte(v, false), bcd);
        EXPECT_EQ(at::clockByte(v, true), v);
        EXPECT_EQ(at::clockValue(bcd, false), v);
        EXPECT_EQ(at::clockValue(static_cast<uint8_t>(v), true), v);
    }
    // Either digit above 9 makes the byte invalid: the low one in 1Fh, the high one in A0h.
    for (uint8_t bad : {0x0A, 0x1F, 0xA0, 0xFF}) EXPECT_FALSE(at::bcdDigitsValid(bad)) << +bad;
}

}  // namespace
