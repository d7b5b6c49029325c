// The on-board memory rules: the classification tables, the verdict tables
// and the refusal messages, driven as the editors call them.
#include "chipset/memory_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor_screen.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using chipset_test::kClosingLine;
using chipset_test::kRefusalRow;
using chipset_test::refusalLines;
using chipset_test::ScreenLines;
using chipset_test::workArea;
using chipset_test::workAreaOf;
using testing_at::ScriptedAt;

// The fields the rules read, taken from the bank images by their register layout.
struct RuleInputs {
    // v01 and v23 are bits 7-5 of a bank image, that is type code and second-bank flag together;
    // t23 is the type code of bank 2/3 alone. The tables need t23 because a disabled bank 2/3 may
    // still have its flag set: 30h gives v23 = 1 but t23 = 0.
    int v01, v23, t23;
    int digit;
};

RuleInputs inputsOf(uint8_t bank01, uint8_t bank23, int digit) {
    return {bank01 >> 5, bank23 >> 5, bank23 >> 6, digit};
}

// One condition with the class it leads to. The rows of a table must cover every input exactly
// once, so their order has no meaning and a new row must not overlap an old one.
struct ClassRow {
    const char* row;
    std::function<bool(const RuleInputs&)> when;
    OnBoardMemoryClass memoryClass;
};

// Shadow RAM and EMS: the current images.
const std::vector<ClassRow> kCurrentImagesTable = {
    {"T23 0, V01 < 5", [](const RuleInputs& i) { return i.t23 == 0 && i.v01 < 5; },
     OnBoardMemoryClass::BelowOneMb},
    {"T23 0, V01 = 5", [](const RuleInputs& i) { return i.t23 == 0 && i.v01 == 5; },
     OnBoardMemoryClass::ExactlyOneMb},
    {"T23 0, V01 > 5", [](const RuleInputs& i) { return i.t23 == 0 && i.v01 > 5; },
     OnBoardMemoryClass::AboveOneMb},
    {"T23 1-3, V23 not 4", [](const RuleInputs& i) { return i.t23 >= 1 && i.v23 != 4; },
     OnBoardMemoryClass::AboveOneMb},
    {"T23 1-3, V23 4, V01 2 or 4",
     [](const RuleInputs& i) { return i.t23 >= 1 && i.v23 == 4 && (i.v01 == 2 || i.v01 == 4); },
     OnBoardMemoryClass::ExactlyOneMb},
    {"T23 1-3, V23 4, V01 other",
     [](const RuleInputs& i) { return i.t23 >= 1 && i.v23 == 4 && i.v01 != 2 && i.v01 != 4; },
     OnBoardMemoryClass::AboveOneMb},
};

// Bank 0/1: the digit is the new bank 0/1 configuration.
const std::vector<ClassRow> kNewBank01Table = {
    {"d 0, V23 < 4", [](const RuleInputs& i) { return i.digit == 0 && i.v23 < 4; },
     OnBoardMemoryClass::BelowOneMb},
    {"d 0, V23 = 4", [](const RuleInputs& i) { return i.digit == 0 && i.v23 == 4; },
     OnBoardMemoryClass::ExactlyOneMb},
    {"d 0, V23 > 4", [](const RuleInputs& i) { return i.digit == 0 && i.v23 > 4; },
     OnBoardMemoryClass::AboveOneMb},
    {"d 1", [](const RuleInputs& i) { return i.digit == 1; }, OnBoardMemoryClass::AboveOneMb},
    {"d 2, T23 0", [](const RuleInputs& i) { return i.digit == 2 && i.t23 == 0; },
     OnBoardMemoryClass::BelowOneMb},
    {"d 2, T23 not 0", [](const RuleInputs& i) { return i.digit == 2 && i.t23 != 0; },
     OnBoardMemoryClass::AboveOneMb},
    {"d 3, T23 0", [](const RuleInputs& i) { return i.digit == 3 && i.t23 == 0; },
     OnBoardMemoryClass::ExactlyOneMb},
    {"d 3, T23 not 0", [](const RuleInputs& i) { return i.digit == 3 && i.t23 != 0; },
     OnBoardMemoryClass::AboveOneMb},
    {"d 4 or more", [](const RuleInputs& i) { return i.digit >= 4; },
     OnBoardMemoryClass::AboveOneMb},
};

