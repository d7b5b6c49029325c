// What a message may show of bytes from outside.
#include "portable/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ControlsAndBrokenBytesAreEscapedAndCharactersKept) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"cmos.bin", "cmos.bin"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"line\nnext\r\t", "line\\x0Anext\\x0D\\x09"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"\x9b"
         "31m",
         "\\x9B31m"},  // raw C1 CSI
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},  // C1 CSI written in UTF-8
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe"},
        {"\xc3", "\\xC3"},                    // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong /
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xff\xfe", "\\xFF\\xFE"},
    };
    for (const Case& c : cases) EXPECT_EQ(portable::printable(c.bytes), c.shown) << c.bytes;
}

TEST(Printable, LongValuesAreCutBetweenCharacters) {
    EXPECT_EQ(portable::printable(std::string(10, 'x'), 10), std::string(10, 'x'));
    EXPECT_EQ(portable::printable(std::string(11, 'x'), 10), std::string(10, 'x') + "...");
    // A two-byte character that would straddle the limit is left out whole.
    EXPECT_EQ(portable::printable("123456789\xc3\xa9", 10), "123456789...");
    EXPECT_EQ(portable::printable(std::string(1000, '\x1b')).size(),
              portable::kShownBytesLimit * 4 + 3);
}

}  // namespace
