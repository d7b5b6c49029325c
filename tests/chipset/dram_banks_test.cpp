// The DRAM bank 0/1 and 2/3 items on both board classes.
#include "chipset/dram_banks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_screen.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using chipset_test::boardOf;
using chipset_test::kRefusalRow;
using chipset_test::refusalLines;
using chipset_test::workArea;
using chipset_test::workAreaOf;
using testing_at::ScriptedAt;

// Shadow RAM and EMS off: every bank choice passes the rules.
SetupSettings featuresOff(uint8_t bank01, uint8_t bank23) {
    // Zero initialisation leaves cmos4AImage at 00h, which lets the encoding cases see its bit 7
    // being set. 80h is the shadow image the rules take as nothing in use, and 2Bh has bit 4, the
    // EMS bit, clear.
    SetupSettings s{};
    s.shadowImage = 0x80;
    s.memoryControlImage = 0x2B;
    s.bank01Image = bank01;
    s.bank23Image = bank23;
    return s;
}

// The last entry is the prompt: tests append the typed digit to it, so it must stay last and keep
// its trailing blank. The empty entry before it stands for a blank row.
const std::vector<std::string> kBank01Choices286 = {
    " 0 = 256 KB / 000 KB ( BANK0 / BANK1 ) ",
    " 1 = 001 MB / 000 KB ( BANK0 / BANK1 ) ",
    " 2 = 256 KB / 064 KB ( BANK0 / BANK1 ) ",
    " 3 = 256 KB / 256 KB ( BANK0 / BANK1 ) ",
    " 4 = 001 MB / 001 MB ( BANK0 / BANK1 ) ",
    "",
    " DRAM TYPE = ",
};
const std::vector<std::string> kBank23Choices286 = {
    " 0 = DISABLE DRAM",
    " 1 = 256 KB / 000 KB ( BANK2 / BANK3 ) ",
    " 2 = 001 MB / 000 KB ( BANK2 / BANK3 ) ",
    " 3 = 256 KB / 256 KB ( BANK2 / BANK3 ) ",
    " 4 = 001 MB / 001 MB ( BANK2 / BANK3 ) ",
    "",
    " DRAM TYPE = ",
};
const std::vector<std::string> kBankChoices386 = {
    " 0 = DRAM NOT EXIT", " 1 = 256 KB ", " 2 = 1 MB ", "", " DRAM TYPE = ",
};

// Value texts by bits 7-5 (type code, second-bank flag). Bank 0/1 type code 0
// is none of the five configurations.
const char* const kBank01Texts286[8] = {
    "NOT DEFINED     ", "NOT DEFINED     ", "256 KB / 000 KB ", "256 KB / 064 KB ",
    "256 KB / 000 KB ", "256 KB / 256 KB ", "001 MB / 000 KB ", "001 MB / 001 MB ",
};
// The index is image >> 5, so entries 2n and 2n+1 are type code n without and with the flag. Type
// code 1 is the odd pair: 40h (index 2) shows as disabled, while 60h (index 3) shows 001 MB / 000
// KB.
const char* const kBank23Texts286[8] = {
    "DISABLED        ", "DISABLED        ", "DISABLED        ", "001 MB / 000 KB ",
    "256 KB / 000 KB ", "256 KB / 256 KB ", "001 MB / 000 KB ", "001 MB / 001 MB ",
};
const char* const kBankTexts386[4] = {"NOT EXIST  ", "256 KB     ", "1 MGB      ", "NOT DEFINED"};

// A string of blanks only gives npos, and npos + 1 wraps to 0, so everything is erased and the
// result is empty. The padded value texts need this before they can be compared with at.row(),
// which drops trailing blanks.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(DramBanks, LinesShowEveryTypeCodeAndFlag) {
    for (int value = 0; value < 8; ++value) {
        // Bits 4-0 are tried all clear and all set, to show that they do not influence the text.
        // Value 5 gives A0h and BFh, and both must read 256 KB / 256 KB.
        for (uint8_t low : {0x00, 0x1F}) {
            uint8_t image = static_cast<uint8_t>(value << 5 | low);
            setup.settings = featuresOff(image, image);
            ScriptedAt at(boardOf(CpuClass::Cpu286));
            at.type("{Enter}");
            at.runEditor(editBank01);
            EXPECT_EQ(at.row(2), trimmed(std::string("<J>  DRAM TYPE OF BANK 0/1 IS ") +
                                         kBank01Texts286[value]))
                << int(image);
            at.type("{Enter}");
            at.runEditor(editBank23);
            EXPECT_EQ(at.row(2), trimmed(std::string("<K>  DRAM TYPE OF BANK 2/3 IS ") +
                                         kBank23Texts286[value]))
                << int(image);
        }
    }
    for (int type = 0; type < 4; ++type) {
        // 20h is the second-bank flag on Cpu286. Here only bits 7-6 select the text, so type code
        // 1 must read 256 KB for 40h, 7Fh and 60h alike.
        for (uint8_t low : {0x00, 0x3F, 0x20}) {
            uint8_t image = static_cast<uint8_t>(type << 6 | low);
            setup.settings = featuresOff(image, image);
            ScriptedAt at(boardOf(CpuClass::Cpu386));
            at.type("{Enter}");
            at.runEditor(editBank01);
            EXPECT_EQ(at.row(2),
                      trimmed(std::string("<L>  DRAM TYPE OF BANK 0/1 IS ") + kBankTexts386[type]));
            at.type("{Enter}");
            at.runEditor(editBank23);
            EXPECT_EQ(at.row(2),
                      trimmed(std::string("<M>  DRAM TYPE OF BANK 2/3 IS ") + kBankTexts386[type]));
        }
    }
}

