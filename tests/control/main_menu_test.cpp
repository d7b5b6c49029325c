// The main menu on the three board variants: the drawn list, the prompts and
// their keys, ALL OF THE ABOVE, the live clock, Z and the commit.
#include <gtest/gtest.h>

#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using testing_at::ScriptedAt;
using Rows = std::vector<std::string>;

const std::string kBanner286 =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)";
const std::string kBanner386 =
    "SETUP FOR 80386 SERIES      Ver. 4.30    (Not support under Award BIOS)";
const std::string kItemPrompt = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC :";
const std::string kConfirmPrompt =
    "PRESS 'ENTER' TO RESET THE SYSTEM OR 'ESC' TO CONFIRM ABOVE LIST :";

// Items A to I of the test CMOS (see validCmos).
const Rows kStandardRows = {
    "<A>  CURRENT DATE IS 06-15-1990",
    "<B>  CURRENT TIME IS 12:00:00",
    "<C>  BASE MEMORY IS 0280H (640) KB.",
    "<D>  EXTENSION MEMORY IS 0C00H (3072) KB",
    "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 80 COLUMN MODE.",
    "<F>  FLOPPY DISK DRIVE A IS 1.2MB  5.25 INCH DISK",
    "<G>  FLOPPY DISK DRIVE B IS 1.4MB  3.5  INCH DISK",
    "<H>  HARD DISK DRIVE C IS NOT INSTALLED.",
    "<I>  HARD DISK DRIVE D IS NOT INSTALLED.",
};

Rows screenOf(const std::string& banner, const Rows& later, int promptRow) {
    Rows rows = {banner, "", ""};
    rows.insert(rows.end(), kStandardRows.begin(), kStandardRows.end());
    rows.insert(rows.end(), later.begin(), later.end());
    rows.push_back("");
    rows.push_back("<Z>  EXIT");
    while (static_cast<int>(rows.size()) < promptRow) rows.push_back("");
    rows.push_back(kItemPrompt);
    while (rows.size() < 25) rows.push_back("");
    return rows;
}

const Rows kBasicScreen = screenOf(kBanner286, {"<J>  ALL OF THE ABOVE"}, 16);
const Rows kExtended286Screen =
    screenOf(kBanner286,
             {"<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB",
              "<K>  DRAM TYPE OF BANK 2/3 IS DISABLED", "<L>  BIOS  SHADOW RAM IS DISABLED",
              "<M>  VIDEO SHADOW RAM IS DISABLED",
              "<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS DISABLED",
              "<O>  1 WAIT STATE ( NON-PAGE/MODE )", "<P>  ALL OF THE ABOVE"},
             21);
const Rows kExtended386Screen =
    screenOf(kBanner386,
             {"<J>  BIOS  SHADOW RAM IS DISABLED", "<K>  VIDEO SHADOW RAM IS DISABLED",
              "<L>  DRAM TYPE OF BANK 0/1 IS 256 KB", "<M>  DRAM TYPE OF BANK 2/3 IS NOT EXIST",
              "<N>  ALL OF THE ABOVE"},
             21);

enum class Variant { Basic, Extended286, Extended386 };

struct Board {
    at::BoardConfig config;
    std::vector<uint8_t> cmos;
};

Board boardOf(Variant v) {
    Board b;
    b.config.cpu = v == Variant::Extended386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    b.config.chipsetExtended = v != Variant::Basic;
    b.cmos = testing_at::validCmos(b.config.cpu);
    return b;
}

const Rows& screenOf(Variant v) {
    switch (v) {
        case Variant::Basic: return kBasicScreen;
        case Variant::Extended286: return kExtended286Screen;
        default: return kExtended386Screen;
    }
}

int promptRowOf(Variant v) { return v == Variant::Basic ? 16 : 21; }
int confirmRowOf(Variant v) { return v == Variant::Basic ? 18 : 23; }

class MainMenu : public testing::TestWithParam<Variant> {};

