// The EMS item: status prompt, sub-menu loop and the three sub-editors.
#include "chipset/ems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor_screen.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using chipset_test::kRefusalRow;
using chipset_test::refusalLines;
using chipset_test::ScreenLines;
using chipset_test::workArea;
using chipset_test::workAreaOf;
using testing_at::ScriptedAt;

constexpr uint8_t kEmsBit = 0x10;

SetupSettings emsSettings(bool enabled) {
    SetupSettings s{};
    s.shadowImage = 0x80;
    s.bank01Image = 0xE0;  // 001 MB / 001 MB: the rules accept EMS
    s.bank23Image = 0x10;
    s.memoryControlImage = enabled ? 0x2B | kEmsBit : 0x2B;
    s.cmos4DImage = 0x00;
    s.emsAddressImage = 0x20;
    s.emsSizeImage = 0x00;
    return s;
}

std::string emsLine(bool enabled) {
    return std::string("<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS ") +
           (enabled ? "ENABLED    " : "DISABLED   ");
}

std::vector<ScreenLines> statusScreen(bool enabled, const std::string& entry) {
    return {{2, {emsLine(enabled), ""}},
            {4, {" 0 = DISABLE EMS ", " 1 = ENABLE  EMS ", "", " EMS STATUS = " + entry}}};
}

std::vector<ScreenLines> subMenuScreen(bool enabled, const std::string& entry) {
    return {{2, {emsLine(enabled), ""}},
            {4,
             {" 0 = SETUP EMS I/O BASE ADDRESS ", " 1 = SETUP EMS MEMORY BASE ADDRESS ",
              " 2 = SETUP EMS MEMORY SIZE ", "", " SELECT AN ITEM : " + entry}}};
}

// I/O base entries by their port pair; the code is bits 7-4 of the first port.
const uint16_t kIoBasePorts[7] = {0x208, 0x218, 0x258, 0x268, 0x2A8, 0x2B8, 0x2E8};
const char* const kIoBaseTexts[7] = {" 208H / 209H ", " 218H / 219H ", " 258H / 259H ",
                                     " 268H / 269H ", " 2A8H / 2A9H ", " 2B8H / 2B9H ",
                                     " 2E8H / 2E9H "};

std::vector<ScreenLines> ioBaseScreen(const std::string& current, const std::string& entry) {
    return {{2, {"EMS I/O BASE ADDRESS = " + current, ""}},
            {4,
             {"TYPE     I/O BASE ADDRESS ", " 0    =     208H / 209H ", " 1    =     218H / 219H ",
              " 2    =     258H / 259H ", " 3    =     268H / 269H ", " 4    =     2A8H / 2A9H ",
              " 5    =     2B8H / 2B9H ", " 6    =     2E8H / 2E9H ", "",
              "EMS I/O BASE ADDRESS = " + entry}}};
}

const char* const kFrameTexts[9] = {
    "<C0000H,C4000H>,<C8000H,CC000H> ", "<C4000H,C8000H>,<CC000H,D0000H> ",
    "<C8000H,CC000H>,<D0000H,D4000H> ", "<CC000H,D0000H>,<D4000H,D8000H> ",
    "<D0000H,D4000H>,<D8000H,DC000H> ", "<D4000H,D8000H>,<DC000H,E0000H> ",
    "<D8000H,DC000H>,<E0000H,E4000H> ", "<DC000H,E0000H>,<E4000H,E8000H> ",
    "<E0000H,E4000H>,<E8000H,EC000H> ",
};

std::vector<ScreenLines> memoryBaseScreen(const std::string& current, const std::string& entry) {
    std::vector<std::string> list = {"TYPE           MEMORY BASE ADDRESS "};
    for (int i = 0; i < 9; ++i)
        list.push_back(" " + std::to_string(i) + "   =   " + kFrameTexts[i]);
    list.push_back("");
    list.push_back("EMS MEMORY BASE ADDRESS = " + entry);
    return {{2, {"EMS MEMORY BASE ADDRESS = " + current, ""}}, {4, list}};
}

const char* const kSizeTexts[8] = {" < 1  MB ", "   1  MB ", "   2  MB ", "   3  MB ",
                                   "   4  MB ", "   5  MB ", "   6  MB ", "   7  MB "};

