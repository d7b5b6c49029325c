// The BIOS and video shadow RAM items on both board classes.
#include "chipset/shadow_ram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_screen.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using chipset_test::boardOf;
using chipset_test::kRefusalRow;
using chipset_test::refusalLines;
using chipset_test::workArea;
using chipset_test::workAreaOf;
using testing_at::ScriptedAt;

// More than 1 MB on board: the rules accept either shadow RAM, with EMS on or off.
SetupSettings aboveOneMb(uint8_t shadow) {
    SetupSettings s{};
    s.shadowImage = shadow;
    s.bank01Image = 0xE0;  // 001 MB / 001 MB
    s.bank23Image = 0x10;  // disabled
    s.memoryControlImage = 0x3B;
    return s;
}

// 256 KB on board, bank 2/3 disabled: below 1 MB.
SetupSettings belowOneMb(uint8_t shadow, uint8_t control) {
    SetupSettings s{};
    s.shadowImage = shadow;
    s.bank01Image = 0x40;
    s.bank23Image = 0x10;
    // The control byte picks the refusal on a Cpu286: the refusal cases below pair 0x2B with
    // messages 1 and 3, and 0x3B with messages 2 and 4.
    s.memoryControlImage = control;
    return s;
}

// Everything that differs between the BIOS and the video item, so that each test can run the same
// steps over both. The two editors change different bits of the same byte,
// setup.settings.shadowImage.
struct ShadowItem {
    const char* name;
    void (*edit)();
    uint8_t bit;
    // The label depends on the board class because the item has another menu letter there, for
    // example <L> on a Cpu286 and <J> on a Cpu386 for the BIOS item.
    const char* label286;
    const char* label386;
    // Screen lines from row 4 down. The last one must stay the prompt, here on row 7, because
    // tests append the echoed key to lines.back().
    std::vector<std::string> choices;
};

const ShadowItem kBios = {"bios",
                          editBiosShadow,
                          0x08,
                          "<L>  BIOS  SHADOW RAM IS ",
                          "<J>  BIOS  SHADOW RAM IS ",
                          {" 0 = DISABLE BIOS SHADOW RAM ", " 1 = ENABLE  BIOS SHADOW RAM ", "",
                           " BIOS SHADOW RAM STATUS = "}};
const ShadowItem kVideo = {"video",
                           editVideoShadow,
                           0x04,
                           "<M>  VIDEO SHADOW RAM IS ",
                           "<K>  VIDEO SHADOW RAM IS ",
                           {" 0 = DISABLE VIEDO SHADOW RAM ", " 1 = ENABLE  VIEDO SHADOW RAM ", "",
                            " VIEDO SHADOW RAM STATUS = "}};

// The effect on the whole byte: bit 7 set, the item's bit as chosen, the
// other shadow bit kept, bits 6-4 and 1-0 cleared.
uint8_t expectedByte(uint8_t start, uint8_t itemBit, bool enable) {
    // Picks the bit to be kept. Starting from 0xFF, disabling the BIOS item gives 0x80 | 0 | (0xFF
    // & 0x04) = 0x84; starting from 0x73, enabling it gives 0x80 | 0x08 | 0 = 0x88.
    uint8_t otherBit = itemBit == 0x08 ? 0x04 : 0x08;
    return static_cast<uint8_t>(0x80 | (enable ? itemBit : 0) | (start & otherBit));
}

