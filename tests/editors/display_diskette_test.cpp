// Primary display and diskette drives: item lines E, F and G, their lists
// and prompts, alone and in the menu with settings loaded from CMOS.
#include "editors/display_diskette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/editor_checks.h"
#include "platform/setup_settings.h"
#include "support/case_names.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using editor_checks::rows;
using testing_at::ScriptedAt;

constexpr const char* kBanner = testing_at::kBanner286;

// The index is the display type code, so the order must stay 0 to 3.
const char* const kDisplayLines[] = {
    "<E>  PRIMARY DISPLAY IS ATTACHED TO EGA/PGA ADAPTER.",
    "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 40 COLUMN MODE.",
    "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 80 COLUMN MODE.",
    "<E>  PRIMARY DISPLAY IS ATTACHED TO MONOCHROME ADAPTER.",
};

// printDisplayLine() takes its code from the global settings, so each round stores one first. The
// four lines land on rows 2 to 5 because each call ends its line. The settings are left at code 3.
void printEveryDisplayLine() {
    for (uint8_t code = 0; code < 4; ++code) {
        setup.settings.displayType = code;
        printDisplayLine();
    }
}

TEST(DisplayLine, NamesEachOfTheFourCodes) {
    ScriptedAt at;
    at.runEditor(printEveryDisplayLine);
    EXPECT_EQ(rows(at, 2, 5),
              std::vector<std::string>(std::begin(kDisplayLines), std::end(kDisplayLines)));
}

TEST(DisplayEditor, ShowsItsLineTheListAndThePrompt) {
    ScriptedAt at;
    // setup is global and outlives a test, so the settings are reset before the one that matters
    // here is chosen.
    setup.settings = SetupSettings{};
    setup.settings.displayType = 2;
    // Typed but not confirmed: the prompt shows 3 while the line above still names mode 2.
    at.type("3");
    EXPECT_EQ(at.runEditor(editDisplay).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.screenText(),
              std::string(kBanner) +
                  "\n"
                  "\n"
                  "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 80 COLUMN MODE.\n"
                  "\n"
                  " 0 = DISPLAY CARD WITH FIRMWARE(EGA,PGA,...)\n"
                  " 1 = COLOR/GRAPHIC 40 COLUMN MODE\n"
                  " 2 = COLOR/GRAPHIC 80 COLUMN MODE\n"
                  " 3 = MONOCHROME\n"
                  "\n"
                  " DISPLAY MODE = 3");
    EXPECT_FALSE(at.scrolled());
}

// stored is the display type expected after the editor has returned, starting from 2.
struct KeysCase {
    const char* keys;
    uint8_t stored;
};

void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class DisplayKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(DisplayKeys, StoreOnlyAConfirmedCodeOfZeroToThree) {
    ScriptedAt at;
    setup.settings = SetupSettings{};
    setup.settings.displayType = 2;
    at.type(GetParam().keys);
    EXPECT_EQ(at.runEditor(editDisplay).end, at::RunEnd::Returned);
    EXPECT_EQ(setup.settings.displayType, GetParam().stored);
    // The tested field is set back to 2 in a copy, so comparing the whole struct reveals a change
    // to any other setting.
    SetupSettings others = setup.settings;
    others.displayType = 2;
    SetupSettings expected{};
    expected.displayType = 2;
    EXPECT_EQ(others, expected) << "another setting changed";
}

// 4 is outside the list and is not taken, so the Enter behind it meets an empty input and keeps
// the 2. An erased digit has the same effect, and after erasing, a new digit counts.
INSTANTIATE_TEST_SUITE_P(Keys, DisplayKeys,
                         testing::Values(KeysCase{"{Enter}", 2}, KeysCase{"4{Enter}", 2},
                                         KeysCase{"0{Enter}", 0}, KeysCase{"3{Enter}", 3},
                                         KeysCase{"1{Bksp}{Enter}", 2},
                                         KeysCase{"1{Bksp}3{Enter}", 3}),
                         testing_at::NamedByKeys<&KeysCase::keys>());