std::vector<ScreenLines> sizeScreen(const std::string& current, const std::string& entry) {
    return {{2, {"EMS MEMORY SIZE = " + current, ""}},
            {4,
             {"TYPE    MEMORY SIZE ", " 0    =  < 1  MB     ", " 1    =    1  MB     ",
              " 2    =    2  MB     ", " 3    =    3  MB     ", " 4    =    4  MB     ",
              " 5    =    5  MB     ", " 6    =    6  MB     ", " 7    =    7  MB     ", "",
              "EMS MEMORY SIZE = " + entry}}};
}

TEST(Ems, DisabledEnterReturnsWithoutTheSubMenu) {
    SetupSettings before = emsSettings(false);
    setup.settings = before;
    ScriptedAt at;
    at.type("{Enter}");
    EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::Returned);
    EXPECT_EQ(workAreaOf(at), workArea(statusScreen(false, "")));
    EXPECT_EQ(before, setup.settings);
    EXPECT_FALSE(at.scrolled());
}

// Below 1 MB with shadow RAM on, the rules would refuse: they are not asked.
TEST(Ems, EnabledEnterOpensTheSubMenuWithoutTheRules) {
    SetupSettings before = emsSettings(true);
    before.bank01Image = 0x40;
    before.shadowImage = 0x88;
    setup.settings = before;
    ScriptedAt at;
    at.type("{Enter}1{Bksp}{Enter}");
    EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::Returned);
    EXPECT_EQ(workAreaOf(at), workArea(subMenuScreen(true, "")));
    EXPECT_EQ(before, setup.settings);
    EXPECT_FALSE(at.scrolled());
}

TEST(Ems, EnablingSets4DhAndOpensTheSubMenu) {
    SetupSettings before = emsSettings(false);
    before.memoryControlImage = 0xCF;  // every other bit of 4Fh set: kept
    setup.settings = before;
    ScriptedAt at;
    at.type("1");
    EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(workAreaOf(at), workArea(statusScreen(false, "1")));
    at.type("1{Enter}2");
    EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
    EXPECT_EQ(workAreaOf(at), workArea(subMenuScreen(true, "2")));
    SetupSettings expected = before;
    expected.memoryControlImage = 0xDF;
    expected.cmos4DImage = 0xF0;
    EXPECT_EQ(expected, setup.settings);
}

// The rules are asked also when EMS is on already; a refusal keeps all four images.
TEST(Ems, ARefusedEnableChangesNothing) {
    struct RefusalCase {
        bool enabled;
        uint8_t shadow;
        int message;
    };
    for (const RefusalCase& c : {RefusalCase{false, 0x80, 5}, RefusalCase{false, 0x84, 6},
                                 RefusalCase{true, 0x81, 6}, RefusalCase{true, 0x80, 5}}) {
        SetupSettings before = emsSettings(c.enabled);
        before.bank01Image = 0x40;  // 256 KB / 000 KB, bank 2/3 disabled: below 1 MB
        before.shadowImage = c.shadow;
        before.cmos4DImage = 0x12;
        before.emsAddressImage = 0x5B;
        before.emsSizeImage = 0x6A;
        setup.settings = before;
        ScriptedAt at;
        at.type("1{Enter}{Esc}2{Enter}");
        EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::Returned);
        std::vector<ScreenLines> screen = statusScreen(c.enabled, "1");
        screen.push_back({kRefusalRow, refusalLines(c.message)});
        EXPECT_EQ(workAreaOf(at), workArea(screen)) << "message " << c.message;
        EXPECT_EQ(before, setup.settings);
        at.type("{Enter}");
        at.runEditor(editEms);
        EXPECT_EQ(at.row(2), workArea({{2, {emsLine(c.enabled)}}})[1]);
    }
}

TEST(Ems, DisablingKeepsTheAddressSizeAnd4Dh) {
    SetupSettings before = emsSettings(true);
    before.memoryControlImage = 0xFF;
    before.cmos4DImage = 0xF0;
    before.emsAddressImage = 0x8E;
    before.emsSizeImage = 0xFF;
    setup.settings = before;
    ScriptedAt at;
    at.type("0{Enter}");
    EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::Returned);
    EXPECT_EQ(workAreaOf(at), workArea(statusScreen(true, "0")));
    SetupSettings expected = before;
    expected.memoryControlImage = 0xEF;
    EXPECT_EQ(expected, setup.settings);
    at.type("{Enter}");
    at.runEditor(editEms);
    EXPECT_EQ(at.row(2), "<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS DISABLED");
}

