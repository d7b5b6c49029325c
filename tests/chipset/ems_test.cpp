// The EMS item: status prompt, sub-menu loop and the three sub-editors.
#include "chipset/ems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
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

// This is the bit of memoryControlImage that the status prompt sets and clears: 2Bh is EMS off,
// 3Bh is EMS on.
constexpr uint8_t kEmsBit = 0x10;

// This is the common start of the cases, which then change single fields. emsAddressImage holds
// two codes, the page frame in bits 7-4 and the I/O base in bits 3-0, so 20h means frame 2 with
// I/O entry 0.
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

// Both texts are padded to 11 characters. The blanks disappear again in the comparison, which
// drops trailing blanks on both sides.
std::string emsLine(bool enabled) {
    return std::string("<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS ") +
           (enabled ? "ENABLED    " : "DISABLED   ");
}

// The line takes rows 2 and 3 and the choices start on row 4, which puts the prompt on row 7. The
// entry is the digit echoed there, or empty.
std::vector<ScreenLines> statusScreen(bool enabled, const std::string& entry) {
    return {{2, {emsLine(enabled), ""}},
            {4, {" 0 = DISABLE EMS ", " 1 = ENABLE  EMS ", "", " EMS STATUS = " + entry}}};
}

// The sub-menu keeps the EMS line and uses the same rows as the status choices. It is one line
// longer, so its prompt stands on row 8, and a full comparison also shows that nothing of the
// status prompt is left.
std::vector<ScreenLines> subMenuScreen(bool enabled, const std::string& entry) {
    return {{2, {emsLine(enabled), ""}},
            {4,
             {" 0 = SETUP EMS I/O BASE ADDRESS ", " 1 = SETUP EMS MEMORY BASE ADDRESS ",
              " 2 = SETUP EMS MEMORY SIZE ", "", " SELECT AN ITEM : " + entry}}};
}

// I/O base entries by their port pair; the code is bits 7-4 of the first port.
const uint16_t kIoBasePorts[7] = {0x208, 0x218, 0x258, 0x268, 0x2A8, 0x2B8, 0x2E8};
// The order must match kIoBasePorts, because the cases use one entry number as index into both
// arrays and as the digit to type.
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

// Entry i starts at C0000H + i * 4000H, and its second pair starts 8000H above the first. For i =
// 4 that gives D0000H and D8000H. The index is also the digit typed and the code stored in bits
// 7-4.
const char* const kFrameTexts[9] = {
    "<C0000H,C4000H>,<C8000H,CC000H> ", "<C4000H,C8000H>,<CC000H,D0000H> ",
    "<C8000H,CC000H>,<D0000H,D4000H> ", "<CC000H,D0000H>,<D4000H,D8000H> ",
    "<D0000H,D4000H>,<D8000H,DC000H> ", "<D4000H,D8000H>,<DC000H,E0000H> ",
    "<D8000H,DC000H>,<E0000H,E4000H> ", "<DC000H,E0000H>,<E4000H,E8000H> ",
    "<E0000H,E4000H>,<E8000H,EC000H> ",
};

// The list is built from kFrameTexts, so the line on row 2 and the entry in the list can't
// disagree. The heading is on row 4, the nine frames on rows 5 to 13 and the prompt on row 15.
std::vector<ScreenLines> memoryBaseScreen(const std::string& current, const std::string& entry) {
    std::vector<std::string> list = {"TYPE           MEMORY BASE ADDRESS "};
    for (int i = 0; i < 9; ++i)
        list.push_back(" " + std::to_string(i) + "   =   " + kFrameTexts[i]);
    list.push_back("");
    list.push_back("EMS MEMORY BASE ADDRESS = " + entry);
    return {{2, {"EMS MEMORY BASE ADDRESS = " + current, ""}}, {4, list}};
}

// These are the texts of the line on row 2, indexed by the code in bits 7-5. The list in
// sizeScreen spaces the same sizes differently, so it is written out there.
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

// One run of the editor on the settings the step before left: the keys typed
// for it, how it ends, the screen and the settings it leaves.
enum class Compare { WorkArea, TheseRows };

// An end of KeysRanOut means that the editor still waited for a key when the script was used up.
// That is how a step gets to compare a screen in the middle of an entry.
struct Step {
    std::string keys;
    at::RunEnd end;
    std::vector<ScreenLines> screen;
    SetupSettings settings;
    // WorkArea: rows 1-24 are the lines given and blanks; TheseRows: the rows
    // given are as given, the others are not looked at.
    Compare compare = Compare::WorkArea;
};

