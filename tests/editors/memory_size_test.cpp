// Base and extended memory: item lines C and D, the base memory list, the
// extended memory list with its letters and the decimal entry behind Esc.
#include "editors/memory_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/editor_checks.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/case_names.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using editor_checks::rows;
using testing_at::ScriptedAt;

// Drives the base and extended memory editors with scripted keys and checks the screen text, the
// cursor and the three memory fields in the global setup. startWith sets those fields, an editor
// changes them, and printExtendedMemoryLine or the editor's own heading shows the result. An
// extended size has two forms: a list position from 1 to 30 next to the size, or position 0 for a
// size that is shown in computed form. Several tests run the editor and then the print function on
// one machine, relying on the settings staying in place between the runs.
constexpr const char* kBanner = testing_at::kBanner286;

// Clears the other settings too, because setup is shared by the tests. Base memory codes 1-3 stand
// for 256, 512 and 640 KB; an extended choice of 0 means that no list position goes with the size.
void startWith(uint8_t baseMemoryCode, uint16_t extendedMemoryKb, uint8_t extendedMemoryChoice) {
    setup.settings = SetupSettings{};
    setup.settings.baseMemoryCode = baseMemoryCode;
    setup.settings.extendedMemoryKb = extendedMemoryKb;
    setup.settings.extendedMemoryChoice = extendedMemoryChoice;
}

// The typed 2 is not confirmed, so the heading still reads 640 KB while the prompt already echoes
// the 2. Comparing the whole screen text also catches output outside the expected rows.
TEST(BaseMemoryEditor, ShowsItsLineAndListAndTakesOneToThree) {
    ScriptedAt at;
    startWith(3, 3072, 0);
    at.type("2");
    EXPECT_EQ(at.runEditor(editBaseMemory).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screenText(), std::string(kBanner) +
                                   "\n"
                                   "\n"
                                   "<C>  BASE MEMORY IS 0280H (640) KB.\n"
                                   "\n"
                                   "BASE MEMORY SIZE\n"
                                   " 1 = 0100H (256) KB\n"
                                   " 2 = 0200H (512) KB\n"
                                   " 3 = 0280H (640) KB\n"
                                   "\n"
                                   " BASE MEMORY SIZE = 2");
    EXPECT_FALSE(at.scrolled());
}

struct BaseCase {
    uint8_t loaded;
    const char* keys;
    uint8_t stored;
    const char* line;  // item line C as the editor shows it first
};

// The code is cast to int because a uint8_t would be printed as a character.
void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << int(c.loaded) << " then \"" << c.keys << '"';
}

class BaseMemoryKeys : public testing::TestWithParam<BaseCase> {};

// The heading is printed once at the start and not refreshed, so row 2 shows the loaded code even
// where another one was stored: loaded 3 with "1{Enter}" stores 1 and still reads 640 KB.
TEST_P(BaseMemoryKeys, StoreOnlyAConfirmedCode) {
    const BaseCase& c = GetParam();
    ScriptedAt at;
    startWith(c.loaded, 0, 0);
    at.type(c.keys);
    EXPECT_EQ(at.runEditor(editBaseMemory).end, at::RunEnd::Returned);
    EXPECT_EQ(setup.settings.baseMemoryCode, c.stored);
    EXPECT_EQ(at.row(2), c.line);
}

// In "04{Enter}" neither digit is taken, so Enter finds nothing typed and the 2 stays. An illegal
// code such as 0xFF or 0 is shown as illegal but not repaired: Enter alone leaves it, and a valid
// digit replaces it.
INSTANTIATE_TEST_SUITE_P(
    Keys, BaseMemoryKeys,
    testing::Values(BaseCase{3, "{Enter}", 3, "<C>  BASE MEMORY IS 0280H (640) KB."},
                    BaseCase{3, "1{Enter}", 1, "<C>  BASE MEMORY IS 0280H (640) KB."},
                    BaseCase{1, "3{Enter}", 3, "<C>  BASE MEMORY IS 0100H (256) KB."},
                    BaseCase{2, "04{Enter}", 2, "<C>  BASE MEMORY IS 0200H (512) KB."},
                    BaseCase{2, "1{Bksp}{Enter}", 2, "<C>  BASE MEMORY IS 0200H (512) KB."},
                    BaseCase{0xFF, "{Enter}", 0xFF, "<C>  BASE MEMORY IS ILLEGAL VALUE."},
                    BaseCase{0xFF, "2{Enter}", 2, "<C>  BASE MEMORY IS ILLEGAL VALUE."},
                    BaseCase{0, "{Enter}", 0, "<C>  BASE MEMORY IS ILLEGAL VALUE."}),
    testing_at::NamedByKeys<&BaseCase::keys>());