// Bank 2/3: the digit is the new bank 2/3 configuration.
const std::vector<ClassRow> kNewBank23Table = {
    {"d 0, V01 < 5", [](const RuleInputs& i) { return i.digit == 0 && i.v01 < 5; },
     OnBoardMemoryClass::BelowOneMb},
    {"d 0, V01 = 5", [](const RuleInputs& i) { return i.digit == 0 && i.v01 == 5; },
     OnBoardMemoryClass::ExactlyOneMb},
    {"d 0, V01 > 5", [](const RuleInputs& i) { return i.digit == 0 && i.v01 > 5; },
     OnBoardMemoryClass::AboveOneMb},
    {"d 1, V01 2 or 4",
     [](const RuleInputs& i) { return i.digit == 1 && (i.v01 == 2 || i.v01 == 4); },
     OnBoardMemoryClass::ExactlyOneMb},
    {"d 1, V01 other", [](const RuleInputs& i) { return i.digit == 1 && i.v01 != 2 && i.v01 != 4; },
     OnBoardMemoryClass::AboveOneMb},
    {"d 2 or more", [](const RuleInputs& i) { return i.digit >= 2; },
     OnBoardMemoryClass::AboveOneMb},
};

// Only the bank items judge a proposed digit. The shadow RAM and EMS items leave the banks alone,
// so they are judged by the images now in the settings.
const std::vector<ClassRow>& classTableOf(MemoryRuleItem item) {
    if (item == MemoryRuleItem::RuleBank01) return kNewBank01Table;
    if (item == MemoryRuleItem::RuleBank23) return kNewBank23Table;
    return kCurrentImagesTable;
}

// The one row of the item's table that matches; every table must have exactly one.
std::optional<OnBoardMemoryClass> expectedClass(MemoryRuleItem item, const RuleInputs& in) {
    std::optional<OnBoardMemoryClass> found;
    int matches = 0;
    // The loop does not stop at the first match, because a second one must be noticed: a gap and
    // an overlap both end in nullopt. With RuleEms, bank 0/1 at 40h and bank 2/3 at 80h, V01 is 2,
    // V23 is 4 and T23 is 2, so only the fifth row matches and gives ExactlyOneMb.
    for (const ClassRow& row : classTableOf(item)) {
        if (row.when(in)) {
            found = row.memoryClass;
            ++matches;
        }
    }
    if (matches != 1) return std::nullopt;
    return found;
}

// One outcome of the rules for a set of classes. A nullopt flag matches either state, and the
// message number is the index that refusalLines() takes.
struct VerdictRow {
    std::optional<bool> shadowInUse;  // nullopt: not consulted
    std::optional<bool> emsEnabled;
    std::set<OnBoardMemoryClass> classes;
    int message;  // 0: accepted
};