// Runs 2 classes, 2 items, 2 choices and 256 starting bytes, 2048 editor runs in all, so no
// starting value of the byte is left to sampling.
TEST(ShadowRam, EveryStartingByteBecomesWhatTheChangeTableSays) {
    for (CpuClass cpu : {CpuClass::Cpu286, CpuClass::Cpu386}) {
        for (const ShadowItem* item : {&kBios, &kVideo}) {
            for (bool enable : {true, false}) {
                for (int start = 0; start <= 0xFF; ++start) {
                    // The editor changes this global working copy, so it has to be set afresh for
                    // each run; otherwise the starting byte would be the result of the run before.
                    setup.settings = aboveOneMb(static_cast<uint8_t>(start));
                    ScriptedAt at(boardOf(cpu));
                    at.type(enable ? "1{Enter}" : "0{Enter}");
                    // A run that ends in another way than by returning stops the whole test here,
                    // while a wrong byte below is reported and the loop goes on.
                    ASSERT_EQ(at.runEditor(item->edit).end, at::RunEnd::Returned);
                    EXPECT_EQ(setup.settings.shadowImage,
                              expectedByte(static_cast<uint8_t>(start), item->bit, enable))
                        << item->name << (enable ? " enable" : " disable") << " from " << start
                        << (cpu == CpuClass::Cpu386 ? " on Cpu386" : " on Cpu286");
                }
            }
        }
    }
}

struct LineCase {
    uint8_t shadow;
    const char* bios;
    const char* video;
};

// A shadow RAM is shown enabled only together with the page's valid bit.
TEST(ShadowRam, LinesNeedTheValidBitAndTheirOwnBit) {
    // 0x0C has both item bits but not bit 7, so both lines read DISABLED. 0x81 has bit 7 and a
    // stray bit 0 but neither item bit, with the same outcome.
    const LineCase cases[] = {
        {0x80, "DISABLED", "DISABLED"}, {0x88, "ENABLED", "DISABLED"},
        {0x84, "DISABLED", "ENABLED"},  {0x8C, "ENABLED", "ENABLED"},
        {0x0C, "DISABLED", "DISABLED"}, {0xFF, "ENABLED", "ENABLED"},
        {0x81, "DISABLED", "DISABLED"}, {0x73, "DISABLED", "DISABLED"},
    };
    for (CpuClass cpu : {CpuClass::Cpu286, CpuClass::Cpu386}) {
        for (const LineCase& c : cases) {
            for (const ShadowItem* item : {&kBios, &kVideo}) {
                SetupSettings before = aboveOneMb(c.shadow);
                setup.settings = before;
                ScriptedAt at(boardOf(cpu));
                at.type("{Enter}");
                at.runEditor(item->edit);
                std::string label = cpu == CpuClass::Cpu386 ? item->label386 : item->label286;
                std::string value = item == &kBios ? c.bios : c.video;
                // The cast makes a failure print the byte as a number; a uint8_t would be streamed
                // as a character.
                EXPECT_EQ(at.row(2), label + value) << int(c.shadow);
                // Enter alone keeps the byte, stray bits included.
                EXPECT_EQ(setup.settings.shadowImage, c.shadow);
            }
        }
    }
}

TEST(ShadowRam, EditorScreensOnBothClasses) {
    for (CpuClass cpu : {CpuClass::Cpu286, CpuClass::Cpu386}) {
        for (const ShadowItem* item : {&kBios, &kVideo}) {
            setup.settings = aboveOneMb(0x80);
            ScriptedAt at(boardOf(cpu));
            at.type("1{Enter}");
            at.runEditor(item->edit);
            std::vector<std::string> lines = item->choices;
            // The prompt ends in a blank and the typed 1 is echoed right behind it.
            lines.back() += "1";
            std::string label = cpu == CpuClass::Cpu386 ? item->label386 : item->label286;
            // The state line still says DISABLED although the choice was taken: it shows the byte
            // as it was when the editor opened. The new value is visible only in the settings,
            // checked below.
            EXPECT_EQ(workAreaOf(at), workArea({{2, {label + "DISABLED", ""}}, {4, lines}}))
                << item->name;
            EXPECT_FALSE(at.scrolled());
            EXPECT_EQ(setup.settings.shadowImage, 0x80 | item->bit);
        }
    }
}

struct RefusalCase {
    const ShadowItem* item;
    uint8_t control;
    int message;
};