struct DisketteLineCase {
    uint8_t code;
    const char* text;
};

// 0 to 4 are the known types. 5 is the first code beyond them and 15 the largest that fits the
// four bits a drive has in CMOS.
const DisketteLineCase kDisketteLines[] = {
    {0, "NOT INSTALLED."},        {1, "360KB  5.25 INCH DISK"}, {2, "1.2MB  5.25 INCH DISK"},
    {3, "720KB  3.5  INCH DISK"}, {4, "1.4MB  3.5  INCH DISK"}, {5, "ILLEGAL TYPE."},
    {15, "ILLEGAL TYPE."},
};

void printEveryDisketteLine() {
    // Label and code are passed in, so unlike the display line this does not depend on the global
    // settings. Seven lines fill rows 2 to 8, and drive B follows on row 9.
    for (const DisketteLineCase& c : kDisketteLines) printDisketteLine(kDisketteALabel, c.code);
    printDisketteLine(kDisketteBLabel, 3);
}

TEST(DisketteLine, NamesEachTypeAndCallsTheRestIllegal) {
    ScriptedAt at;
    at.runEditor(printEveryDisketteLine);
    for (std::size_t i = 0; i < std::size(kDisketteLines); ++i) {
        EXPECT_EQ(at.row(2 + static_cast<int>(i)),
                  std::string("<F>  FLOPPY DISK DRIVE A IS ") + kDisketteLines[i].text);
    }
    EXPECT_EQ(at.row(9), "<G>  FLOPPY DISK DRIVE B IS 720KB  3.5  INCH DISK");
}

// The echo brings its own leading blank: screenText() drops the blank that ends an empty prompt,
// so nothing typed is "" and a typed 1 is " 1".
std::string disketteScreen(const std::string& line, const std::string& echo) {
    return std::string(kBanner) + "\n\n" + line +
           "\n"
           "\n"
           " 0 = NOT EXIST\n"
           " 1 = 360KB  5.25 INCH DISK\n"
           " 2 = 1.2MB  5.25 INCH DISK\n"
           " 3 = 720KB  3.5  INCH DISK\n"
           " 4 = 1.4MB  3.5  INCH DISK\n"
           "\n"
           " DISK TYPE =" +
           echo;
}

