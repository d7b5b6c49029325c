// Screen bytes to Unicode: the glyphs an adapter's character generator draws.
#include "portable/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the table from screen bytes to Unicode, first on chosen glyphs, then as a whole for
// control characters and repeats, and last through the UTF-8 conversion built for whole strings.
TEST(Cp437, KnownGlyphs) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x1B, U'\u2190'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
        {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
        {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
        {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF8, U'\u00B0'},
        {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portable::cp437ToUnicode(c.byte), c.glyph) << std::hex << int(c.byte);
}

TEST(Cp437, NoByteBecomesAControlCharacterAndNoGlyphRepeats) {
    std::set<char32_t> glyphs;
    for (int b = 0; b < 256; ++b) {
        char32_t g = portable::cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << std::hex << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(g, static_cast<char32_t>(b));
        }
        // 00h is left out because it is drawn as a blank like 20h. The other 255 bytes must give
        // 255 different glyphs; FFh counts as its own, being U+00A0.
        if (b != 0x00) glyphs.insert(g);
    }
    EXPECT_EQ(glyphs.size(), 255u) << "00h and 20h are the only pair that look alike";
}

TEST(Cp437, Utf8OfScreenBytes) {
    EXPECT_EQ(portable::cp437ToUtf8("A\xC4\xB3\x01\xFF"),
              "A\xE2\x94\x80\xE2\x94\x82\xE2\x98\xBA\xC2\xA0");
    // The length is given because the text starts with a zero byte, where a plain literal would
    // end.
    EXPECT_EQ(portable::cp437ToUtf8(std::string("\0\x07", 2)), " \xE2\x80\xA2");
}

}  // namespace