// The state of the shadow RAM itself plays no part when the BIOS shadow RAM is judged. EMS raises
// the limit: without it exactly 1 MB is enough, with it the memory must be above 1 MB.
const std::vector<VerdictRow> kBiosShadowVerdicts = {
    {std::nullopt, true, {OnBoardMemoryClass::AboveOneMb}, 0},
    {std::nullopt, true, {OnBoardMemoryClass::BelowOneMb, OnBoardMemoryClass::ExactlyOneMb}, 2},
    {std::nullopt, false, {OnBoardMemoryClass::ExactlyOneMb, OnBoardMemoryClass::AboveOneMb}, 0},
    {std::nullopt, false, {OnBoardMemoryClass::BelowOneMb}, 1},
};
const std::vector<VerdictRow> kVideoShadowVerdicts = {
    {std::nullopt, true, {OnBoardMemoryClass::AboveOneMb}, 0},
    {std::nullopt, true, {OnBoardMemoryClass::BelowOneMb, OnBoardMemoryClass::ExactlyOneMb}, 4},
    {std::nullopt, false, {OnBoardMemoryClass::ExactlyOneMb, OnBoardMemoryClass::AboveOneMb}, 0},
    {std::nullopt, false, {OnBoardMemoryClass::BelowOneMb}, 3},
};
// The mirror image of the two shadow tables: here shadow RAM in use raises the limit from 1 MB to
// above 1 MB, and the EMS state is not consulted.
const std::vector<VerdictRow> kEmsVerdicts = {
    {true, std::nullopt, {OnBoardMemoryClass::AboveOneMb}, 0},
    {true, std::nullopt, {OnBoardMemoryClass::BelowOneMb, OnBoardMemoryClass::ExactlyOneMb}, 6},
    {false, std::nullopt, {OnBoardMemoryClass::ExactlyOneMb, OnBoardMemoryClass::AboveOneMb}, 0},
    {false, std::nullopt, {OnBoardMemoryClass::BelowOneMb}, 5},
};
// A bank change is judged against both features. Exactly 1 MB is refused only with both on (8).
// Below 1 MB passes with both off, is refused with 7 for one feature and with 9 for both.
const std::vector<VerdictRow> kBankVerdicts = {
    {std::nullopt, std::nullopt, {OnBoardMemoryClass::AboveOneMb}, 0},
    {false, std::nullopt, {OnBoardMemoryClass::ExactlyOneMb}, 0},
    {true, false, {OnBoardMemoryClass::ExactlyOneMb}, 0},
    {true, true, {OnBoardMemoryClass::ExactlyOneMb}, 8},
    {false, false, {OnBoardMemoryClass::BelowOneMb}, 0},
    {false, true, {OnBoardMemoryClass::BelowOneMb}, 7},
    {true, false, {OnBoardMemoryClass::BelowOneMb}, 7},
    {true, true, {OnBoardMemoryClass::BelowOneMb}, 9},
};

// Both bank items come through the default branch, and so would an item added later without a case
// of its own.
const std::vector<VerdictRow>& verdictTableOf(MemoryRuleItem item) {
    switch (item) {
        case MemoryRuleItem::RuleBiosShadow:
            return kBiosShadowVerdicts;
        case MemoryRuleItem::RuleVideoShadow:
            return kVideoShadowVerdicts;
        case MemoryRuleItem::RuleEms:
            return kEmsVerdicts;
        default:
            return kBankVerdicts;
    }
}

std::optional<int> expectedMessage(MemoryRuleItem item, OnBoardMemoryClass memoryClass,
                                   bool shadowInUse, bool emsEnabled) {
    std::optional<int> found;
    int matches = 0;
    for (const VerdictRow& row : verdictTableOf(item)) {
        // The first half of the condition asks whether the optional holds a value, not whether
        // that value is true. A row with false is therefore still compared, while a row with
        // nullopt lets either state through.
        if (row.shadowInUse && *row.shadowInUse != shadowInUse) continue;
        if (row.emsEnabled && *row.emsEnabled != emsEnabled) continue;
        if (!row.classes.count(memoryClass)) continue;
        found = row.message;
        ++matches;
    }
    // nullopt means a hole or an overlap in the table and is different from message 0, which is a
    // found row that accepts. Callers must test the optional before using the number.
    if (matches != 1) return std::nullopt;
    return found;
}

// What the bank editors write (Cpu286), with bit 4 of bank 2/3 as the commit
// leaves it; 80h is the bank 0/1 default.
const uint8_t kBank01Written[] = {0x40, 0xC0, 0x60, 0xA0, 0xE0, 0x80};
const uint8_t kBank23Written[] = {0x10, 0x30, 0x80, 0xC0, 0xB0, 0xE0};
// 81h and C0h count as in use although the menu shows both shadow RAMs off.
const uint8_t kShadowImages[] = {0x80, 0x88, 0x84, 0x8C, 0x81, 0xC0};
// EMS is bit 4 alone; the other bits of 4Fh must not count.
const uint8_t kMemoryControlImages[] = {0x2B, 0x3B, 0xEF, 0x10};
const MemoryRuleItem kItems[] = {MemoryRuleItem::RuleBiosShadow, MemoryRuleItem::RuleVideoShadow,
                                 MemoryRuleItem::RuleEms, MemoryRuleItem::RuleBank01,
                                 MemoryRuleItem::RuleBank23};