// The value texts are of one length per class (16 and 11 characters), so a
// line always covers what stood there before: printed over a row of X, the
// text ends right before the first X left.
void printBothLinesOverX() {
    for (uint8_t row = 0; row < 2; ++row) {
        setCursor(row, 0);
        // 79 characters stop one short of an 80-column row, so the cursor does not wrap to the
        // next one.
        for (int i = 0; i < 79; ++i) printChar('X');
    }
    // Only the first line gets a cursor position. The test reads the bank 2/3 text from the
    // following row, which relies on printBank01Line() ending its line itself.
    setCursor(0, 0);
    printBank01Line();
    printBank23Line();
}

TEST(DramBanks, ValueTextsCoverTheirWholeField) {
    for (CpuClass cpu : {CpuClass::Cpu286, CpuClass::Cpu386}) {
        int values = cpu == CpuClass::Cpu286 ? 8 : 4;
        int shift = cpu == CpuClass::Cpu286 ? 5 : 6;
        for (int value = 0; value < values; ++value) {
            uint8_t image = static_cast<uint8_t>(value << shift);
            setup = {};
            setup.chipsetMode = ChipsetMode::Extended;
            setup.cpuClass = cpu;
            setup.settings = featuresOff(image, image);
            ScriptedAt at(boardOf(cpu));
            at.run(printBothLinesOverX);
            std::string bank01 =
                cpu == CpuClass::Cpu286 ? kBank01Texts286[value] : kBankTexts386[value];
            std::string bank23 =
                cpu == CpuClass::Cpu286 ? kBank23Texts286[value] : kBankTexts386[value];
            // The text up to and including "IS " is 30 characters long, so the value starts at
            // column 30. One column more than the value is read: on Cpu286 the text fills columns
            // 30-45 and column 46 must still be X, which rules out an overlong text as well as a
            // short one.
            EXPECT_EQ(at.machine.video.rowBytes(0).substr(30, bank01.size() + 1), bank01 + "X");
            EXPECT_EQ(at.machine.video.rowBytes(1).substr(30, bank23.size() + 1), bank23 + "X");
        }
    }
}

struct EncodingCase {
    void (*edit)();
    uint8_t choice;
    uint8_t start;
    uint8_t image;   // expected bank image
    uint8_t cmos4A;  // expected cmos4AImage, starting from 00h
};

// The new image joins the bits of the choice with the kept bits of the old image. Choice 4 for
// bank 0/1 on 0Ah gives E0h | 0Ah = EAh; disabling bank 2/3 on F5h clears bits 7-6 only and leaves
// 35h.
TEST(DramBanks, Cpu286ChoicesWriteTheirEncodings) {
    const EncodingCase cases[] = {
        // Bank 0/1 replaces bits 7-5, keeps 4-0; every choice but 0 sets bit 7 of 4Ah.
        {editBank01, 0, 0xFF, 0x5F, 0x00},
        {editBank01, 1, 0x00, 0xC0, 0x80},
        {editBank01, 2, 0x1F, 0x7F, 0x80},
        {editBank01, 3, 0x80, 0xA0, 0x80},
        {editBank01, 4, 0x0A, 0xEA, 0x80},
        {editBank01, 0, 0xA5, 0x45, 0x00},
        // Bank 2/3: disabling keeps the second-bank flag.
        {editBank23, 0, 0xF5, 0x35, 0x00},
        {editBank23, 0, 0xD0, 0x10, 0x00},
        {editBank23, 1, 0x3F, 0x9F, 0x00},
        {editBank23, 2, 0x20, 0xC0, 0x00},
        {editBank23, 3, 0x10, 0xB0, 0x00},
        {editBank23, 4, 0x01, 0xE1, 0x00},
    };
    for (const EncodingCase& c : cases) {
        bool bank01 = c.edit == editBank01;
        setup.settings = bank01 ? featuresOff(c.start, 0x10) : featuresOff(0xE0, c.start);
        // Comparing whole settings, with just the two expected fields replaced, also catches a
        // write to the other bank or to any other field.
        SetupSettings expected = setup.settings;
        (bank01 ? expected.bank01Image : expected.bank23Image) = c.image;
        expected.cmos4AImage = c.cmos4A;
        ScriptedAt at(boardOf(CpuClass::Cpu286));
        at.type(std::string(1, static_cast<char>('0' + c.choice)) + "{Enter}");
        EXPECT_EQ(at.runEditor(c.edit).end, at::RunEnd::Returned);
        EXPECT_EQ(expected, setup.settings)
            << (bank01 ? "bank 0/1" : "bank 2/3") << " choice " << int(c.choice) << " from "
            << int(c.start) << ": image " << int(setup.settings.bank01Image) << "/"
            << int(setup.settings.bank23Image) << " 4Ah " << int(setup.settings.cmos4AImage);
        EXPECT_EQ(at.row(kRefusalRow), "");
    }
}