TEST_P(MainMenu, DrawsTheVariantRowByRow) {
    Board b = boardOf(GetParam());
    ScriptedAt at(b.config, b.cmos);
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screen(), screenOf(GetParam()));
    // The prompt's trailing blank shows in where the cursor stands behind it.
    EXPECT_EQ(setup.promptCursor.row, promptRowOf(GetParam()));
    EXPECT_EQ(setup.promptCursor.column, 50);
    EXPECT_TRUE(at.machine.video.cursorHidden());
    EXPECT_FALSE(at.scrolled());
}

TEST_P(MainMenu, IgnoresKeysWithoutMeaningAtTheItemPrompt) {
    const char* ignored[] = {"Y", "y", "5", "0", "!", ":", "{Esc}", "{Ctrl-C}", "{Bksp}", "{Tab}",
                             "{F7}", "{F8}", "{F9}", "{F10}", "{Up}", "{Alt-A}", "{Alt-C}", " "};
    const char* pastLast = GetParam() == Variant::Basic         ? "K"
                           : GetParam() == Variant::Extended286 ? "Q"
                                                                : "O";
    Board b = boardOf(GetParam());
    for (const char* key : ignored) {
        ScriptedAt at(b.config, b.cmos);
        at.type(key);
        at.type(pastLast);
        EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut) << key;
        EXPECT_EQ(at.screen(), screenOf(GetParam())) << key;
    }
}