// at.run() is given a function without parameters or result, so the item, the digit and the
// verdict pass through these globals. The first two must be set before each run.
MemoryRuleItem gItem;
uint8_t gDigit;
RuleVerdict gVerdict;

void askRules() {
    gVerdict = checkMemoryRules(gItem, gDigit);
}

void prepareCpu286(const SetupSettings& settings) {
    // Assigning {} first drops whatever an earlier case left behind. It wipes the settings too, so
    // it has to come before they are assigned.
    setup = {};
    setup.chipsetMode = ChipsetMode::Extended;
    setup.cpuClass = CpuClass::Cpu286;
    setup.settings = settings;
}

SetupSettings settingsWith(uint8_t bank01, uint8_t bank23, uint8_t shadow, uint8_t control) {
    SetupSettings s{};
    s.bank01Image = bank01;
    s.bank23Image = bank23;
    s.shadowImage = shadow;
    s.memoryControlImage = control;
    // These four images get nonzero values, so that a stray write or a clearing shows up when the
    // settings are compared after the run.
    s.cmos4AImage = 0x80;
    s.cmos4DImage = 0x5A;
    s.emsAddressImage = 0x20;
    s.emsSizeImage = 0x40;
    return s;
}

// The int parameter matters: a uint8_t sent to the stream would come out as a character. There is
// no padding, so 10 reads Ah.
std::string hex(int v) {
    std::ostringstream out;
    out << std::hex << std::uppercase << v << "h";
    return out.str();
}

// The screen after a verdict: the message from row 13 with the cursor behind
// its closing line and one bell, or nothing at all.
std::string screenProblem(const ScriptedAt& at, int message) {
    // With no block added, workArea() yields 24 blank rows, so an accepted verdict must leave the
    // work area empty. The function returns the first difference it finds, and an empty string
    // when all is as expected.
    std::vector<ScreenLines> blocks;
    if (message != 0) blocks.push_back({kRefusalRow, refusalLines(message)});
    if (workAreaOf(at) != workArea(blocks)) return "screen differs";
    if (at.bells() != (message != 0 ? 1 : 0)) return "bells " + std::to_string(at.bells());
    if (message != 0) {
        int lastRow = kRefusalRow + static_cast<int>(refusalLines(message).size()) - 1;
        // The column is compared with the full length of the closing line, trailing blanks
        // included. The row comparison above drops those blanks, so this check is what shows that
        // they were printed.
        if (at.machine.video.cursorRow(0) != lastRow ||
            at.machine.video.cursorColumn(0) != kClosingLine.size()) {
            return "cursor not behind the closing line";
        }
    }
    if (at.scrolled()) return "scrolled";
    return "";
}