// Two commits follow each other on the same settings. Choice 3 makes 80h into A0h and sets bit 7
// of 4Ah; choice 0 then writes 40h and must not take the 4Ah bit back.
TEST(DramBanks, Bank01ChoiceZeroKeeps4AAndClearsTheFlag) {
    setup.settings = featuresOff(0x80, 0x10);
    ScriptedAt at(boardOf(CpuClass::Cpu286));
    at.type("3{Enter}");
    at.runEditor(editBank01);
    at.type("0{Enter}");
    at.runEditor(editBank01);
    EXPECT_EQ(setup.settings.bank01Image, 0x40);
    EXPECT_EQ(setup.settings.cmos4AImage, 0x80);
    // The line is printed before the digit is read and is not redrawn after a commit, so a further
    // run is needed to see the text for the new image.
    at.type("{Enter}");
    at.runEditor(editBank01);
    EXPECT_EQ(at.row(2), "<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB");
}

// Choice 3 turns 10h into B0h, and choice 0 then clears bits 7-6 and leaves 30h. The kept flag
// must not show: 30h >> 5 is 1, which is a disabled text.
TEST(DramBanks, DisablingBank23KeepsTheFlagAndShowsDisabled) {
    setup.settings = featuresOff(0xE0, 0x10);
    ScriptedAt at(boardOf(CpuClass::Cpu286));
    at.type("3{Enter}");
    at.runEditor(editBank23);
    at.type("0{Enter}");
    at.runEditor(editBank23);
    EXPECT_EQ(setup.settings.bank23Image, 0x30);
    at.type("{Enter}");
    at.runEditor(editBank23);
    EXPECT_EQ(at.row(2), "<K>  DRAM TYPE OF BANK 2/3 IS DISABLED");
}

TEST(DramBanks, EditorScreensCompareWhole) {
    struct ScreenCase {
        CpuClass cpu;
        void (*edit)();
        const char* line;
        const std::vector<std::string>* choices;
    };
    const ScreenCase cases[] = {
        {CpuClass::Cpu286, editBank01, "<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB ",
         &kBank01Choices286},
        {CpuClass::Cpu286, editBank23, "<K>  DRAM TYPE OF BANK 2/3 IS DISABLED        ",
         &kBank23Choices286},
        {CpuClass::Cpu386, editBank01, "<L>  DRAM TYPE OF BANK 0/1 IS 256 KB     ",
         &kBankChoices386},
        {CpuClass::Cpu386, editBank23, "<M>  DRAM TYPE OF BANK 2/3 IS NOT EXIST  ",
         &kBankChoices386},
    };
    for (const ScreenCase& c : cases) {
        // The start images differ from what choice 2 writes, so the expected line proves that the
        // old value stays on screen after the commit: 80h still reads 256 KB / 000 KB although 256
        // KB / 064 KB was chosen.
        setup.settings =
            c.cpu == CpuClass::Cpu386 ? featuresOff(0x40, 0x00) : featuresOff(0x80, 0x10);
        ScriptedAt at(boardOf(c.cpu));
        at.type("2{Enter}");
        EXPECT_EQ(at.runEditor(c.edit).end, at::RunEnd::Returned);
        std::vector<std::string> choices = *c.choices;
        choices.back() += "2";
        EXPECT_EQ(workAreaOf(at), workArea({{2, {c.line, ""}}, {4, choices}})) << c.line;
        EXPECT_FALSE(at.scrolled());
    }
}