TEST_P(MainMenu, ConfirmationTakesOnlyEnterAndEsc) {
    Board b = boardOf(GetParam());
    ScriptedAt at(b.config, b.cmos);
    at.type("{Enter}AZz1{Bksp}{Ctrl-C}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    Rows expected = screenOf(GetParam());
    expected[confirmRowOf(GetParam())] = kConfirmPrompt;
    EXPECT_EQ(at.screen(), expected);
    EXPECT_EQ(setup.promptCursor.row, confirmRowOf(GetParam()));
    EXPECT_EQ(setup.promptCursor.column, 67);
    EXPECT_TRUE(at.machine.video.cursorHidden());
}

TEST_P(MainMenu, EscAtTheConfirmationGoesBackToTheItemPrompt) {
    Board b = boardOf(GetParam());
    ScriptedAt at(b.config, b.cmos);
    at.type("{Enter}{Esc}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screen(), screenOf(GetParam()));
    EXPECT_EQ(setup.promptCursor.row, promptRowOf(GetParam()));

    ScriptedAt again(b.config, b.cmos);
    again.type("{Enter}{Esc}{Enter}{Enter}");
    EXPECT_EQ(again.runProgram().end, at::RunEnd::Restarted);
}

TEST_P(MainMenu, ZLeavesToDosWithoutWritingAndWithTheCursorShown) {
    Board b = boardOf(GetParam());
    for (const char* z : {"Z", "z"}) {
        ScriptedAt at(b.config, b.cmos);
        at.machine.video.setCursorShape(0x0D0E);
        std::vector<uint8_t> before = at.cmosBytes();
        at.type(z);
        at::RunResult result = at.runProgram();
        EXPECT_EQ(result.end, at::RunEnd::Terminated);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(at.cmosBytes(), before);
        EXPECT_FALSE(at.machine.rtc.dirty);
        EXPECT_EQ(at.machine.video.cursorShape(), 0x0D0E);
        EXPECT_EQ(at.machine.video.cursorRow(0), promptRowOf(GetParam()));
        EXPECT_EQ(at.machine.video.cursorColumn(0), 50);
        EXPECT_EQ(at.screen(), screenOf(GetParam()));
    }
}

TEST_P(MainMenu, TheClockRunsAtBothPrompts) {
    Board b = boardOf(GetParam());
    ScriptedAt at(b.config, b.cmos);
    at.type("{Wait 5}");
    at.runProgram();
    EXPECT_EQ(at.row(4), "<B>  CURRENT TIME IS 12:00:05");

    ScriptedAt confirm(b.config, b.cmos);
    confirm.type("{Wait 2}{Enter}{Wait 43200}");
    confirm.runProgram();
    EXPECT_EQ(confirm.row(3), "<A>  CURRENT DATE IS 06-16-1990");
    EXPECT_EQ(confirm.row(4), "<B>  CURRENT TIME IS 00:00:02");
    EXPECT_EQ(confirm.row(confirmRowOf(GetParam())), kConfirmPrompt);
}

// The editor line each step of ALL OF THE ABOVE shows on row 2, Enter after Enter.
Rows allItemsSequence(Variant v) {
    Rows rows = {"<A>  CURRENT DATE IS 06-15-1990", "<B>  CURRENT TIME IS 12:00:00",
                 kStandardRows[2], kStandardRows[3], kStandardRows[4], kStandardRows[5],
                 kStandardRows[6], kStandardRows[7], kStandardRows[8]};
    if (v == Variant::Extended286) {
        const Rows later = {"<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB",
                            "<K>  DRAM TYPE OF BANK 2/3 IS DISABLED",
                            "<L>  BIOS  SHADOW RAM IS DISABLED", "<M>  VIDEO SHADOW RAM IS DISABLED",
                            "<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS DISABLED",
                            "<O>  1 WAIT STATE ( NON-PAGE/MODE )"};
        rows.insert(rows.end(), later.begin(), later.end());
    } else if (v == Variant::Extended386) {
        const Rows later = {"<J>  BIOS  SHADOW RAM IS DISABLED", "<K>  VIDEO SHADOW RAM IS DISABLED",
                            "<L>  DRAM TYPE OF BANK 0/1 IS 256 KB",
                            "<M>  DRAM TYPE OF BANK 2/3 IS NOT EXIST"};
        rows.insert(rows.end(), later.begin(), later.end());
    }
    return rows;
}

TEST_P(MainMenu, AllOfTheAboveRunsTheVariantsEditorsInOrder) {
    Board b = boardOf(GetParam());
    const char* allLetter = GetParam() == Variant::Basic         ? "J"
                            : GetParam() == Variant::Extended286 ? "p"
                                                                 : "N";
    Rows sequence = allItemsSequence(GetParam());
    for (size_t enters = 0; enters <= sequence.size(); ++enters) {
        ScriptedAt at(b.config, b.cmos);
        at.type(allLetter);
        for (size_t i = 0; i < enters; ++i) at.type("{Enter}");
        EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
        if (enters < sequence.size()) {
            EXPECT_EQ(at.row(2), sequence[enters]) << enters << " Enter";
        } else {
            EXPECT_EQ(at.screen(), screenOf(GetParam())) << "menu drawn again";
        }
    }
}

TEST_P(MainMenu, ALetterEchoesPausesAndRunsItsEditorWithTheCursorShown) {
    Board b = boardOf(GetParam());
    for (const char* letter : {"E", "e"}) {
        ScriptedAt at(b.config, b.cmos);
        at.type(letter);
        int64_t before = at.time.nowMicros();
        at.runProgram();
        EXPECT_GE(at.time.nowMicros() - before, 90000) << "the short pause";
        EXPECT_EQ(at.row(0), screenOf(GetParam())[0]);
        EXPECT_EQ(at.row(2), kStandardRows[4]);
        EXPECT_EQ(at.row(4), " 0 = DISPLAY CARD WITH FIRMWARE(EGA,PGA,...)");
        EXPECT_FALSE(at.machine.video.cursorHidden());
        bool echoed = false;
        for (const at::TraceEvent& e : at.machine.trace.events)
            if (e.kind == at::TraceKind::Service && e.service == 0x2102 && e.value == 'E') echoed = true;
        EXPECT_TRUE(echoed);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MainMenu,
                         testing::Values(Variant::Basic, Variant::Extended286,
                                         Variant::Extended386));

TEST(MainMenuCommit, ATypicalChangeEnablesTheBiosShadowRam) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    cmos[0x4E] = 0xA0;  // bank 0/1 "256 KB / 256 KB": exactly 1 MB on board
    testing_at::fixChipsetChecksum(cmos, at::CpuModel::I80286);
    ScriptedAt at(at::BoardConfig{}, cmos);
    at.type("L1{Enter}");
    at.runProgram();
    EXPECT_EQ(at.row(14), "<L>  BIOS  SHADOW RAM IS ENABLED");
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
        Board b = boardOf(v);
        ScriptedAt at(b.config, b.cmos);
        at.type("{Enter}{Enter}");
        EXPECT_EQ(at.runProgram().end, at::RunEnd::Restarted);
        EXPECT_EQ(at.cmos(0x0E), 0x00);
    }
}

}  // namespace