TEST(MemoryRules, VerdictsFollowTheTablesForEveryWrittenConfiguration) {
    // Failures are collected instead of being reported one by one, since the loops run through 6 *
    // 6 * 6 * 4 * 5 * 5 = 21600 cases and one wrong rule can fail a great number of them.
    std::vector<std::string> failures;
    int refusals = 0;
    for (uint8_t bank01 : kBank01Written) {
        for (uint8_t bank23 : kBank23Written) {
            for (uint8_t shadow : kShadowImages) {
                for (uint8_t control : kMemoryControlImages) {
                    for (MemoryRuleItem item : kItems) {
                        for (uint8_t digit = 0; digit <= 4; ++digit) {
                            std::string what = "item " + std::to_string(int(item)) + " digit " +
                                               std::to_string(digit) + " bank01 " + hex(bank01) +
                                               " bank23 " + hex(bank23) + " shadow " + hex(shadow) +
                                               " 4Fh " + hex(control);
                            auto memoryClass = expectedClass(item, inputsOf(bank01, bank23, digit));
                            ASSERT_TRUE(memoryClass) << "class table incomplete: " << what;
                            // Any shadow image other than 80h counts as in use, 81h and C0h
                            // included. For EMS bit 4 decides alone: EFh is off although the other
                            // seven bits are set, and 10h is on.
                            auto message = expectedMessage(item, *memoryClass, shadow != 0x80,
                                                           (control & 0x10) != 0);
                            ASSERT_TRUE(message) << "verdict table incomplete: " << what;

                            SetupSettings before = settingsWith(bank01, bank23, shadow, control);
                            prepareCpu286(before);
                            gItem = item;
                            gDigit = digit;
                            // The verdict starts as the opposite of the expected one, so a run
                            // that does not store its own fails.
                            gVerdict = *message ? RuleVerdict::Accepted : RuleVerdict::Refused;
                            ScriptedAt at;
                            at.type("{Enter}");
                            at::RunResult result = at.run(askRules);
                            RuleVerdict expected =
                                *message ? RuleVerdict::Refused : RuleVerdict::Accepted;
                            std::string problem;
                            // The order of the checks counts: after a run that did not return,
                            // verdict and screen say nothing about the rules, so only the first
                            // problem found is recorded.
                            if (result.end != at::RunEnd::Returned) {
                                problem = "did not return";
                            } else if (gVerdict != expected) {
                                problem = "verdict";
                            } else if (before != setup.settings) {
                                problem = "settings changed";
                            } else {
                                problem = screenProblem(at, *message);
                            }
                            if (!problem.empty()) {
                                failures.push_back(what + ": " + problem + " (expected message " +
                                                   std::to_string(*message) + ")");
                            }
                            if (*message) ++refusals;
                        }
                    }
                }
            }
        }
    }
    std::string shown;
    for (size_t i = 0; i < failures.size() && i < 20; ++i) shown += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " cases differ, first ones:\n" << shown;
    // A pass also needs at least one refused case, so tables that accept everything would fail
    // here.
    EXPECT_GT(refusals, 0);
}

// The cases a user meets first, each with its verdict stated on its own.
TEST(MemoryRules, NamedCases) {
    struct NamedCase {
        const char* what;
        MemoryRuleItem item;
        uint8_t digit, bank01, bank23, shadow, control;
        int message;
    };
    // The message numbers are written out here and do not come from the tables above, so a wrong
    // table entry cannot carry over. A0h with 10h gives V01 = 5 and T23 = 0, exactly 1 MB: BIOS
    // shadow RAM is accepted with 2Bh and refused with message 2 with 3Bh.
    const NamedCase cases[] = {
        {"exactly 1 MB, BIOS shadow", MemoryRuleItem::RuleBiosShadow, 1, 0xA0, 0x10, 0x80, 0x2B, 0},
        {"exactly 1 MB with EMS, BIOS shadow", MemoryRuleItem::RuleBiosShadow, 1, 0xA0, 0x10, 0x80,
         0x3B, 2},
        {"256 KB, video shadow", MemoryRuleItem::RuleVideoShadow, 1, 0x40, 0x10, 0x80, 0x2B, 3},
        {"video shadow on does not count for BIOS", MemoryRuleItem::RuleBiosShadow, 1, 0xA0, 0x10,
         0x84, 0x2B, 0},
        {"BIOS shadow on does not count for video", MemoryRuleItem::RuleVideoShadow, 1, 0xA0, 0x10,
         0x88, 0x2B, 0},
        {"exactly 1 MB, EMS", MemoryRuleItem::RuleEms, 1, 0xA0, 0x10, 0x80, 0x2B, 0},
        {"exactly 1 MB with BIOS shadow, EMS", MemoryRuleItem::RuleEms, 1, 0xA0, 0x10, 0x88, 0x2B,
         6},
        {"exactly 1 MB with video shadow, EMS", MemoryRuleItem::RuleEms, 1, 0xA0, 0x10, 0x84, 0x2B,
         6},
        {"81h is shadow in use for EMS", MemoryRuleItem::RuleEms, 1, 0xA0, 0x10, 0x81, 0x2B, 6},
        {"C0h is shadow in use for EMS", MemoryRuleItem::RuleEms, 1, 0xA0, 0x10, 0xC0, 0x2B, 6},
        {"81h is shadow in use for the banks", MemoryRuleItem::RuleBank23, 0, 0x40, 0x80, 0x81,
         0x2B, 7},
        {"C0h is shadow in use for the banks", MemoryRuleItem::RuleBank23, 0, 0x40, 0x80, 0xC0,
         0x2B, 7},
        {"nothing on, below 1 MB", MemoryRuleItem::RuleBank23, 0, 0x40, 0x80, 0x80, 0x2B, 0},
        {"nothing on, 256 KB bank 0/1", MemoryRuleItem::RuleBank01, 0, 0xE0, 0x10, 0x80, 0x2B, 0},
        {"shadow on, bank 2/3 256 KB", MemoryRuleItem::RuleBank23, 1, 0x40, 0x10, 0x88, 0x2B, 0},
        {"shadow on, bank 2/3 disabled", MemoryRuleItem::RuleBank23, 0, 0x40, 0x80, 0x88, 0x2B, 7},
        {"both on, bank 0/1 256/256", MemoryRuleItem::RuleBank01, 3, 0x40, 0x10, 0x88, 0x3B, 8},
        {"both on, bank 0/1 256/064", MemoryRuleItem::RuleBank01, 2, 0x40, 0x10, 0x88, 0x3B, 9},
    };
    for (const NamedCase& c : cases) {
        prepareCpu286(settingsWith(c.bank01, c.bank23, c.shadow, c.control));
        gItem = c.item;
        gDigit = c.digit;
        ScriptedAt at;
        at.type("{Enter}");
        at.run(askRules);
        EXPECT_EQ(gVerdict, c.message ? RuleVerdict::Refused : RuleVerdict::Accepted) << c.what;
        EXPECT_EQ(screenProblem(at, c.message), "") << c.what;
    }
}