TEST(Ems, IoBaseEntriesStoreTheCodeOfTheirPortPair) {
    for (int entry = 0; entry < 7; ++entry) {
        for (uint8_t start : {0x00, 0xFF, 0x83}) {
            setup.settings = emsSettings(true);
            setup.settings.emsAddressImage = start;
            ScriptedAt at;
            std::string digit(1, static_cast<char>('0' + entry));
            // Store it, then open the I/O base screen again.
            at.type("{Enter}0{Enter}" + digit + "{Enter}0{Enter}");
            EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
            uint8_t code = static_cast<uint8_t>((kIoBasePorts[entry] - 0x208) / 0x10);
            EXPECT_EQ(setup.settings.emsAddressImage, (start & 0xF0) | code) << entry;
            EXPECT_EQ(workAreaOf(at), workArea(ioBaseScreen(kIoBaseTexts[entry], ""))) << entry;
            EXPECT_FALSE(at.scrolled());
        }
    }
}

// Codes no entry stores (only from CMOS) are shown by the same rule.
TEST(Ems, IoBaseScreenShowsTheEntryOfEveryCode) {
    for (int code = 0; code < 16; ++code) {
        int entry = code <= 2    ? code
                    : code <= 7  ? code - 3
                    : code <= 11 ? code - 6
                    : code <= 14 ? code - 8
                                 : 0;
        setup.settings = emsSettings(true);
        setup.settings.emsAddressImage = static_cast<uint8_t>(0x90 | code);
        ScriptedAt at;
        at.type("{Enter}0{Enter}5");
        EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(workAreaOf(at), workArea(ioBaseScreen(kIoBaseTexts[entry], "5"))) << code;
    }
}

TEST(Ems, MemoryBaseStoresTheDigitInTheHighNibble) {
    for (int digit = 0; digit < 9; ++digit) {
        setup.settings = emsSettings(true);
        setup.settings.emsAddressImage = 0xEB;
        ScriptedAt at;
        std::string key(1, static_cast<char>('0' + digit));
        at.type("{Enter}1{Enter}9" + key + "{Enter}1{Enter}");
        EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(setup.settings.emsAddressImage, digit << 4 | 0x0B);
        EXPECT_EQ(workAreaOf(at), workArea(memoryBaseScreen(kFrameTexts[digit], ""))) << digit;
        EXPECT_FALSE(at.scrolled());
    }
}

// A code of 9-14 is none of the page frames; 15 shows as the first one.
TEST(Ems, MemoryBaseScreenForCodesWithoutAFrame) {
    for (int code = 9; code < 16; ++code) {
        setup.settings = emsSettings(true);
        setup.settings.emsAddressImage = static_cast<uint8_t>(code << 4 | 0x05);
        ScriptedAt at;
        at.type("{Enter}1{Enter}{Enter}");
        EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
        // Enter without a digit changed nothing and went back to the sub-menu.
        EXPECT_EQ(workAreaOf(at), workArea(subMenuScreen(true, "")));
        EXPECT_EQ(setup.settings.emsAddressImage, code << 4 | 0x05);
        at.type("{Enter}1{Enter}");
        at.runEditor(editEms);
        std::string current = code == 15 ? kFrameTexts[0] : "NOT DEFINED";
        EXPECT_EQ(workAreaOf(at), workArea(memoryBaseScreen(current, ""))) << code;
    }
}

TEST(Ems, SizeStoresBits7To5AndKeepsTheRest) {
    for (int digit = 0; digit < 8; ++digit) {
        for (uint8_t start : {0x00, 0xFF, 0x35}) {
            setup.settings = emsSettings(true);
            setup.settings.emsSizeImage = start;
            ScriptedAt at;
            std::string key(1, static_cast<char>('0' + digit));
            at.type("{Enter}2{Enter}8" + key + "{Enter}2{Enter}");
            EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
            EXPECT_EQ(setup.settings.emsSizeImage, digit << 5 | (start & 0x1F));
            EXPECT_EQ(workAreaOf(at), workArea(sizeScreen(kSizeTexts[digit], ""))) << digit;
        }
    }
}

