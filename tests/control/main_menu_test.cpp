// The main menu on the three board variants: the drawn list, the prompts and
// their keys, ALL OF THE ABOVE, the live clock, Z and the commit.
#include <gtest/gtest.h>

#include "platform/setup_settings.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using testing_at::confirmPromptRow;
using testing_at::itemPromptRow;
using testing_at::kConfirmPrompt;
using testing_at::menuScreen;
using testing_at::ScriptedAt;
using Rows = std::vector<std::string>;
using Variant = testing_at::MenuVariant;

const Rows& kStandardRows = testing_at::standardRows();

struct Board {
    at::BoardConfig config;
    std::vector<uint8_t> cmos;
};

Board boardFor(Variant v) {
    return {testing_at::boardOf(v), testing_at::cmosOf(v)};
}

// Holds no state of its own; a test builds a fresh machine from boardFor(GetParam()) whenever it
// needs one.
class MainMenu : public testing::TestWithParam<Variant> {};

TEST_P(MainMenu, DrawsTheVariantRowByRow) {
    Board b = boardFor(GetParam());
    ScriptedAt at(b.config, b.cmos);
    // With no keys typed the program draws the menu, asks for a key and the run ends there, so
    // KeysRanOut is the normal end for looking at a screen.
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screen(), menuScreen(GetParam()));
    // The prompt's trailing blank shows in where the cursor stands behind it.
    EXPECT_EQ(setup.promptCursor.row, itemPromptRow(GetParam()));
    EXPECT_EQ(setup.promptCursor.column, testing_at::kItemPromptCursorColumn);
    EXPECT_TRUE(at.machine.video.cursorHidden());
    EXPECT_FALSE(at.scrolled());
}

TEST_P(MainMenu, IgnoresKeysWithoutMeaningAtTheItemPrompt) {
    const char* ignored[] = {"Y", "y", "5", "0", "!", ":", "{Esc}", "{Ctrl-C}", "{Bksp}", "{Tab}",
                             "{F7}", "{F8}", "{F9}", "{F10}", "{Up}", "{Alt-A}", "{Alt-C}", " "};
    // The first letter after the variant's last item: ALL OF THE ABOVE is J, P or N, so K, Q or O
    // has no meaning. It is typed after each ignored key, and the unchanged screen shows that
    // neither was echoed.
    const char* pastLast = GetParam() == Variant::Basic         ? "K"
                           : GetParam() == Variant::Extended286 ? "Q"
                                                                : "O";
    Board b = boardFor(GetParam());
    for (const char* key : ignored) {
        ScriptedAt at(b.config, b.cmos);
        at.type(key);
        at.type(pastLast);
        EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut) << key;
        EXPECT_EQ(at.screen(), menuScreen(GetParam())) << key;
    }
}