// Puts both steps into one function so that they happen within a single run, with nothing in
// between that could bring the cursor back.
void editBaseMemoryAfterHiddenCursor() {
    hideCursor();
    editBaseMemory();
}

TEST(BaseMemoryEditor, ShowsTheCursorAfterAnEditorThatHidIt) {
    ScriptedAt at;
    startWith(3, 0, 0);
    at.runEditor(editBaseMemoryAfterHiddenCursor);
    EXPECT_FALSE(at.machine.video.cursorHidden());
    EXPECT_EQ(at.machine.video.cursorShape(), editor_checks::kVisibleCursor);
    // The heading is in row 2 and the prompt seven rows further down. It is 19 characters long and
    // followed by a blank, which puts the cursor in column 20.
    EXPECT_EQ(at.machine.video.cursorRow(0), 9);
    EXPECT_EQ(at.machine.video.cursorColumn(0), 20);
}

struct LineCase {
    uint16_t kb;
    // List positions count in steps of 512 KB, so 20 goes with 10240 and 30 with 15360. A position
    // other than 0 makes the line end in a period.
    uint8_t choice;
    const char* line;
};

// The size is looked at before the position: 0 KB reads as not existing even with position 7.
// 15360 appears with position 0 and with 30, and the two lines differ just in the final period.
const LineCase kExtendedLines[] = {
    {0, 0, "<D>  EXTENSION MEMORY DOES NOT EXIST."},
    {0, 7, "<D>  EXTENSION MEMORY DOES NOT EXIST."},
    {65535, 0, "<D>  EXTENSION MEMORY IS FFFFH (65535) KB"},
    {3000, 0, "<D>  EXTENSION MEMORY IS 0BB8H (3000) KB"},
    {15360, 0, "<D>  EXTENSION MEMORY IS 3C00H (15360) KB"},
    {15360, 30, "<D>  EXTENSION MEMORY IS 3C00H (15360) KB."},
    {512, 1, "<D>  EXTENSION MEMORY IS 0200H (512) KB."},
    {10240, 20, "<D>  EXTENSION MEMORY IS 2800H (10240) KB."},
    {10000, 0, "<D>  EXTENSION MEMORY IS 2710H (10000) KB"},
    {9999, 0, "<D>  EXTENSION MEMORY IS 270FH (9999) KB"},
    {1000, 0, "<D>  EXTENSION MEMORY IS 03E8H (1000) KB"},
    {100, 0, "<D>  EXTENSION MEMORY IS 0064H (100) KB"},
    {10, 0, "<D>  EXTENSION MEMORY IS 000AH (10) KB"},
    {9, 0, "<D>  EXTENSION MEMORY IS 0009H (9) KB"},
    {1, 0, "<D>  EXTENSION MEMORY IS 0001H (1) KB"},
};

// One line per case on consecutive rows, longer numbers before shorter ones,
// so that digits left over in the buffer would show.
void printExtendedLines() {
    for (const LineCase& c : kExtendedLines) {
        setup.settings.extendedMemoryKb = c.kb;
        setup.settings.extendedMemoryChoice = c.choice;
        printExtendedMemoryLine();
    }
}

TEST(ExtendedMemoryLine, ShowsTheListFormOrTheComputedForm) {
    ScriptedAt at;
    startWith(3, 0, 0);
    at.runEditor(printExtendedLines);
    // Each print ends its own row, so case i stands in row 2 + i. The fifteen cases end in row 16
    // and leave the screen unscrolled.
    for (std::size_t i = 0; i < std::size(kExtendedLines); ++i) {
        EXPECT_EQ(at.row(2 + static_cast<int>(i)), kExtendedLines[i].line) << "case " << i;
    }
    EXPECT_FALSE(at.scrolled());
}