TEST(Ems, SubEditorScreensWithTheEntryTyped) {
    setup.settings = emsSettings(true);
    setup.settings.emsAddressImage = 0x2A;
    setup.settings.emsSizeImage = 0x60;
    struct ScreenCase {
        const char* keys;
        std::vector<ScreenLines> screen;
    };
    const ScreenCase cases[] = {
        {"{Enter}0{Enter}6", ioBaseScreen(" 2A8H / 2A9H ", "6")},
        {"{Enter}1{Enter}8", memoryBaseScreen(kFrameTexts[2], "8")},
        {"{Enter}2{Enter}7", sizeScreen("   3  MB ", "7")},
        {"{Enter}2{Enter}7{Bksp}", sizeScreen("   3  MB ", "")},
    };
    for (const ScreenCase& c : cases) {
        ScriptedAt at;
        at.type(c.keys);
        EXPECT_EQ(at.runEditor(editEms).end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(workAreaOf(at), workArea(c.screen)) << c.keys;
        EXPECT_FALSE(at.scrolled());
    }
}

// The sub-editors clear from row 1: whatever stood there goes.
void rowOneThenEms() {
    setCursor(1, 0);
    printText("ROW ONE$");
    setCursor(2, 0);
    editEms();
}

TEST(Ems, SubEditorsClearFromRowOne) {
    setup.settings = emsSettings(true);
    ScriptedAt at;
    at.type("{Enter}{Enter}");
    at.runEditor(rowOneThenEms);
    EXPECT_EQ(at.row(1), "ROW ONE");
    at.type("{Enter}2{Enter}");
    at.runEditor(rowOneThenEms);
    EXPECT_EQ(workAreaOf(at), workArea(sizeScreen(kSizeTexts[0], "")));
}

// Records how deep the stack stands each time the program waits for a key.
class StackProbe : public at::HostHooks {
public:
    explicit StackProbe(at::HostHooks* inner) : inner_(inner) {}
    bool waitForKey(bool mustHaveKey) override {
        frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        return inner_->waitForKey(mustHaveKey);
    }
    void busyWait(int64_t micros) override { inner_->busyWait(micros); }
    void bell() override { inner_->bell(); }
    std::vector<uintptr_t> frames;

private:
    at::HostHooks* inner_;
};

TEST(Ems, HundredsOfSubMenuRoundsRunAtConstantStackDepth) {
    setup.settings = emsSettings(true);
    ScriptedAt at;
    at::HostHooks* scripted = at.machine.hooks();
    StackProbe probe(scripted);
    at.machine.setHooks(&probe);
    constexpr int kRounds = 600;
    constexpr int kKeysPerRound = 4;
    std::string keys = "{Enter}";
    int ioEntry = -1, memoryBase = -1, size = -1;
    for (int round = 0; round < kRounds; ++round) {
        int subEditor = round % 3;
        int digit = round % 7;
        (subEditor == 0 ? ioEntry : subEditor == 1 ? memoryBase : size) = digit;
        keys += std::to_string(subEditor) + "{Enter}" + std::to_string(digit) + "{Enter}";
    }
    keys += "{Enter}";
    at.type(keys);
    at::RunEnd end = at.runEditor(editEms).end;
    at.machine.setHooks(scripted);
    EXPECT_EQ(end, at::RunEnd::Returned);
    uint8_t ioCode = static_cast<uint8_t>((kIoBasePorts[ioEntry] - 0x208) / 0x10);
    EXPECT_EQ(setup.settings.emsAddressImage, memoryBase << 4 | ioCode);
    EXPECT_EQ(setup.settings.emsSizeImage, size << 5);
    EXPECT_EQ(workAreaOf(at), workArea(subMenuScreen(true, "")));
    EXPECT_FALSE(at.scrolled());
    // Every depth the loop ever needs is reached in its first rounds.
    ASSERT_GT(probe.frames.size(), static_cast<size_t>(kKeysPerRound * kRounds));
    auto firstRoundsEnd = probe.frames.begin() + kKeysPerRound * 6;
    EXPECT_EQ(*std::min_element(probe.frames.begin(), probe.frames.end()),
              *std::min_element(probe.frames.begin(), firstRoundsEnd));
}

}  // namespace