TEST_P(MainMenu, ConfirmationTakesOnlyEnterAndEsc) {
    Board b = boardFor(GetParam());
    ScriptedAt at(b.config, b.cmos);
    // A and Z mean something at the item prompt, so this shows that the confirmation reads its own
    // set of keys: had Z been accepted, the run would end as Terminated.
    at.type("{Enter}AZz1{Bksp}{Ctrl-C}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    Rows expected = menuScreen(GetParam());
    expected[confirmPromptRow(GetParam())] = kConfirmPrompt;
    EXPECT_EQ(at.screen(), expected);
    EXPECT_EQ(setup.promptCursor.row, confirmPromptRow(GetParam()));
    EXPECT_EQ(setup.promptCursor.column, 67);
    EXPECT_TRUE(at.machine.video.cursorHidden());
}

TEST_P(MainMenu, EscAtTheConfirmationGoesBackToTheItemPrompt) {
    Board b = boardFor(GetParam());
    ScriptedAt at(b.config, b.cmos);
    at.type("{Enter}{Esc}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    // Comparing with the plain menu also proves that Esc wipes the confirmation row.
    EXPECT_EQ(at.screen(), menuScreen(GetParam()));
    EXPECT_EQ(setup.promptCursor.row, itemPromptRow(GetParam()));

    ScriptedAt again(b.config, b.cmos);
    again.type("{Enter}{Esc}{Enter}{Enter}");
    EXPECT_EQ(again.runProgram().end, at::RunEnd::Restarted);
}

TEST_P(MainMenu, ZLeavesToDosWithoutWritingAndWithTheCursorShown) {
    Board b = boardFor(GetParam());
    for (const char* z : {"Z", "z"}) {
        ScriptedAt at(b.config, b.cmos);
        // A shape set before the start; it must be back at the exit, although the menu hides the
        // cursor while it waits.
        at.machine.video.setCursorShape(0x0D0E);
        std::vector<uint8_t> before = at.cmosBytes();
        at.type(z);
        at::RunResult result = at.runProgram();
        EXPECT_EQ(result.end, at::RunEnd::Terminated);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(at.cmosBytes(), before);
        EXPECT_FALSE(at.machine.rtc.dirty);
        EXPECT_EQ(at.machine.video.cursorShape(), 0x0D0E);
        EXPECT_EQ(at.machine.video.cursorRow(0), itemPromptRow(GetParam()));
        EXPECT_EQ(at.machine.video.cursorColumn(0), testing_at::kItemPromptCursorColumn);
        EXPECT_EQ(at.screen(), menuScreen(GetParam()));
    }
}

TEST_P(MainMenu, TheClockRunsAtBothPrompts) {
    Board b = boardFor(GetParam());
    ScriptedAt at(b.config, b.cmos);
    at.type("{Wait 5}");
    at.runProgram();
    EXPECT_EQ(at.row(4), "<B>  CURRENT TIME IS 12:00:05");

    ScriptedAt confirm(b.config, b.cmos);
    // 43200 seconds are twelve hours: from 12:00:02 the clock passes midnight to 00:00:02, so the
    // date row has to move to the 16th as well, all while the confirmation stays on screen.
    confirm.type("{Wait 2}{Enter}{Wait 43200}");
    confirm.runProgram();
    EXPECT_EQ(confirm.row(3), "<A>  CURRENT DATE IS 06-16-1990");
    EXPECT_EQ(confirm.row(4), "<B>  CURRENT TIME IS 00:00:02");
    EXPECT_EQ(confirm.row(confirmPromptRow(GetParam())), kConfirmPrompt);
}

// The editor line each step of ALL OF THE ABOVE shows on row 2, Enter after
// Enter: the item lines without ALL OF THE ABOVE itself.
Rows allItemsSequence(Variant v) {
    Rows rows = kStandardRows;
    const Rows& later = testing_at::laterRows(v);
    // The last row is ALL OF THE ABOVE itself and is dropped with end() - 1, so it must stay last
    // in laterRows(), and that list must not be empty.
    rows.insert(rows.end(), later.begin(), later.end() - 1);
    return rows;
}

TEST_P(MainMenu, AllOfTheAboveRunsTheVariantsEditorsInOrder) {
    Board b = boardFor(GetParam());
    const char* allLetter = GetParam() == Variant::Basic         ? "J"
                            : GetParam() == Variant::Extended286 ? "p"
                                                                 : "N";
    Rows sequence = allItemsSequence(GetParam());
    // Each count of Enters replays the sequence on a fresh machine and stops there, since the
    // screen is only looked at when the keys run out. After n Enters row 2 shows editor n, counted
    // from 0; one Enter for every editor leads back to the menu.
    for (size_t enters = 0; enters <= sequence.size(); ++enters) {
        ScriptedAt at(b.config, b.cmos);
        at.type(allLetter);
        for (size_t i = 0; i < enters; ++i) at.type("{Enter}");
        EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
        if (enters < sequence.size()) {
            EXPECT_EQ(at.row(2), sequence[enters]) << enters << " Enter";
        } else {
            EXPECT_EQ(at.screen(), menuScreen(GetParam())) << "menu drawn again";
        }
    }
}

TEST_P(MainMenu, ALetterEchoesPausesAndRunsItsEditorWithTheCursorShown) {
    Board b = boardFor(GetParam());
    for (const char* letter : {"E", "e"}) {
        ScriptedAt at(b.config, b.cmos);
        at.type(letter);
        // Time is the machine's own, so the pause of at least 90 ms is measured on the simulated
        // clock.
        int64_t before = at.time.nowMicros();
        at.runProgram();
        EXPECT_GE(at.time.nowMicros() - before, 90000) << "the short pause";
        EXPECT_EQ(at.row(0), menuScreen(GetParam())[0]);
        EXPECT_EQ(at.row(2), kStandardRows[4]);
        EXPECT_EQ(at.row(4), " 0 = DISPLAY CARD WITH FIRMWARE(EGA,PGA,...)");
        EXPECT_FALSE(at.machine.video.cursorHidden());
        // The editor has replaced the menu by the end of the run, so the echo is looked for in the
        // trace: service 2102h is INT 21h with AH = 02h, character output. The value is an
        // upper-case E for a typed e too.
        bool echoed = false;
        for (const at::TraceEvent& e : at.machine.trace.events)
            if (e.kind == at::TraceKind::Service && e.service == 0x2102 && e.value == 'E') echoed = true;
        EXPECT_TRUE(echoed);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MainMenu,
                         testing::Values(Variant::Basic, Variant::Extended286,
                                         Variant::Extended386),
                         [](const testing::TestParamInfo<Variant>& info) -> std::string {
                             switch (info.param) {
                                 case Variant::Basic:
                                     return "Basic";
                                 case Variant::Extended286:
                                     return "Extended286";
                                 case Variant::Extended386:
                                     return "Extended386";
                             }
                             // Reached only for a value outside the enumerators named above;
                             // without it the function could end without returning a string.
                             return "Unknown";
                         });

TEST(MainMenuCommit, ATypicalChangeEnablesTheBiosShadowRam) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    cmos[0x4E] = 0xA0;  // bank 0/1 "256 KB / 256 KB": exactly 1 MB on board
    // The changed 4Eh lies inside the summed range 41h to 53h, so the sum has to be redone or the
    // machine would start with a wrong chipset checksum.
    testing_at::fixChipsetChecksum(cmos, at::CpuModel::I80286);
    ScriptedAt at(at::BoardConfig{}, cmos);
    at.type("L1{Enter}");
    at.runProgram();
    EXPECT_EQ(at.row(14), "<L>  BIOS  SHADOW RAM IS ENABLED");
    // A second machine repeats the change, since the first ended at the menu; its extra Enters go
    // through the item prompt and the confirmation to the commit.
    ScriptedAt run(at::BoardConfig{}, cmos);
    run.type("L1{Enter}{Enter}{Enter}");
    EXPECT_EQ(run.runProgram().end, at::RunEnd::Restarted);
    EXPECT_EQ(run.cmos(0x40), 0x88);
    uint16_t sum = 0;
    for (int i = 0x41; i <= 0x53; ++i) sum = static_cast<uint16_t>(sum + run.cmos(i));
    EXPECT_EQ(run.cmos(0x7E), sum >> 8);
    EXPECT_EQ(run.cmos(0x7F), sum & 0xFF);
}

TEST(MainMenuCommit, SecondEnterCommitsOnEveryVariant) {
    for (Variant v : {Variant::Basic, Variant::Extended286, Variant::Extended386}) {
        Board b = boardFor(v);
        ScriptedAt at(b.config, b.cmos);
        // Nothing is edited here: the first Enter answers the item prompt, the second the
        // confirmation.
        at.type("{Enter}{Enter}");
        EXPECT_EQ(at.runProgram().end, at::RunEnd::Restarted);
        EXPECT_EQ(at.cmos(0x0E), 0x00);
    }
}

}  // namespace