// The start is loaded once per case. Later steps work on whatever settings and screen the earlier
// ones left, so their order matters.
struct EmsCase {
    std::string name;
    SetupSettings start;
    std::vector<Step> steps;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name with a
// failure; otherwise it would dump the bytes of the structure.
void PrintTo(const EmsCase& c, std::ostream* os) {
    *os << c.name;
}

// Valid for 0 to 9 only, since the result is a single character counted up from '0'.
std::string digitKey(int digit) {
    return std::string(1, static_cast<char>('0' + digit));
}

std::string hexName(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    // The braces matter: they build a string from two characters, where parentheses would select
    // the constructor taking a count and a character. 5Bh comes out as "5Bh", letters and digits
    // only, as a test name needs.
    return std::string{digits[value >> 4], digits[value & 0x0F]} + "h";
}

// The change is passed as a plain function pointer, so a lambda given here must not capture
// anything.
SetupSettings withEms(bool enabled, void (*change)(SetupSettings&)) {
    SetupSettings s = emsSettings(enabled);
    change(s);
    return s;
}

// The status prompt: Enter, enabling, disabling, and the memory rules.
std::vector<EmsCase> statusCases() {
    std::vector<EmsCase> cases;
    SetupSettings disabled = emsSettings(false);
    cases.push_back({"DisabledEnterReturnsWithoutTheSubMenu",
                     disabled,
                     {{"{Enter}", at::RunEnd::Returned, statusScreen(false, ""), disabled}}});

    // Below 1 MB with shadow RAM on, the rules would refuse: they are not asked.
    SetupSettings belowOneMb = withEms(true, [](SetupSettings& s) {
        s.bank01Image = 0x40;
        s.shadowImage = 0x88;
    });
    // The first Enter accepts the enabled status and opens the sub-menu. There the 1 is typed and
    // taken back, so the last Enter meets an empty entry and leaves the editor instead of opening
    // a sub-editor.
    cases.push_back(
        {"EnabledEnterOpensTheSubMenuWithoutTheRules",
         belowOneMb,
         {{"{Enter}1{Bksp}{Enter}", at::RunEnd::Returned, subMenuScreen(true, ""), belowOneMb}}});

    // Every other bit of 4Fh set: kept.
    SetupSettings otherBits = withEms(false, [](SetupSettings& s) { s.memoryControlImage = 0xCF; });
    SetupSettings enabled = otherBits;
    // Only bit 4 is added: CFh becomes DFh. Enabling also writes F0h to cmos4DImage, which was 00h
    // before.
    enabled.memoryControlImage = 0xDF;
    enabled.cmos4DImage = 0xF0;
    // The first step stops with the 1 typed but not confirmed, and the settings must still be the
    // old ones. The second runs the editor afresh, and there Enter stores the choice and goes
    // straight on to the sub-menu.
    cases.push_back({"EnablingSets4DhAndOpensTheSubMenu",
                     otherBits,
                     {{"1", at::RunEnd::KeysRanOut, statusScreen(false, "1"), otherBits},
                      {"1{Enter}2", at::RunEnd::KeysRanOut, subMenuScreen(true, "2"), enabled}}});

    SetupSettings allOn = withEms(true, [](SetupSettings& s) {
        s.memoryControlImage = 0xFF;
        s.cmos4DImage = 0xF0;
        s.emsAddressImage = 0x8E;
        s.emsSizeImage = 0xFF;
    });
    // FFh without bit 4 is EFh, and no other field may change. The first step still shows ENABLED,
    // because the line was printed before the choice; the second step opens the editor again to
    // see DISABLED.
    SetupSettings off = allOn;
    off.memoryControlImage = 0xEF;
    cases.push_back({"DisablingKeepsTheAddressSizeAnd4Dh",
                     allOn,
                     {{"0{Enter}", at::RunEnd::Returned, statusScreen(true, "0"), off},
                      {"{Enter}",
                       at::RunEnd::Returned,
                       {{2, {"<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS DISABLED"}}},
                       off,
                       Compare::TheseRows}}});
    return cases;
}

// The rules are asked also when EMS is on already; a refusal keeps all four images.
std::vector<EmsCase> refusalCases() {
    struct Refusal {
        bool enabled;
        uint8_t shadow;
        int message;
    };
    std::vector<EmsCase> cases;
    // With shadow RAM off the expected refusal is message 5, with it on message 6. 84h and 81h set
    // different bits of the shadow image, and either one must count as on.
    for (const Refusal& r : {Refusal{false, 0x80, 5}, Refusal{false, 0x84, 6},
                             Refusal{true, 0x81, 6}, Refusal{true, 0x80, 5}}) {
        SetupSettings before = emsSettings(r.enabled);
        before.bank01Image = 0x40;  // 256 KB / 000 KB, bank 2/3 disabled: below 1 MB
        before.shadowImage = r.shadow;
        // These three values differ from anything enabling would leave behind; a stray write of
        // F0h to cmos4DImage, for example, would show against 12h.
        before.cmos4DImage = 0x12;
        before.emsAddressImage = 0x5B;
        before.emsSizeImage = 0x6A;
        std::vector<ScreenLines> refused = statusScreen(r.enabled, "1");
        refused.push_back({kRefusalRow, refusalLines(r.message)});
        // Esc and 2 must not dismiss the refusal, nor may the 2 appear at the prompt. The second
        // step shows the unchanged status by its effect: Enter opens the sub-menu and waits for
        // keys if EMS is on, and returns if it is off.
        cases.push_back({"ARefusedEnableChangesNothing" + std::string(r.enabled ? "On" : "Off") +
                             "Shadow" + hexName(r.shadow) + "Message" + std::to_string(r.message),
                         before,
                         {{"1{Enter}{Esc}2{Enter}", at::RunEnd::Returned, refused, before},
                          {"{Enter}",
                           r.enabled ? at::RunEnd::KeysRanOut : at::RunEnd::Returned,
                           {{2, {emsLine(r.enabled)}}},
                           before,
                           Compare::TheseRows}}});
    }
    return cases;
}

std::vector<EmsCase> ioBaseCases() {
    std::vector<EmsCase> cases;
    for (int entry = 0; entry < 7; ++entry) {
        for (uint8_t start : {0x00, 0xFF, 0x83}) {
            SetupSettings before = emsSettings(true);
            before.emsAddressImage = start;
            SetupSettings after = before;
            // Entry 4 has port 2A8h, and (2A8h - 208h) / 10h = Ah. From a start of 83h the image
            // becomes 8Ah: the high nibble, which holds the page frame, is kept.
            const uint8_t code = static_cast<uint8_t>((kIoBasePorts[entry] - 0x208) / 0x10);
            after.emsAddressImage = static_cast<uint8_t>((start & 0xF0) | code);
            // Store it, then open the I/O base screen again.
            cases.push_back(
                {"IoBaseEntry" + digitKey(entry) + "StoresItsCodeFrom" + hexName(start),
                 before,
                 {{"{Enter}0{Enter}" + digitKey(entry) + "{Enter}0{Enter}", at::RunEnd::KeysRanOut,
                   ioBaseScreen(kIoBaseTexts[entry], ""), after}}});
        }
    }
    // Codes no entry stores (only from CMOS) are shown by the same rule.
    for (int code = 0; code < 16; ++code) {
        // The ranges lead each stored code back to its own entry: 0, 1, 5, 6, 10, 11 and 14 give
        // entries 0 to 6. The codes between share an entry with one of these, so 2 shows 258H /
        // 259H just as 5 does, and 15 falls back to entry 0.
        const int entry = code <= 2    ? code
                          : code <= 7  ? code - 3
                          : code <= 11 ? code - 6
                          : code <= 14 ? code - 8
                                       : 0;
        SetupSettings before = emsSettings(true);
        before.emsAddressImage = static_cast<uint8_t>(0x90 | code);
        // The 5 is typed to show that the echo is independent of the entry displayed; without
        // Enter it must not be stored.
        cases.push_back({"IoBaseScreenShowsTheEntryOfCode" + std::to_string(code),
                         before,
                         {{"{Enter}0{Enter}5", at::RunEnd::KeysRanOut,
                           ioBaseScreen(kIoBaseTexts[entry], "5"), before}}});
    }
    return cases;
}

std::vector<EmsCase> memoryBaseCases() {
    std::vector<EmsCase> cases;
    // The 9 typed first lies outside the list and must be ignored, so the digit after it is the
    // one stored. Digit 4 turns EBh into 4Bh, leaving the I/O base code in the low nibble alone.
    for (int digit = 0; digit < 9; ++digit) {
        SetupSettings before = emsSettings(true);
        before.emsAddressImage = 0xEB;
        SetupSettings after = before;
        after.emsAddressImage = static_cast<uint8_t>(digit << 4 | 0x0B);
        cases.push_back(
            {"MemoryBaseStoresDigit" + digitKey(digit) + "InTheHighNibble",
             before,
             {{"{Enter}1{Enter}9" + digitKey(digit) + "{Enter}1{Enter}", at::RunEnd::KeysRanOut,
               memoryBaseScreen(kFrameTexts[digit], ""), after}}});
    }
    // A code of 9-14 is none of the page frames; 15 shows as the first one.
    // Enter without a digit changes nothing and goes back to the sub-menu.
    for (int code = 9; code < 16; ++code) {
        SetupSettings before = emsSettings(true);
        before.emsAddressImage = static_cast<uint8_t>(code << 4 | 0x05);
        const std::string current = code == 15 ? kFrameTexts[0] : "NOT DEFINED";
        // Two steps per code: the first leaves the sub-editor with an empty entry and must end in
        // the sub-menu, the second opens the screen again and finds the same code. For code 15 the
        // image is F5h throughout.
        cases.push_back(
            {"MemoryBaseScreenForCode" + std::to_string(code),
             before,
             {{"{Enter}1{Enter}{Enter}", at::RunEnd::KeysRanOut, subMenuScreen(true, ""), before},
              {"{Enter}1{Enter}", at::RunEnd::KeysRanOut, memoryBaseScreen(current, ""), before}}});
    }
    return cases;
}

std::vector<EmsCase> sizeCases() {
    std::vector<EmsCase> cases;
    for (int digit = 0; digit < 8; ++digit) {
        for (uint8_t start : {0x00, 0xFF, 0x35}) {
            SetupSettings before = emsSettings(true);
            before.emsSizeImage = start;
            SetupSettings after = before;
            // Bits 4-0 are kept: digit 3 from 35h gives 60h | 15h = 75h. The 8 in the keys is one
            // past the last size and must not be taken.
            after.emsSizeImage = static_cast<uint8_t>(digit << 5 | (start & 0x1F));
            cases.push_back(
                {"SizeStoresDigit" + digitKey(digit) + "InBits7To5From" + hexName(start),
                 before,
                 {{"{Enter}2{Enter}8" + digitKey(digit) + "{Enter}2{Enter}", at::RunEnd::KeysRanOut,
                   sizeScreen(kSizeTexts[digit], ""), after}}});
        }
    }
    return cases;
}

// The sub-editors' screens with the entry typed, not yet stored.
std::vector<EmsCase> typedEntryCases() {
    // 2Ah decodes to frame 2 and I/O code Ah, shown as 2A8H / 2A9H; 60h is size 3. The entries
    // typed differ from these, so a line that followed the typing instead of the stored value
    // would fail.
    SetupSettings s = emsSettings(true);
    s.emsAddressImage = 0x2A;
    s.emsSizeImage = 0x60;
    const at::RunEnd out = at::RunEnd::KeysRanOut;
    return {
        {"IoBaseWithTheEntryTyped",
         s,
         {{"{Enter}0{Enter}6", out, ioBaseScreen(" 2A8H / 2A9H ", "6"), s}}},
        {"MemoryBaseWithTheEntryTyped",
         s,
         {{"{Enter}1{Enter}8", out, memoryBaseScreen(kFrameTexts[2], "8"), s}}},
        {"SizeWithTheEntryTyped", s, {{"{Enter}2{Enter}7", out, sizeScreen("   3  MB ", "7"), s}}},
        {"SizeWithTheEntryTakenBack",
         s,
         {{"{Enter}2{Enter}7{Bksp}", out, sizeScreen("   3  MB ", ""), s}}},
    };
}

std::vector<EmsCase> allCases() {
    std::vector<EmsCase> all;
    // A new group of cases has to be added to this list to run at all. Names must be unique over
    // all the groups, because GoogleTest takes them as the test names.
    for (auto make :
         {statusCases, refusalCases, ioBaseCases, memoryBaseCases, sizeCases, typedEntryCases}) {
        std::vector<EmsCase> part = make();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

void expectScreen(const ScriptedAt& at, const Step& step) {
    if (step.compare == Compare::WorkArea) {
        EXPECT_EQ(workAreaOf(at), workArea(step.screen));
        return;
    }
    // workArea starts with row 1, so screen row r is element r - 1. Taking the expected text from
    // there applies the same trimming of trailing blanks as the full comparison.
    const std::vector<std::string> expected = workArea(step.screen);
    for (const ScreenLines& block : step.screen) {
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            const int row = block.firstRow + static_cast<int>(i);
            EXPECT_EQ(at.row(row), expected[row - 1]) << "row " << row;
        }
    }
}

class EmsEditor : public testing::TestWithParam<EmsCase> {};

// One board serves all the steps, so each run starts on the screen the last one left, and a line
// not cleared properly shows up in the next comparison.
TEST_P(EmsEditor, LeavesTheScreenAndTheSettingsOfEachStep) {
    const EmsCase& c = GetParam();
    setup.settings = c.start;
    ScriptedAt at;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("keys " + step.keys);
        at.type(step.keys);
        EXPECT_EQ(at.runEditor(editEms).end, step.end);
        expectScreen(at, step);
        EXPECT_EQ(setup.settings, step.settings);
        EXPECT_FALSE(at.scrolled());
    }
}

// allCases runs when the tests are registered, before any board exists, so the case functions may
// only build data.
INSTANTIATE_TEST_SUITE_P(Cases, EmsEditor, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<EmsCase>& info) {
                             return info.param.name;
                         });