// Cpu386: the digit is the type code, bits 5-0 stay, digits 3 and 4 are not
// taken, and no rule is asked even with shadow RAM and EMS on below 1 MB.
TEST(DramBanks, Cpu386WritesTheTypeCodeWithoutRules) {
    for (void (*edit)() : {editBank01, editBank23}) {
        for (uint8_t choice = 0; choice <= 2; ++choice) {
            SetupSettings before = featuresOff(0x3F, 0x3F);
            before.shadowImage = 0x8C;
            before.memoryControlImage = 0x3B;
            setup.settings = before;
            ScriptedAt at(boardOf(CpuClass::Cpu386));
            // The leading 4 must be dropped, leaving the second digit as the choice. Choice 1 on
            // 3Fh then gives 40h | 3Fh = 7Fh.
            at.type("4" + std::string(1, static_cast<char>('0' + choice)) + "{Enter}");
            EXPECT_EQ(at.runEditor(edit).end, at::RunEnd::Returned);
            uint8_t written = static_cast<uint8_t>(choice << 6 | 0x3F);
            SetupSettings expected = before;
            (edit == editBank01 ? expected.bank01Image : expected.bank23Image) = written;
            EXPECT_EQ(expected, setup.settings);
            EXPECT_EQ(at.row(kRefusalRow), "");
        }
        setup.settings = featuresOff(0x40, 0x40);
        ScriptedAt at(boardOf(CpuClass::Cpu386));
        // No accepted digit is left when Enter comes, so the editor must leave both images
        // unchanged.
        at.type("3{Bksp}4{Enter}");
        at.runEditor(edit);
        EXPECT_EQ(setup.settings.bank01Image, 0x40);
        EXPECT_EQ(setup.settings.bank23Image, 0x40);
        EXPECT_EQ(at.row(8), " DRAM TYPE =");
    }
}

// Shadow RAM and EMS on with 256 KB / 000 KB and bank 2/3 disabled: both
// choices below are refused and change nothing, the line included.
TEST(DramBanks, ARefusedChoiceLeavesTheLineAsItWas) {
    struct RefusalCase {
        void (*edit)();
        uint8_t bank01, bank23, shadow, control;
        char choice;
        int message;
        const char* line;
    };
    // The first two cases have both features on: choice 3 makes exactly 1 MB (message 8), choice 2
    // stays below (message 9). The last two have one feature on, shadow RAM in one and EMS in the
    // other, and disabling bank 2/3 falls below 1 MB (message 7).
    const RefusalCase cases[] = {
        {editBank01, 0x40, 0x10, 0x88, 0x3B, '3', 8,
         "<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB"},
        {editBank01, 0x40, 0x10, 0x88, 0x3B, '2', 9,
         "<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB"},
        {editBank23, 0x40, 0x80, 0x84, 0x2B, '0', 7,
         "<K>  DRAM TYPE OF BANK 2/3 IS 256 KB / 000 KB"},
        {editBank23, 0x60, 0xA0, 0x80, 0x3B, '0', 7,
         "<K>  DRAM TYPE OF BANK 2/3 IS 256 KB / 256 KB"},
    };
    for (const RefusalCase& c : cases) {
        SetupSettings before = featuresOff(c.bank01, c.bank23);
        before.shadowImage = c.shadow;
        before.memoryControlImage = c.control;
        setup.settings = before;
        ScriptedAt at(boardOf(CpuClass::Cpu286));
        // The first Enter commits the digit and brings up the refusal; Backspace and Ctrl-C are
        // ignored there, and the last Enter closes it. Without that Enter the editor would still
        // be waiting and would not return.
        at.type(std::string(1, c.choice) + "{Enter}{Bksp}{Ctrl-C}{Enter}");
        EXPECT_EQ(at.runEditor(c.edit).end, at::RunEnd::Returned);
        std::vector<std::string> choices =
            c.edit == editBank01 ? kBank01Choices286 : kBank23Choices286;
        choices.back() += c.choice;
        EXPECT_EQ(
            workAreaOf(at),
            workArea({{2, {c.line, ""}}, {4, choices}, {kRefusalRow, refusalLines(c.message)}}))
            << c.line << " choice " << c.choice;
        EXPECT_EQ(before, setup.settings);
        EXPECT_FALSE(at.scrolled());
        at.type("{Enter}");
        at.runEditor(c.edit);
        EXPECT_EQ(at.row(2), c.line);
    }
}

// Bank 0/1 at 40h with choice 1 for bank 2/3 is exactly 1 MB, which is refused only if shadow RAM
// and EMS are both on. Here EMS is off, so 10h becomes 80h | 10h = 90h.
TEST(DramBanks, ExactlyOneMbWithShadowOnlyIsAccepted) {
    SetupSettings before = featuresOff(0x40, 0x10);
    before.shadowImage = 0x88;
    setup.settings = before;
    ScriptedAt at(boardOf(CpuClass::Cpu286));
    at.type("1{Enter}");
    at.runEditor(editBank23);
    EXPECT_EQ(setup.settings.bank23Image, 0x90);
    EXPECT_EQ(at.row(kRefusalRow), "");
}

}  // namespace