void formatDecimalValues() {
    // Long values come before short ones, so that 0 and 7 would show digits left from the value
    // before. 40960 has zero digits inside, which must not be confused with the zero bytes that
    // end the text.
    static const uint16_t values[] = {65535, 0, 40960, 7};
    for (uint16_t value : values) {
        formatDecimal(value);
        // Prints the whole buffer and not just the text, with zero bytes made visible as dots. Six
        // characters are expected: five digits and one zero byte for 65535, one digit and five
        // zero bytes for 7.
        for (char c : setup.digitBuffer) printChar(c == 0 ? '.' : static_cast<uint8_t>(c));
        newLine();
    }
}

TEST(FormatDecimal, LeavesExactlyTheDigitsOfTheValueAndZerosBehind) {
    ScriptedAt at;
    at.runEditor(formatDecimalValues);
    EXPECT_EQ(rows(at, 2, 5), (std::vector<std::string>{"65535.", "0.....", "40960.", "7....."}));
}

// The b is echoed but not confirmed, so the heading keeps 3072 KB in the computed form, without a
// period, although position 6 of the list has the same size.
TEST(ExtendedMemoryEditor, ShowsItsLineAndTheWholeList) {
    ScriptedAt at;
    startWith(3, 3072, 0);
    at.type("b");
    EXPECT_EQ(at.runEditor(editExtendedMemory).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screenText(),
              std::string(kBanner) +
                  "\n"
                  "\n"
                  "<D>  EXTENSION MEMORY IS 0C00H (3072) KB\n"
                  "\n"
                  " 0 = NO EXTENSION MEMORY EXIST\n"
                  " 1 = 0200H ( 512)K     B = 1600H (5632)K     L = 2A00H (10752)K\n"
                  " 2 = 0400H (1024)K     C = 1800H (6144)K     M = 2C00H (11264)K\n"
                  " 3 = 0600H (1536)K     D = 1A00H (6656)K     N = 2E00H (11776)K\n"
                  " 4 = 0800H (2048)K     E = 1C00H (7168)K     O = 3000H (12288)K\n"
                  " 5 = 0A00H (2560)K     F = 1E00H (7680)K     P = 3200H (12800)K\n"
                  " 6 = 0C00H (3072)K     G = 2000H (8192)K     Q = 3400H (13312)K\n"
                  " 7 = 0E00H (3584)K     H = 2200H (8704)K     R = 3600H (13824)K\n"
                  " 8 = 1000H (4096)K     I = 2400H (9216)K     S = 3800H (14336)K\n"
                  " 9 = 1200H (4608)K     J = 2600H (9728)K     T = 3A00H (14848)K\n"
                  " A = 1400H (5120)K     K = 2800H(10240)K     U = 3C00H (15360)K\n"
                  " IF NONE OF THE ABOVE PRESS \"Esc\"\n"
                  "\n"
                  " EXTENSION MEMORY SIZE = b");
    EXPECT_FALSE(at.scrolled());
}