// Register values no editor writes follow the tables literally.
TEST(MemoryRules, ClassificationFollowsTheTablesForEveryBankValue) {
    for (int v01 = 0; v01 < 8; ++v01) {
        for (int v23 = 0; v23 < 8; ++v23) {
            // The step equals the second value, so the loop runs for 00h and 1Fh and stops at 3Eh.
            // Bits 4-0 must not change the class.
            for (int low = 0; low < 0x20; low += 0x1F) {
                uint8_t bank01 = static_cast<uint8_t>(v01 << 5 | low);
                uint8_t bank23 = static_cast<uint8_t>(v23 << 5 | low);
                for (MemoryRuleItem item : kItems) {
                    // Digits 5-9 are on no bank menu; the rows "d 4 or more" and "d 2 or more"
                    // settle them.
                    for (uint8_t digit = 0; digit <= 9; ++digit) {
                        prepareCpu286(settingsWith(bank01, bank23, 0x80, 0x2B));
                        auto expected = expectedClass(item, inputsOf(bank01, bank23, digit));
                        ASSERT_TRUE(expected);
                        EXPECT_EQ(classifyOnBoardMemory(item, digit), *expected)
                            << "item " << int(item) << " digit " << int(digit) << " bank01 "
                            << hex(bank01) << " bank23 " << hex(bank23);
                    }
                }
            }
        }
    }
}

// For the configurations the editors write, judging the current images, a
// new bank 0/1 choice or a new bank 2/3 choice gives the same class.
TEST(MemoryRules, TheThreeTablesAgreeOnWrittenConfigurations) {
    struct Bank01 {
        uint8_t image;
        uint8_t choice;
    };
    // 80h is not the result of an editor choice, but it reads 256 KB / 000 KB like 40h and so
    // shares choice 0.
    const Bank01 rows[] = {{0x40, 0}, {0xC0, 1}, {0x60, 2}, {0xA0, 3}, {0xE0, 4}, {0x80, 0}};
    const uint8_t columns[] = {0x00, 0x80, 0xC0, 0xA0, 0xE0};  // choices 0-4 of bank 2/3
    const OnBoardMemoryClass B = OnBoardMemoryClass::BelowOneMb,
                             E = OnBoardMemoryClass::ExactlyOneMb,
                             A = OnBoardMemoryClass::AboveOneMb;
    // Rows follow rows[], columns the choices of bank 2/3. Row 0, column 1 is 40h with 80h: V01 =
    // 2 and V23 = 4 give ExactlyOneMb from the images, digit 0 with V23 = 4 gives it for bank 0/1,
    // and digit 1 with V01 = 2 for bank 2/3.
    const OnBoardMemoryClass table[6][5] = {
        {B, E, A, A, A}, {A, A, A, A, A}, {B, A, A, A, A},
        {E, A, A, A, A}, {A, A, A, A, A}, {B, E, A, A, A},
    };
    for (int r = 0; r < 6; ++r) {
        for (uint8_t c = 0; c < 5; ++c) {
            // flag23 matters in column 0 alone, where bank 2/3 becomes 00h or 20h. The other
            // columns take their image as listed and are run twice with the same values.
            for (uint8_t flag23 : {0x00, 0x20}) {
                // A disabled bank 2/3 keeps whatever flag it had.
                uint8_t bank23 = c == 0 ? flag23 : columns[c];
                prepareCpu286(settingsWith(rows[r].image, bank23, 0x80, 0x2B));
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
                EXPECT_EQ(classifyOnBoardMemory(MemoryRuleItem::RuleEms, 0), table[r][c]);
                EXPECT_EQ(classifyOnBoardMemory(MemoryRuleItem::RuleBank01, rows[r].choice),
                          table[r][c]);
                EXPECT_EQ(classifyOnBoardMemory(MemoryRuleItem::RuleBank23, c), table[r][c]);
            }
        }
    }
}