TEST(DisketteEditors, ShowTheirLineTheListAndThePrompt) {
    ScriptedAt a;
    setup.settings = SetupSettings{};
    setup.settings.floppyTypeA = 2;
    // Not a known type, and used by the second half of the test.
    setup.settings.floppyTypeB = 7;
    a.type("1");
    EXPECT_EQ(a.runEditor(editDisketteA).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(a.screenText(),
              disketteScreen("<F>  FLOPPY DISK DRIVE A IS 1.2MB  5.25 INCH DISK", " 1"));
    EXPECT_FALSE(a.scrolled());

    // A new machine leaves the global settings alone: drive B still has the 7 stored above, which
    // is shown as an illegal type. No key is queued, so the prompt stays empty.
    ScriptedAt b;
    EXPECT_EQ(b.runEditor(editDisketteB).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(b.screenText(), disketteScreen("<G>  FLOPPY DISK DRIVE B IS ILLEGAL TYPE.", ""));
}

// Both drives are checked in each case, so a value stored in the wrong one is noticed.
struct DisketteKeysCase {
    const char* keys;
    uint8_t storedA;
    uint8_t storedB;
};

void PrintTo(const DisketteKeysCase& c, std::ostream* os) {
    *os << '"' << c.keys << '"';
}

class DisketteKeys : public testing::TestWithParam<DisketteKeysCase> {};

// Drive A starts as a 1.2 MB drive, B with an unknown code 9; the keys go to
// the editor of A, then (after its Enter) to the editor of B.
TEST_P(DisketteKeys, StoreAConfirmedTypeInTheirOwnDriveOnly) {
    const DisketteKeysCase& c = GetParam();
    ScriptedAt at;
    setup.settings = SetupSettings{};
    setup.settings.floppyTypeA = 2;
    setup.settings.floppyTypeB = 9;
    // One queue feeds both runs. The first editor must stop reading at its Enter, or the second
    // would miss its keys.
    at.type(c.keys);
    EXPECT_EQ(at.runEditor(editDisketteA).end, at::RunEnd::Returned);
    EXPECT_EQ(at.runEditor(editDisketteB).end, at::RunEnd::Returned);
    EXPECT_EQ(setup.settings.floppyTypeA, c.storedA);
    EXPECT_EQ(setup.settings.floppyTypeB, c.storedB);
}

// In "54{Enter}" the 5 is ignored and the 4 is stored. The unknown 9 of drive B survives an Enter
// on an empty input, also after a 5 that was not taken: leaving the editor does not correct it.
INSTANTIATE_TEST_SUITE_P(Keys, DisketteKeys,
                         testing::Values(DisketteKeysCase{"{Enter}{Enter}", 2, 9},
                                         DisketteKeysCase{"54{Enter}{Enter}", 4, 9},
                                         DisketteKeysCase{"{Enter}0{Enter}", 2, 0},
                                         DisketteKeysCase{"3{Bksp}{Enter}1{Enter}", 2, 1},
                                         DisketteKeysCase{"9{Ctrl-C}{Enter}5{Enter}", 2, 9}),
                         testing_at::NamedByKeys<&DisketteKeysCase::keys>());

// The menu draws the diskette lines on rows 8 and 9, the display line on row 7.
std::vector<uint8_t> cmosWith(uint8_t disketteTypes, uint8_t equipment) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    cmos[0x10] = disketteTypes;
    cmos[0x14] = equipment;
    // 10h and 14h lie inside the range of the standard checksum, so it must be computed again
    // after both are stored. Otherwise the program would start with a CMOS whose checksum does not
    // match.
    testing_at::fixStandardChecksum(cmos);
    return cmos;
}

TEST(DisketteLinesInTheMenu, ReadNotInstalledWithoutTheDrivesBitWhatever10hHolds) {
    // Register 10h names type 2 for A in its high nibble and 4 for B in its low one. Bit 0 of the
    // equipment byte 60h is clear, which means no diskette drives and overrides both.
    ScriptedAt at(at::BoardConfig{}, cmosWith(0x24, 0x60));
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(8), "<F>  FLOPPY DISK DRIVE A IS NOT INSTALLED.");
    EXPECT_EQ(at.row(9), "<G>  FLOPPY DISK DRIVE B IS NOT INSTALLED.");
}

TEST(DisketteLinesInTheMenu, ShowTheChosenTypeWhenTheMenuIsDrawnAgain) {
    // The equipment byte 71h has bit 0 set for diskette drives, 01 in bits 7-6 for a second one
    // and 11 in bits 5-4 for monochrome. Types 5 and 4 are stored for A and B.
    ScriptedAt at(at::BoardConfig{}, cmosWith(0x54, 0x71));
    // F opens the editor of drive A, 5 is ignored, and 4 with Enter is stored, after which the
    // menu is drawn again with the new type.
    at.type("F54{Enter}");
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(7), "<E>  PRIMARY DISPLAY IS ATTACHED TO MONOCHROME ADAPTER.");
    EXPECT_EQ(at.row(8), "<F>  FLOPPY DISK DRIVE A IS 1.4MB  3.5  INCH DISK");
    EXPECT_EQ(at.row(9), "<G>  FLOPPY DISK DRIVE B IS 1.4MB  3.5  INCH DISK");
    EXPECT_EQ(at.cmos(0x10), 0x54) << "the editor changes only the working copy";
}

TEST(DisketteLinesInTheMenu, ShowIllegalTypeForAHighNibbleOfFive) {
    // The same CMOS as in the case above but without keys, so drive A still shows the 5 it was
    // loaded with.
    ScriptedAt at(at::BoardConfig{}, cmosWith(0x54, 0x71));
    EXPECT_EQ(at.runProgram().end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(at.row(8), "<F>  FLOPPY DISK DRIVE A IS ILLEGAL TYPE.");
}

}  // namespace