TEST(ShadowRam, BelowOneMbACpu286RefusesEnablingWithTheMessage) {
    // Both the item and the control byte choose the message, so each of the four pairs expects its
    // own number.
    const RefusalCase cases[] = {
        {&kBios, 0x2B, 1},
        {&kBios, 0x3B, 2},
        {&kVideo, 0x2B, 3},
        {&kVideo, 0x3B, 4},
    };
    for (const RefusalCase& c : cases) {
        // The other shadow RAM already on and stray bits: neither counts.
        uint8_t shadow = static_cast<uint8_t>(0x80 | (c.item->bit ^ 0x0C) | 0x01);
        SetupSettings before = belowOneMb(shadow, c.control);
        setup.settings = before;
        ScriptedAt at(boardOf(CpuClass::Cpu286));
        // The keys after the first Enter are there for the refusal, which waits for a key before
        // the editor returns.
        at.type("1{Enter}{Esc}{Enter}");
        EXPECT_EQ(at.runEditor(c.item->edit).end, at::RunEnd::Returned);
        std::vector<std::string> lines = c.item->choices;
        lines.back() += "1";
        EXPECT_EQ(workAreaOf(at), workArea({{2, {std::string(c.item->label286) + "DISABLED", ""}},
                                            {4, lines},
                                            {kRefusalRow, refusalLines(c.message)}}))
            << c.item->name;
        // The byte must come back untouched, 0x85 for the BIOS cases and 0x89 for the video cases.
        // An accepted change would have cleared the stray bit 0.
        EXPECT_EQ(setup.settings.shadowImage, shadow);
        EXPECT_FALSE(at.scrolled());
    }
}

// The rules are asked even when the shadow RAM is on already.
TEST(ShadowRam, EnablingAnEnabledShadowRamAsksTheRulesAgain) {
    // 0x88 already has the valid bit and the BIOS bit, so accepting the choice would change
    // nothing in the byte. Only the refusal row tells whether the rules were asked.
    setup.settings = belowOneMb(0x88, 0x2B);
    ScriptedAt at(boardOf(CpuClass::Cpu286));
    at.type("1{Enter}{Enter}");
    at.runEditor(editBiosShadow);
    EXPECT_EQ(at.row(kRefusalRow), " Your selection is not acceptable, if you want to enable");
    EXPECT_EQ(setup.settings.shadowImage, 0x88);
}

// Disabling is never judged, and a Cpu386 board never asks the rules.
TEST(ShadowRam, DisablingAndCpu386EnablingAreNeverJudged) {
    // Both shadow RAMs are on in a configuration where a Cpu286 refuses to enable either.
    // Switching video off takes 0x8C to 0x88 and keeps the BIOS bit.
    setup.settings = belowOneMb(0x8C, 0x3B);
    {
        ScriptedAt at(boardOf(CpuClass::Cpu286));
        at.type("0{Enter}");
        EXPECT_EQ(at.runEditor(editVideoShadow).end, at::RunEnd::Returned);
        EXPECT_EQ(setup.settings.shadowImage, 0x88);
        EXPECT_EQ(at.row(kRefusalRow), "");
    }
    // The same memory setup on a Cpu386, now enabling: 0x80 becomes 0x88 with no message, where
    // the Cpu286 cases above expect message 2.
    setup.settings = belowOneMb(0x80, 0x3B);
    {
        ScriptedAt at(boardOf(CpuClass::Cpu386));
        at.type("1{Enter}");
        EXPECT_EQ(at.runEditor(editBiosShadow).end, at::RunEnd::Returned);
        EXPECT_EQ(setup.settings.shadowImage, 0x88);
        EXPECT_EQ(at.row(kRefusalRow), "");
    }
}

TEST(ShadowRam, ThePromptTakesOnlyZeroAndOne) {
    setup.settings = aboveOneMb(0xC1);
    ScriptedAt at(boardOf(CpuClass::Cpu286));
    // None of 2, Esc and 9 may be echoed or stored, so the final Enter finds no choice made. Row 7
    // then shows the bare prompt without its trailing blank, and 0xC1 survives; a choice of 0
    // would have made it 0x80.
    at.type("2{Esc}9{Enter}");
    at.runEditor(editBiosShadow);
    EXPECT_EQ(at.row(7), " BIOS SHADOW RAM STATUS =");
    EXPECT_EQ(setup.settings.shadowImage, 0xC1);
}

}  // namespace
