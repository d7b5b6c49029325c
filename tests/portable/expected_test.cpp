/*
 * Drives ATSETUP_TRY through a function with two steps that can fail, one without a value and one
 * with a move-only value, and uses a step counter to check that a failure returns from the step
 * where it arose.
 */
#include "portable/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using portable::Expected;
using portable::Unexpected;

Expected<std::unique_ptr<int>> made(int value) {
    if (value < 0) return Unexpected("no negative numbers");
    return std::make_unique<int>(value);
}

Expected<void> checked(int value) {
    if (value == 0) return Unexpected("no zero");
    return {};
}

// Passes each failure on unchanged; counts the steps it got past.
Expected<int> doubled(int value, int* steps) {
    ATSETUP_TRY(checked(value));
    ++*steps;
    // The macro stands as an expression here, and the unique_ptr has to be moved out of it; a copy
    // would not compile.
    const std::unique_ptr<int> taken = ATSETUP_TRY(made(value));
    ++*steps;
    return *taken * 2;
}

TEST(ExpectedTry, GivesTheValueOrReturnsTheErrorAtOnce) {
    struct Case {
        int value;
        int steps;
        std::string error;  // empty: the value is doubled
    };
    // 0 already fails in checked(), so steps stays 0; -1 passes checked() and fails in made(), so
    // steps is 1.
    for (const Case& c : {Case{21, 2, ""}, Case{0, 0, "no zero"},
                          Case{-1, 1, "no negative numbers"}}) {
        int steps = 0;
        const Expected<int> result = doubled(c.value, &steps);
        EXPECT_EQ(steps, c.steps) << c.value;
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, c.value * 2);
        } else {
            ASSERT_FALSE(result) << c.value;
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

}  // namespace
