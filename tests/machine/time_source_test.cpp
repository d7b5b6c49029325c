// The virtual clock of batch runs: it moves only when told to, and a total
// wait past what it can count leaves it at its latest time, never wrapped
// (the sanitizer build stops at any overflow on the way).
#include <gtest/gtest.h>

#include "machine/rtc.h"
#include "machine/time_source.h"

namespace {

constexpr int64_t kLongestWaitMicros = int64_t{1'000'000'000} * 1'000'000;  // {Wait 1000000000}

TEST(VirtualTime, AWaitPastItsLatestTimeLeavesItThere) {
    at::VirtualTime time;
    at::Rtc rtc(128, time);
    rtc.poke(at::rtcreg::kStatusA, at::rtcreg::kADividerRunning);
    rtc.poke(at::rtcreg::kStatusB, at::rtcreg::kB24Hour);
    rtc.poke(at::rtcreg::kDayOfMonth, 0x01);
    rtc.poke(at::rtcreg::kMonth, 0x01);
    int64_t before = time.micros();
    // 9,224 of the longest waits add up to more than a signed 64-bit count of microseconds.
    for (int i = 0; i < 9224; ++i) {
        time.advance(kLongestWaitMicros);
        ASSERT_GE(time.micros(), before) << "after wait " << i;
        before = time.micros();
        if (i % 1000 == 0) rtc.snapshot();  // the clock runs on with it
    }
    EXPECT_EQ(time.micros(), at::VirtualTime::kLatestMicros);
    time.advance(1);
    time.advance(INT64_MAX);
    EXPECT_EQ(time.micros(), at::VirtualTime::kLatestMicros);
    EXPECT_TRUE(rtc.timeAndDateValid());
}

TEST(VirtualTime, MovesByWhatItIsToldAndNeverBack) {
    at::VirtualTime time;
    time.advance(1'500'000);
    time.advance(0);
    time.advance(-3);
    EXPECT_EQ(time.micros(), 1'500'000);
    EXPECT_EQ(time.nowMicros(), 1'500'000);
}

}  // namespace
