// Terminal keys as BIOS key words: the words an AT keyboard BIOS gives.
#include "host/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

// The high byte of a word is the scan code and the low byte the character, so KEY_UP gives 0x48
// and 0x00. Backspace and Enter do carry a character, 0x08 and 0x0D, and a key without a word
// gives 0.
TEST(TerminalKeys, FunctionKeysGiveTheirScanCodeWithoutACharacter) {
    struct Case {
        // An int, because curses key codes do not fit in a byte.
        int code;
        uint16_t word;
    };
    const Case cases[] = {
        {KEY_UP, 0x4800},        {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_HOME, 0x4700},      {KEY_END, 0x4F00},   {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_IC, 0x5200},        {KEY_DC, 0x5300},    {KEY_F(1), 0x3B00},  {KEY_F(2), 0x3C00},
        {KEY_F(7), 0x4100},      {KEY_F(10), 0x4400}, {KEY_F(11), 0x8500}, {KEY_F(12), 0x8600},
        {KEY_BACKSPACE, 0x0E08}, {KEY_ENTER, 0x1C0D}, {KEY_MOUSE, 0},      {KEY_F(13), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::biosKeyForTerminal(c.code, true), c.word) << std::hex << c.code;
    }
}

// Shift and Ctrl change only the low byte: 'a', 'A' and Ctrl-A all keep scan code 0x1E, with 0x61,
// 0x41 and 0x01 below it.
TEST(TerminalKeys, CharactersGiveTheUsKeyboardWords) {
    struct Case {
        int character;
        uint16_t word;
    };
    const Case cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41}, {'z', 0x2C7A}, {'Z', 0x2C5A}, {'1', 0x0231},  {'0', 0x0B30},
        {' ', 0x3920},  {'-', 0x0C2D}, {'/', 0x352F}, {'{', 0x1A7B}, {0x0D, 0x1C0D},  // Enter
        {0x1B, 0x011B},                                                               // Esc
        {0x09, 0x0F09},                                                               // Tab
        {0x08, 0x0E08},  // Backspace as ^H
        {0x7F, 0x0E08},  // Backspace as DEL, what most terminals send
        {0x03, 0x2E03},  // Ctrl-C: a key, not a signal
        {0x01, 0x1E01},  // Ctrl-A
        {0x1A, 0x2C1A},  // Ctrl-Z
        {0xE9, 0},       // not on a US keyboard
    };
    for (const Case& c : cases) {
        // With false the number is a character, not a curses key code; 0x0D must still give the
        // word KEY_ENTER gives.
        EXPECT_EQ(host::biosKeyForTerminal(c.character, false), c.word) << std::hex << c.character;
    }
}

// Alt keeps the letter's scan code and clears the character, so 0x1E61 becomes 0x1E00, whatever
// the case.
TEST(TerminalKeys, EscapeBeforeALetterIsAltWithIt) {
    EXPECT_EQ(portable::biosKeyForAlt('a'), 0x1E00);
    EXPECT_EQ(portable::biosKeyForAlt('A'), 0x1E00);
    EXPECT_EQ(portable::biosKeyForAlt('q'), 0x1000);
    EXPECT_EQ(portable::biosKeyForAlt('z'), 0x2C00);
    EXPECT_EQ(portable::biosKeyForAlt('m'), 0x3200);
    EXPECT_EQ(portable::biosKeyForAlt('1'), 0);
    // Esc and '[' also begin the sequences terminals send for special keys.
    EXPECT_EQ(portable::biosKeyForAlt('['), 0);
    EXPECT_EQ(portable::biosKeyForAlt(0xE4), 0);
}

}  // namespace