struct ListCase {
    const char* keys;
    uint16_t kb;       // stored size (start: 3072 KB, computed form)
    uint8_t choice;    // stored list position
    const char* echo;  // behind the list prompt on row 17
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class ExtendedMemoryList : public testing::TestWithParam<ListCase> {};

// Enter is added to the keys here, so a case whose keys are ignored returns with the start values
// 3072 and 0 and shows an empty echo. Row 18 must stay blank, because a decimal prompt there would
// mean that Esc had been taken.
TEST_P(ExtendedMemoryList, TakesDigitsAndLettersAToU) {
    const ListCase& c = GetParam();
    ScriptedAt at;
    startWith(3, 3072, 0);
    at.type(std::string(c.keys) + "{Enter}");
    EXPECT_EQ(at.runEditor(editExtendedMemory).end, at::RunEnd::Returned);
    EXPECT_EQ(setup.settings.extendedMemoryKb, c.kb);
    EXPECT_EQ(setup.settings.extendedMemoryChoice, c.choice);
    EXPECT_EQ(at.row(17), std::string(" EXTENSION MEMORY SIZE =") + c.echo);
    EXPECT_EQ(at.row(18), "") << "no decimal entry";
}

// Letters continue after 9: A is position 10, so 10 * 512 gives 5120 KB, and U is 30. Either case
// is accepted and echoed in lower case. The characters next to the valid ranges, '/', ':', '@',
// '`' and V, are ignored. One key fills the entry: in "3u" the u is dropped and in "3{Esc}" the
// Esc, until Backspace empties it again.
INSTANTIATE_TEST_SUITE_P(
    Keys, ExtendedMemoryList,
    testing::Values(ListCase{"", 3072, 0, ""}, ListCase{"0", 0, 0, " 0"},
                    ListCase{"1", 512, 1, " 1"}, ListCase{"9", 4608, 9, " 9"},
                    ListCase{"A", 5120, 10, " a"}, ListCase{"a", 5120, 10, " a"},
                    ListCase{"B", 5632, 11, " b"}, ListCase{"k", 10240, 20, " k"},
                    ListCase{"T", 14848, 29, " t"}, ListCase{"U", 15360, 30, " u"},
                    ListCase{"u", 15360, 30, " u"}, ListCase{"V", 3072, 0, ""},
                    ListCase{"v", 3072, 0, ""}, ListCase{"W", 3072, 0, ""},
                    ListCase{":", 3072, 0, ""}, ListCase{"/", 3072, 0, ""},
                    ListCase{"@", 3072, 0, ""}, ListCase{"`", 3072, 0, ""},
                    ListCase{"{Ctrl-C}{F1}{Alt-B}", 3072, 0, ""}, ListCase{"3u", 1536, 3, " 3"},
                    ListCase{"3{Esc}", 1536, 3, " 3"}, ListCase{"3{Bksp}", 3072, 0, ""},
                    ListCase{"{Bksp}{Bksp}c{Bksp}d", 6656, 13, " d"}),
    testing_at::NamedByKeys<&ListCase::keys>());

// Both halves run on the same machine without startWith in between, so the second starts from the
// 15360 KB stored by the first. Row 2 is the first row that each run prints to.
TEST(ExtendedMemoryEditor, ListChoiceShowsTheListFormAndZeroDoesNotExist) {
    ScriptedAt at;
    startWith(3, 3072, 0);
    at.type("u{Enter}");
    at.runEditor(editExtendedMemory);
    at.runEditor(printExtendedMemoryLine);
    EXPECT_EQ(at.row(2), "<D>  EXTENSION MEMORY IS 3C00H (15360) KB.");

    at.type("0{Enter}");
    at.runEditor(editExtendedMemory);
    at.runEditor(printExtendedMemoryLine);
    EXPECT_EQ(at.row(2), "<D>  EXTENSION MEMORY DOES NOT EXIST.");
}

struct DecimalCase {
    const char* keys;  // after Esc at the list prompt
    at::RunEnd end;
    uint16_t kb;  // start: 3072 KB chosen from the list at position 6
    uint8_t choice;
    const char* shown;  // behind the decimal prompt on row 18
};

void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class DecimalExtendedMemory : public testing::TestWithParam<DecimalCase> {};

// Starts from position 6 and not 0, so that the test can tell whether the entry switched the line
// to the computed form. Row 17 must show no echo, as Esc leaves the list prompt empty.
TEST_P(DecimalExtendedMemory, TakesUpToFiveDigitsWithinSixteenBits) {
    const DecimalCase& c = GetParam();
    ScriptedAt at;
    startWith(3, 3072, 6);
    at.type(std::string("{Esc}") + c.keys);
    EXPECT_EQ(at.runEditor(editExtendedMemory).end, c.end);
    EXPECT_EQ(setup.settings.extendedMemoryKb, c.kb);
    EXPECT_EQ(setup.settings.extendedMemoryChoice, c.choice);
    EXPECT_EQ(at.row(17), " EXTENSION MEMORY SIZE =");
    EXPECT_EQ(at.row(18),
              std::string(" DECIMAL EXTENSION MEMORY SIZE [ 0 - 65535 (KB) ] =") + c.shown);
    EXPECT_FALSE(at.scrolled());
}

constexpr at::RunEnd kReturned = at::RunEnd::Returned;
constexpr at::RunEnd kWaiting = at::RunEnd::KeysRanOut;

// The switch to position 0 comes with the key and not with an accepted Enter: after "65536{Enter}"
// the editor still waits and the size is still 3072, but the position is already 0. A sixth digit
// is dropped, so "123456" stores 12345. In the last case five Backspaces erase 70000 and the sixth
// finds nothing; Enter then keeps the 3072 KB.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecimalExtendedMemory,
    testing::Values(DecimalCase{"00512{Enter}", kReturned, 512, 0, " 00512"},
                    DecimalCase{"3000{Enter}", kReturned, 3000, 0, " 3000"},
                    DecimalCase{"0{Enter}", kReturned, 0, 0, " 0"},
                    DecimalCase{"00000{Enter}", kReturned, 0, 0, " 00000"},
                    DecimalCase{"65535{Enter}", kReturned, 65535, 0, " 65535"},
                    DecimalCase{"123456{Enter}", kReturned, 12345, 0, " 12345"},
                    DecimalCase{"12{Bksp}9{Enter}", kReturned, 19, 0, " 19"},
                    // Nothing typed: the size and its form stay.
                    DecimalCase{"{Enter}", kReturned, 3072, 6, ""},
                    DecimalCase{"{Ctrl-C}{Enter}", kReturned, 3072, 6, ""},
                    // Anything else typed turns the line to the computed form.
                    DecimalCase{"x{Enter}", kReturned, 3072, 0, ""},
                    DecimalCase{"{Esc}{Enter}", kReturned, 3072, 0, ""},
                    DecimalCase{"{Bksp}{Enter}", kReturned, 3072, 0, ""},
                    DecimalCase{"5{Bksp}{Enter}", kReturned, 3072, 0, ""},
                    DecimalCase{"{Bksp}7{Enter}", kReturned, 7, 0, " 7"},
                    // Above 65535 Enter is refused until Backspace brings it in range.
                    DecimalCase{"65536{Enter}", kWaiting, 3072, 0, " 65536"},
                    DecimalCase{"99999{Enter}{Enter}", kWaiting, 3072, 0, " 99999"},
                    DecimalCase{"65536{Enter}{Bksp}{Enter}", kReturned, 6553, 0, " 6553"},
                    DecimalCase{"70000{Enter}{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}{Enter}",
                                kReturned, 3072, 0, ""}),
    testing_at::NamedByKeys<&DecimalCase::keys>());

