// The console primitives and the choice prompt against the virtual video BIOS.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/case_names.h"
#include "support/scripted_at.h"

namespace {

using testing_at::ScriptedAt;

// Runs console functions on a scripted machine and checks the screen, the cursor and the values
// they return. The functions given to run() return nothing, so results come out through globals:
// gChoice for the prompt, gCursor for positions and gKeys for keys read. A test therefore runs
// first and looks at the globals afterwards. The program's own global, setup, is shared in the
// same way, for the stored prompt position and the saved cursor shape.
uint8_t gChoice;

// Asks for a digit from 0 to 3 on row 4. The '$' ends the text and is not printed, so the digit
// goes to column 16.
void displayPrompt() {
    setCursor(4, 0);
    printText(" DISPLAY MODE = $");
    gChoice = runChoicePrompt(WaitPoint::DisplayEditor, 0, 3);
}

struct PromptCase {
    const char* keys;
    uint8_t choice;
    const char* row4;
};

class ChoicePrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(ChoicePrompt, FollowsItsStateTable) {
    const PromptCase& c = GetParam();
    ScriptedAt at;
    at.type(c.keys);
    // A value that no case expects, so that a choice left over from the case before cannot pass
    // for a new one.
    gChoice = 0xAA;
    at::RunResult result = at.run(displayPrompt);
    EXPECT_EQ(result.end, at::RunEnd::Returned);
    EXPECT_EQ(gChoice, c.choice);
    EXPECT_EQ(at.row(4), c.row4);
    EXPECT_FALSE(at.scrolled());
}

// The prompt holds one digit: in "12" the 2 is ignored, and another digit is taken only after
// Bksp. Digits above 3 are not shown or kept, and Bksp on an empty prompt must not eat into its
// text.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChoicePrompt,
    testing::Values(PromptCase{"{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"3{Enter}", 3, " DISPLAY MODE = 3"},
                    PromptCase{"0{Enter}", 0, " DISPLAY MODE = 0"},
                    PromptCase{"7{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"74{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"3{Bksp}{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"3{Bksp}2{Enter}", 2, " DISPLAY MODE = 2"},
                    PromptCase{"{Bksp}{Bksp}1{Enter}", 1, " DISPLAY MODE = 1"},
                    PromptCase{"3{Bksp}{Bksp}{Bksp}{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"12{Enter}", 1, " DISPLAY MODE = 1"},
                    PromptCase{"1a{Esc} {Enter}", 1, " DISPLAY MODE = 1"},
                    PromptCase{"{Ctrl-C}2{Ctrl-C}{Enter}", 2, " DISPLAY MODE = 2"},
                    // Alt+B, Alt+N and Alt+M have the scan codes of 0, 1 and 2: they
                    // must not count as digits.
                    PromptCase{"{Alt-B}{Alt-N}{Alt-M}{Enter}", kNothingChosen, " DISPLAY MODE ="},
                    PromptCase{"{Alt-N}2{Enter}", 2, " DISPLAY MODE = 2"}),
    testing_at::NamedByKeys<&PromptCase::keys>());

// The digit is shown at once, but without Enter the prompt does not return, and the run ends for
// want of keys.
TEST(ChoicePrompt, KeepsWaitingUntilEnter) {
    ScriptedAt at;
    at.type("2");
    EXPECT_EQ(at.run(displayPrompt).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(4), " DISPLAY MODE = 2");
}

TEST(ChoicePrompt, StoresTheCursorBehindThePrompt) {
    ScriptedAt at;
    at.type("{Enter}");
    at.run(displayPrompt);
    EXPECT_EQ(setup.promptCursor.row, 4);
    EXPECT_EQ(setup.promptCursor.column, 16);
}

void fillAndClearFromRow2() {
    for (uint8_t r = 0; r < kScreenRows; ++r) {
        setCursor(r, 0);
        printText("XXXXXXXXXX$");
    }
    // Parks the cursor inside the area to be cleared, away from its start, so that a cursor moved
    // by the clearing would be noticed.
    setCursor(7, 33);
    clearRows(2);
}

TEST(Console, ClearRowsBlanksFromItsRowAndLeavesTheCursor) {
    ScriptedAt at;
    at.run(fillAndClearFromRow2);
    EXPECT_EQ(at.row(0), "XXXXXXXXXX");
    EXPECT_EQ(at.row(1), "XXXXXXXXXX");
    for (int r = 2; r < 25; ++r) EXPECT_EQ(at.row(r), "") << "row " << r;
    EXPECT_EQ(at.machine.video.cursorRow(0), 7);
    EXPECT_EQ(at.machine.video.cursorColumn(0), 33);
    // The last cell of the screen: the clearing must reach it and set its attribute too.
    EXPECT_EQ(at.machine.video.cell(0, 24, 79).attribute, kBlankAttribute);
    EXPECT_FALSE(at.scrolled());
}

ScreenPosition gCursor;

void printTwoLinesAndHex() {
    clearScreen();
    printText("AB\r\nCD$");
    gCursor = getCursor();
    setCursor(5, 0);
    printHexByte(0xAF);
    // Only the low four bits count: 39h prints 9, which makes the row AF, 9, 07.
    printHexDigit(0x39);
    printHexByte(0x07);
    setCursor(6, 10);
    printText("12345$");
    // The digits fill columns 10 to 14; three blanks from column 11 wipe 2, 3 and 4.
    setCursor(6, 11);
    writeBlanks(3);
}

TEST(Console, PrintsTextsHexDigitsAndBlanks) {
    ScriptedAt at;
    at.run(printTwoLinesAndHex);
    EXPECT_EQ(at.row(0), "AB");
    EXPECT_EQ(at.row(1), "CD");
    EXPECT_EQ(gCursor.row, 1);
    EXPECT_EQ(gCursor.column, 2);
    EXPECT_EQ(at.row(5), "AF907");
    EXPECT_EQ(at.row(6), "          1   5");
    EXPECT_EQ(at.machine.video.cursorColumn(0), 11);  // writeBlanks leaves the cursor
}

void hideThenShow() {
    setup.savedCursorShape = 0x0B0C;
    hideCursor();
    // Taken during the run, because the cursor is visible again by its end; the row field merely
    // carries the yes or no.
    gCursor.row = at::Machine::current()->video.cursorHidden() ? 1 : 0;
    showCursor();
}

TEST(Console, HidesTheCursorAndShowsTheSavedShape) {
    ScriptedAt at;
    at.run(hideThenShow);
    EXPECT_EQ(gCursor.row, 1);
    EXPECT_EQ(at.machine.video.cursorShape(), 0x0B0C);
    EXPECT_FALSE(at.machine.video.cursorHidden());
}

uint8_t gKeys[4];

void readFourKeys() {
    for (uint8_t& k : gKeys) k = readKey();
}

// F7 arrives from DOS as 00h and then 41h. readKey must take both, or the 41h would turn up as a
// typed 'A' in the second place.
TEST(Console, ReadKeyTakesAKeyWithoutACharacterWhole) {
    ScriptedAt at;
    at.type("{F7}a{Ctrl-C}{Enter}");
    at.run(readFourKeys);
    EXPECT_EQ(gKeys[0], kKeyNone);
    EXPECT_EQ(gKeys[1], 'a');
    EXPECT_EQ(gKeys[2], kKeyCtrlC);
    EXPECT_EQ(gKeys[3], kKeyEnter);
}

}  // namespace