// The sub-editors clear from row 1: whatever stood there goes.
void rowOneThenEms() {
    // The $ ends the string for printText and isn't printed. The cursor then goes to row 2, where
    // the other tests expect the EMS line.
    setCursor(1, 0);
    printText("ROW ONE$");
    setCursor(2, 0);
    editEms();
}

TEST(Ems, SubEditorsClearFromRowOne) {
    setup.settings = emsSettings(true);
    ScriptedAt at;
    // Opening the sub-menu and leaving it again must not touch row 1. Only the second run, which
    // enters the size editor, may clear it, and workAreaOf includes row 1 in that comparison.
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
    // The probe stands between the machine and the hooks that feed the keys. Each call has to be
    // passed on, or the script would no longer drive the program.
    explicit StackProbe(at::HostHooks* inner) : inner_(inner) {}
    bool waitForKey(bool mustHaveKey) override {
        // The frame address of this call stands for the depth of its callers. On a stack that
        // grows downwards, a lower address means a deeper stack.
        frames.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        return inner_->waitForKey(mustHaveKey);
    }
    void busyWait(int64_t micros) override { inner_->busyWait(micros); }
    void bell() override { inner_->bell(); }
    std::vector<uintptr_t> frames;

private:
    // Not owned: the wrapped hooks must outlive the probe.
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
        // Taking the digit modulo 7 keeps it within 0 to 6, which all three sub-editors accept.
        // The last rounds are 597, 598 and 599, leaving I/O entry 2, frame 3 and size 4, so the
        // final images are 35h and 80h.
        int digit = round % 7;
        (subEditor == 0 ? ioEntry : subEditor == 1 ? memoryBase : size) = digit;
        keys += std::to_string(subEditor) + "{Enter}" + std::to_string(digit) + "{Enter}";
    }
    // The first Enter opened the sub-menu and this one, on an empty entry, leaves it. That makes
    // 2402 keys in all, just over the 2400 that the count check below asks to be exceeded.
    keys += "{Enter}";
    at.type(keys);
    at::RunEnd end = at.runEditor(editEms).end;
    // The probe is destroyed before the board, being declared after it. Putting the old hooks back
    // here keeps the machine from holding a pointer to a dead object, even if a check below ends
    // the test early.
    at.machine.setHooks(scripted);
    EXPECT_EQ(end, at::RunEnd::Returned);
    uint8_t ioCode = static_cast<uint8_t>((kIoBasePorts[ioEntry] - 0x208) / 0x10);
    EXPECT_EQ(setup.settings.emsAddressImage, memoryBase << 4 | ioCode);
    EXPECT_EQ(setup.settings.emsSizeImage, size << 5);
    EXPECT_EQ(workAreaOf(at), workArea(subMenuScreen(true, "")));
    EXPECT_FALSE(at.scrolled());
    // Every depth the loop ever needs is reached in its first rounds.
    ASSERT_GT(probe.frames.size(), static_cast<size_t>(kKeysPerRound * kRounds));
    // The first 24 waits take in each sub-editor at least once. If every round called the menu
    // anew instead of looping, the lowest address would keep falling over 600 rounds and the two
    // minima would differ.
    auto firstRoundsEnd = probe.frames.begin() + kKeysPerRound * 6;
    EXPECT_EQ(*std::min_element(probe.frames.begin(), probe.frames.end()),
              *std::min_element(probe.frames.begin(), firstRoundsEnd));
}

}  // namespace
