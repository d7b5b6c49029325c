// The --keys syntax and the key words of a US keyboard.
#include "portable/key_script.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using portable::ScriptStep;

struct ScriptCase {
    const char* text;
    std::vector<uint32_t> steps;  // key words, or waitMs(...) for a wait
};

// Bit 31 keeps waits apart from key words, which fit in 16 bits: waitMs(2000) is 0x800007D0.
constexpr uint32_t kWaitMark = 0x80000000;  // kWaitMark | milliseconds
uint32_t waitMs(uint32_t ms) {
    return kWaitMark | ms;
}

// Makes steps comparable as plain numbers. A step whose waitMicros is 0 counts as a key, and the
// division drops what is below a millisecond: {Wait 007.0625} is 7062500 microseconds and comes
// out as 7062.
std::vector<uint32_t> flatten(const std::vector<ScriptStep>& steps) {
    std::vector<uint32_t> out;
    for (const ScriptStep& s : steps)
        out.push_back(s.waitMicros != 0 ? waitMs(static_cast<uint32_t>(s.waitMicros / 1000))
                                        : s.key);
    return out;
}

TEST(KeyScript, Parses) {
    // A } outside a key name is a literal one, so "{{}" is two keys. {Wait 0} must leave no step
    // at all, since flatten() would show it as a key word. {Wait 0.0009995} is 999.5 microseconds
    // and reaches 1 ms only because it is rounded up to 1000; cut off at 999 it would flatten to 0
    // ms.
    const ScriptCase cases[] = {
        {"aA1!", {0x1E61, 0x1E41, 0x0231, 0x0221}},
        {" z/?~`", {0x3920, 0x2C7A, 0x352F, 0x353F, 0x297E, 0x2960}},
        {"{Enter}{Esc}{Bksp}{Tab}", {0x1C0D, 0x011B, 0x0E08, 0x0F09}},
        {"{PgUp}{PgDn}{Home}{End}", {0x4900, 0x5100, 0x4700, 0x4F00}},
        {"{Up}{Down}{Left}{Right}{Ins}{Del}", {0x4800, 0x5000, 0x4B00, 0x4D00, 0x5200, 0x5300}},
        {"{F1}{F10}{F11}{F12}", {0x3B00, 0x4400, 0x8500, 0x8600}},
        {"{ctrl-c}{ENTER}{pGdN}", {0x2E03, 0x1C0D, 0x5100}},
        {"{Alt-A}{alt-m}{Alt-Z}", {0x1E00, 0x3200, 0x2C00}},
        {"{{}{{a}", {0x1A7B, 0x1B7D, 0x1A7B, 0x1E61, 0x1B7D}},
        {"1{Wait 2}2{Wait 0.5}{Wait 0}3", {0x0231, waitMs(2000), 0x0332, waitMs(500), 0x0433}},
        {"{Wait 1.25}", {waitMs(1250)}},
        // Exact decimals: leading zeros, and the seventh decimal rounds the microseconds.
        {"{Wait 007.0625}{Wait 0.0009995}{Wait 0.0019994}", {waitMs(7062), waitMs(1), waitMs(1)}},
        {"", {}},
    };
    for (const ScriptCase& c : cases) {
        auto steps = portable::parseKeyScript(c.text);
        ASSERT_TRUE(steps.has_value()) << c.text << ": " << steps.error();
        EXPECT_EQ(flatten(*steps), c.steps) << c.text;
    }
}

struct ErrorCase {
    const char* text;
    // A part of the message in the test below; in the key file test the whole message.
    const char* reasonHas;
};

TEST(KeyScript, RefusesWithAOneLineReason) {
    // Positions count from 1 and in bytes: {Foo} in "ab{Foo}" is at 3, and the two-byte character
    // after "caf" is reported at its first byte, 4. A second { inside a name makes the first one
    // unclosed, even if a } follows.
    const ErrorCase cases[] = {
        {"ab{Foo}", "unknown key {Foo} at position 3"},
        {"{Enter", "unclosed"},
        {"{Ent{er}", "unclosed"},
        {"{", "unclosed"},
        {"{Wait}", "unknown key {Wait}"},
        {"{Wait x}", "{Wait x}"},
        {"{Wait -1}", "{Wait -1}"},
        {"{Wait 1e3}", "{Wait 1e3}"},
        {"{Wait .5}", "{Wait .5}"},
        {"{Wait 1.2.3}", "{Wait 1.2.3}"},
        {"{Wait 1000000001}", "{Wait 1000000001}"},
        {"{Wait 1000000000.5}", "{Wait 1000000000.5}"},
        {"{Alt-1}", "unknown key {Alt-1}"},
        {"{F13}", "unknown key"},
        {"{}", "unknown key {}"},
        {"caf\xC3\xA9", "non-ASCII character at position 4"},
        {"a\nb", "control character 0Ah at position 2"},
    };
    for (const ErrorCase& c : cases) {
        auto steps = portable::parseKeyScript(c.text);
        ASSERT_FALSE(steps.has_value()) << c.text;
        const std::string& error = steps.error();
        EXPECT_NE(error.find(c.reasonHas), std::string::npos) << c.text << " gave: " << error;
        // The text "a\nb" could bring a line break into the message if it were quoted raw; the
        // reason names it as 0Ah instead.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
    }
}