void prepareMessage2() {
    // Exactly 1 MB with EMS enabled: enabling the BIOS shadow RAM is refused.
    prepareCpu286(settingsWith(0xA0, 0x10, 0x80, 0x3B));
    // V01 is 5 and T23 is 0, and 3Bh has bit 4 set, which leads to the verdict row with message 2.
    gItem = MemoryRuleItem::RuleBiosShadow;
    gDigit = 1;
}

TEST(MemoryRules, ARefusalIgnoresEveryKeyButEnter) {
    const std::vector<std::string> expected = workArea({{kRefusalRow, refusalLines(2)}});
    {
        prepareMessage2();
        ScriptedAt at;
        // The keys contain no Enter, so the run is expected to end by running out of them; that
        // shows the program still waiting at the prompt.
        at.type("{Esc}1{Bksp}{Ctrl-C}0{Bksp}{F1}{Up} ");
        EXPECT_EQ(at.run(askRules).end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(workAreaOf(at), expected);
        // Message 2 has six lines plus the closing line, so the cursor belongs on row 19. Finding
        // it there, right behind the closing line, shows that no ignored key was echoed.
        EXPECT_EQ(at.machine.video.cursorRow(0), kRefusalRow + 6);
        EXPECT_EQ(at.machine.video.cursorColumn(0), kClosingLine.size());
    }
    {
        prepareMessage2();
        SetupSettings before = setup.settings;
        ScriptedAt at;
        at.type("{Esc}1{Bksp}{Ctrl-C}0{Bksp}{Enter}");
        gVerdict = RuleVerdict::Accepted;
        EXPECT_EQ(at.run(askRules).end, at::RunEnd::Returned);
        EXPECT_EQ(gVerdict, RuleVerdict::Refused);
        EXPECT_EQ(workAreaOf(at), expected);
        EXPECT_EQ(before, setup.settings);
        // The single bell belongs to the refusal; the ignored keys add none.
        EXPECT_EQ(at.bells(), 1);
        EXPECT_FALSE(at.scrolled());
    }
}

// The editor's lines above row 13 stay; the message does not clear them.
void editorLinesThenRules() {
    // The $ ends the text for printText() and does not appear on the screen, as the expected row
    // shows.
    printText("<L>  BIOS  SHADOW RAM IS DISABLED\r\n$");
    askRules();
}

TEST(MemoryRules, ARefusalKeepsTheEditorLinesAbove) {
    prepareMessage2();
    ScriptedAt at;
    at.type("{Enter}");
    // Under runEditor() the first line lands on row 2, as in the bank editor tests. The refusal
    // must still begin on row 13 and not right below that line.
    at.runEditor(editorLinesThenRules);
    EXPECT_EQ(workAreaOf(at), workArea({{2, {"<L>  BIOS  SHADOW RAM IS DISABLED"}},
                                        {kRefusalRow, refusalLines(2)}}));
}

}  // namespace