// 512 KB is also position 1 of the list, which would give a period at the end. Entered as a
// decimal number it keeps position 0, so the line ends without one. The leading zeros of the entry
// do not reach the line.
TEST(DecimalExtendedMemory, TheEnteredSizeShowsInTheComputedForm) {
    ScriptedAt at;
    startWith(3, 3072, 6);
    at.type("{Esc}00512{Enter}");
    at.runEditor(editExtendedMemory);
    at.runEditor(printExtendedMemoryLine);
    EXPECT_EQ(at.row(2), "<D>  EXTENSION MEMORY IS 0200H (512) KB");
}

// Esc is ignored while a list key is entered, so erasing the 7 has to open the way to the decimal
// entry again.
TEST(DecimalExtendedMemory, EscWorksAgainAfterBackspaceErasedTheKey) {
    ScriptedAt at;
    startWith(3, 3072, 0);
    at.type("7{Bksp}{Esc}42{Enter}");
    EXPECT_EQ(at.runEditor(editExtendedMemory).end, at::RunEnd::Returned);
    EXPECT_EQ(setup.settings.extendedMemoryKb, 42);
    EXPECT_EQ(at.row(17), " EXTENSION MEMORY SIZE =");
    EXPECT_EQ(at.row(18), " DECIMAL EXTENSION MEMORY SIZE [ 0 - 65535 (KB) ] = 42");
    EXPECT_EQ(setup.promptCursor.row, 18);
    // The decimal prompt has 51 characters and one blank after it, so its first digit belongs in
    // column 52. promptCursor keeps that place and does not move along with the typed 42.
    EXPECT_EQ(setup.promptCursor.column, 52);
}

}  // namespace