// Every control character, inside a key name or not, gets the one message
// that names it; in a file line breaks are no control characters.
TEST(KeyScript, EveryControlCharacterIsNamedTheSameWayWhereverItStands) {
    for (int c = 0x00; c <= 0x7F; ++c) {
        if (c >= 0x20 && c < 0x7F) continue;
        // Built with a count of 1, so that for c = 0 the string holds one NUL byte; made from a C
        // string it would be empty.
        const std::string name = std::string(1, static_cast<char>(c));
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        const std::string says = std::string("control character ") + hex + "h at position ";
        const std::string advice = ": write it as a {Name}";
        // The character is third after "ab" and fourth after "{En"; the first character of the
        // text tells below which position to expect.
        for (const std::string& text : {"ab" + name, "{En" + name + "ter}"}) {
            auto steps = portable::parseKeyScript(text);
            ASSERT_FALSE(steps.has_value()) << c;
            EXPECT_EQ(steps.error(), says + (text[0] == '{' ? "4" : "3") + advice) << c;
        }
        // Ignored line breaks would turn the text below into "x{F1}", which has no mistake to
        // report.
        if (c == '\n' || c == '\r') continue;
        const auto checked =
            portable::checkKeyScript("x\n{F" + name + "1}", portable::LineBreaks::Ignored);
        ASSERT_FALSE(checked.has_value()) << c;
        EXPECT_EQ(portable::mistakeInFile("k", "x\n{F" + name + "1}", checked.error()),
                  std::string("k:2:3: error: control character ") + hex + "h" + advice);
    }
}

// A key file may be wrapped anywhere; a mistake in it is given as
// FILE:LINE:COLUMN, with LF, CR LF and CR each one line break.
TEST(KeyScript, AKeyFileIsReadAcrossItsLineBreaksAndItsMistakesAreGivenAsLineAndColumn) {
    std::string error;
    // The breaks split a key name, the pair {{ and the word Wait, and each is still read as one:
    // F, 4, Enter, a literal { and a wait of 2 seconds.
    portable::KeyScriptReader reader("F4{En\nter}\r\n{\n{{Wa\rit 2}",
                                     portable::LineBreaks::Ignored);
    std::vector<ScriptStep> steps;
    while (auto step = reader.next()) steps.push_back(*step);
    // The loop ends on an empty step; this rules out that a mistake ended it early.
    EXPECT_FALSE(reader.mistake().has_value());
    EXPECT_EQ(flatten(steps), (std::vector<uint32_t>{0x2146, 0x0534, 0x1C0D, 0x1A7B, waitMs(2000)}));

    const ErrorCase cases[] = {
        {"F4{Enter}\nE2{Enter}\n{Wait 3}\n{Entr}", "keys:4:1: error: unknown key {Entr}"},
        {"F4{Enter}\nE2{Enter}\n{Wait 3}\nxx{Entr}", "keys:4:3: error: unknown key {Entr}"},
        {"ab\r\ncd{Foo}", "keys:2:3: error: unknown key {Foo}"},
        {"ab\r\r\n\ncd{Foo}", "keys:4:3: error: unknown key {Foo}"},
        {"ab\rcd\r{x", "keys:3:1: error: unclosed { (a literal { is written {{)"},
        {"x{En\nrer}", "keys:1:2: error: unknown key {Enrer}"},
        {"\n\n  {Wait x}",
         "keys:3:3: error: bad time in {Wait x}: {Wait N} takes N seconds, like 2 or 0.5"},
        {"ok\n{F\xC3\xA9}", "keys:2:3: error: non-ASCII character: only ASCII keys can be typed"},
    };
    for (const ErrorCase& c : cases) {
        const auto checked = portable::checkKeyScript(c.text, portable::LineBreaks::Ignored);
        ASSERT_FALSE(checked.has_value()) << c.text;
        EXPECT_EQ(portable::mistakeInFile("keys", c.text, checked.error()), c.reasonHas);
    }
}

TEST(KeyScript, KeyWordsForControlCharacters) {
    // The low byte of a word is the character and the high byte its key, so q and Q share 10h, and
    // 08h and 7Fh share 0Eh. Characters without a key word, here 00h, 80h and FFh, give 0.
    const std::pair<uint8_t, uint16_t> cases[] = {
        {0x01, 0x1E01}, {0x03, 0x2E03}, {0x1A, 0x2C1A}, {0x0D, 0x1C0D}, {0x08, 0x0E08},
        {0x09, 0x0F09}, {0x1B, 0x011B}, {0x0A, 0x240A}, {0x7F, 0x0E7F}, {'q', 0x1071},
        {'Q', 0x1051},  {'0', 0x0B30},  {')', 0x0B29},  {'"', 0x2822},  {0x00, 0x0000},
        {0x80, 0x0000}, {0xFF, 0x0000},
    };
    // int() makes a failing character print as a hex number; a uint8_t would go out as a raw
    // character.
    for (auto [character, word] : cases)
        EXPECT_EQ(portable::keyWordForChar(character), word) << std::hex << int(character);
}

}  // namespace
