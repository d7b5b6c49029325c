// Messages for a terminal break at spaces, never inside a word.
#include "host/word_wrap.h"

#include <gtest/gtest.h>

namespace {

// Compares wrapAtWords, character for character, with the expected text for a given number of
// columns.
TEST(WordWrap, BreaksAtTheLastSpaceThatFits) {
    struct Case {
        const char* text;
        int columns;
        const char* wrapped;
    };
    // The sentence is 27 characters long and its first four words take 19, so 27, 26, 19 and 18
    // stand on either side of a break. Zero columns means no wrapping.
    const Case cases[] = {
        {"the terminal has 70 columns", 0, "the terminal has 70 columns"},
        {"the terminal has 70 columns", 27, "the terminal has 70 columns"},
        {"the terminal has 70 columns", 26, "the terminal has 70\ncolumns"},
        {"the terminal has 70 columns", 19, "the terminal has 70\ncolumns"},
        {"the terminal has 70 columns", 18, "the terminal has\n70 columns"},
        {"see /a/very/long/path/name here", 10, "see\n/a/very/long/path/name\nhere"},
        {"", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::wrapAtWords(c.text, c.columns), c.wrapped) << c.text << " at " << c.columns;
}

}  // namespace
