/*
 * Decides whether a requested bank, shadow RAM or EMS setting fits the memory on board, and
 * explains a refusal on screen. checkMemoryRules first sorts the memory into a size class with
 * ordered tables, then uses that class and the current shadow and EMS state to look up a message
 * number. For a bank item the class combines the chosen digit with the image of the other bank
 * pair; for the other items it comes from both current images. No setting is changed here, so a
 * caller must ask first and make its change only when the answer is Accepted.
 */
#include "chipset/memory_rules.h"

#include <cstddef>

#include "chipset/chipset_page.h"
#include "platform/console.h"

// Bits 7-5 of a bank register (type code and second-bank flag) read as one
// number; the rules reason about configurations by this value.
static constexpr uint8_t kBankValueShift = 5;
static constexpr uint8_t kRefusalRow = 13;

// What a row of a classification table tests: one field of the bank images
// or the chosen digit, against a set of values (bit n set: value n matches).
enum class RuleField : uint8_t { FieldAny, FieldDigit, FieldV01, FieldV23, FieldT23 };

// A row matches when both of its field tests hold. FieldAny in the second place leaves the
// decision to the first test alone.
struct ClassRow {
    RuleField firstField;
    uint16_t firstValues;
    RuleField secondField;
    uint16_t secondValues;
    OnBoardMemoryClass memoryClass;
};

// Both ends are included: valueSet(1, 3) is 000Eh and valueSet(5, 5) is 0020h. The last value must
// not exceed 15, the highest bit of the 16-bit set.
static constexpr uint16_t valueSet(uint8_t first, uint8_t last) {
    uint16_t set = 0;
    for (uint8_t value = first; value <= last; ++value) set |= static_cast<uint16_t>(1u << value);
    return set;
}
static constexpr uint16_t kAllValues = 0xFFFF;
// V01 of 2 or 4 is type code 1 or 2 without the flag, and the bank editor shows both as 256 KB /
// 000 KB. A row that tested only one of them would class the same configuration in two ways.
static constexpr uint16_t kV01ExactlyOneMbWithBank23 = valueSet(2, 2) | valueSet(4, 4);

// The digits are 0..9; anything above counts as the highest set member, so
// a row for "4 or more" covers every larger value.
static constexpr uint8_t kHighestValue = 15;

// Shadow RAM and EMS: the current images. First matching row wins.
static const ClassRow kCurrentImagesClass[] = {
    {RuleField::FieldT23, valueSet(0, 0), RuleField::FieldV01, valueSet(0, 4),
     OnBoardMemoryClass::BelowOneMb},
    {RuleField::FieldT23, valueSet(0, 0), RuleField::FieldV01, valueSet(5, 5),
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldT23, valueSet(0, 0), RuleField::FieldV01, valueSet(6, 7),
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldT23, valueSet(1, 3), RuleField::FieldV23,
     static_cast<uint16_t>(~valueSet(4, 4)), OnBoardMemoryClass::AboveOneMb},
    // V23 of 4 is type code 2 without the flag: bank 2/3 is fitted.
    {RuleField::FieldV23, valueSet(4, 4), RuleField::FieldV01, kV01ExactlyOneMbWithBank23,
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldT23, valueSet(1, 3), RuleField::FieldAny, kAllValues,
     OnBoardMemoryClass::AboveOneMb},
};

// Bank 0/1: the chosen configuration with the current bank 2/3 image.
static const ClassRow kNewBank01Class[] = {
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV23, valueSet(0, 3),
     OnBoardMemoryClass::BelowOneMb},
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV23, valueSet(4, 4),
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV23, valueSet(5, 7),
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(1, 1), RuleField::FieldAny, kAllValues,
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(2, 2), RuleField::FieldT23, valueSet(0, 0),
     OnBoardMemoryClass::BelowOneMb},
    {RuleField::FieldDigit, valueSet(2, 2), RuleField::FieldT23, valueSet(1, 3),
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(3, 3), RuleField::FieldT23, valueSet(0, 0),
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldDigit, valueSet(3, 3), RuleField::FieldT23, valueSet(1, 3),
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(4, kHighestValue), RuleField::FieldAny, kAllValues,
     OnBoardMemoryClass::AboveOneMb},
};

// Bank 2/3: the chosen configuration with the current bank 0/1 image.
static const ClassRow kNewBank23Class[] = {
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV01, valueSet(0, 4),
     OnBoardMemoryClass::BelowOneMb},
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV01, valueSet(5, 5),
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldDigit, valueSet(0, 0), RuleField::FieldV01, valueSet(6, 7),
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(1, 1), RuleField::FieldV01, kV01ExactlyOneMbWithBank23,
     OnBoardMemoryClass::ExactlyOneMb},
    {RuleField::FieldDigit, valueSet(1, 1), RuleField::FieldAny, kAllValues,
     OnBoardMemoryClass::AboveOneMb},
    {RuleField::FieldDigit, valueSet(2, kHighestValue), RuleField::FieldAny, kAllValues,
     OnBoardMemoryClass::AboveOneMb},
};

// The V fields are bits 7-5 and run from 0 to 7; the T field is bits 7-6 and runs from 0 to 3.
// Bank 2/3 image A0h therefore gives V23 = 5 and T23 = 2.
static uint8_t fieldValue(RuleField field, uint8_t chosenDigit) {
    const SetupSettings& s = setup.settings;
    switch (field) {
        case RuleField::FieldDigit:
            // Without the limit, a digit above 15 would look past the end of the set and match no
            // row. Limited to 15, it falls under the rows that end at kHighestValue.
            return chosenDigit > kHighestValue ? kHighestValue : chosenDigit;
        case RuleField::FieldV01:
            return static_cast<uint8_t>(s.bank01Image >> kBankValueShift);
        case RuleField::FieldV23:
            return static_cast<uint8_t>(s.bank23Image >> kBankValueShift);
        case RuleField::FieldT23:
            return static_cast<uint8_t>(s.bank23Image >> kBankTypeShift);
        case RuleField::FieldAny:
            break;
    }
    return 0;
}

// The wanted bit is moved down to bit 0: for the set 000Eh and the value 2, the shift gives 3,
// whose lowest bit is 1, so the field matches.
static bool fieldMatches(RuleField field, uint16_t values, uint8_t chosenDigit) {
    if (field == RuleField::FieldAny) return true;
    return (values >> fieldValue(field, chosenDigit)) & 1u;
}

// The order of rows carries meaning. For bank 2/3 digit 1, the row for V01 of 2 or 4 must come
// before the FieldAny row, or that case would be classed as above 1 MB instead of exactly 1 MB.
static OnBoardMemoryClass firstMatch(const ClassRow* rows, std::size_t count, uint8_t chosenDigit) {
    for (std::size_t i = 0; i < count; ++i) {
        const ClassRow& row = rows[i];
        if (fieldMatches(row.firstField, row.firstValues, chosenDigit) &&
            fieldMatches(row.secondField, row.secondValues, chosenDigit)) {
            return row.memoryClass;
        }
    }
    // The rows of every table cover all values; this is never reached.
    return OnBoardMemoryClass::AboveOneMb;
}

// Takes the row count from the array type, so a row can be added to a table without changing a
// count elsewhere.
template <std::size_t N>
static OnBoardMemoryClass firstMatch(const ClassRow (&rows)[N], uint8_t chosenDigit) {
    return firstMatch(rows, N, chosenDigit);
}

// Digit 1 for bank 2/3 with bank 0/1 image 80h has V01 = 4 and gives ExactlyOneMb; with image A0h,
// V01 is 5 and the result is AboveOneMb.
OnBoardMemoryClass classifyOnBoardMemory(MemoryRuleItem item, uint8_t chosenDigit) {
    switch (item) {
        case MemoryRuleItem::RuleBank01:
            return firstMatch(kNewBank01Class, chosenDigit);
        case MemoryRuleItem::RuleBank23:
            return firstMatch(kNewBank23Class, chosenDigit);
        // For these items the digit has no effect, since no row of kCurrentImagesClass tests it.
        case MemoryRuleItem::RuleBiosShadow:
        case MemoryRuleItem::RuleVideoShadow:
        case MemoryRuleItem::RuleEms:
            break;
    }
    return firstMatch(kCurrentImagesClass, chosenDigit);
}

// Refusal message numbers by item, memory class, shadow RAM in use and EMS
// enabled; 0 accepts. Shadow RAM alone or EMS alone needs at least 1 MB on
// board, both together more than 1 MB; one shadow RAM does not count the other.
static constexpr uint8_t kAccept = 0;
// checkMemoryRules casts the class to the first index of a verdict table, so the numeric values of
// OnBoardMemoryClass must follow the row order: below, exactly, above.
static constexpr uint8_t kMemoryClasses = 3;
using VerdictTable = uint8_t[kMemoryClasses][2][2];  // [class][shadow in use][EMS enabled]

// The two shadow columns are equal, so shadow RAM already in use does not alter the answer. With
// exactly 1 MB the request passes while EMS is off and gives message 2 while it is on.
static const VerdictTable kBiosShadowVerdicts = {
    {{1, 2}, {1, 2}},  // BelowOneMb
    {{0, 2}, {0, 2}},  // ExactlyOneMb
    {{0, 0}, {0, 0}},  // AboveOneMb
};
static const VerdictTable kVideoShadowVerdicts = {
    {{3, 4}, {3, 4}},
    {{0, 4}, {0, 4}},
    {{0, 0}, {0, 0}},
};
// The two EMS columns are equal because the request is itself to enable EMS. Switching EMS off is
// not a case here; editEms does that without asking.
static const VerdictTable kEmsVerdicts = {
    {{5, 5}, {6, 6}},
    {{0, 0}, {6, 6}},
    {{0, 0}, {0, 0}},
};
// With shadow RAM and EMS both off, any bank choice passes, even one below 1 MB. At exactly 1 MB
// only the two together are refused, with message 8.
static const VerdictTable kBankVerdicts = {
    {{0, 7}, {7, 9}},
    {{0, 0}, {0, 8}},
    {{0, 0}, {0, 0}},
};

static const VerdictTable& verdictsFor(MemoryRuleItem item) {
    switch (item) {
        case MemoryRuleItem::RuleBiosShadow:
            return kBiosShadowVerdicts;
        case MemoryRuleItem::RuleVideoShadow:
            return kVideoShadowVerdicts;
        case MemoryRuleItem::RuleEms:
            return kEmsVerdicts;
        // Both bank pairs share one table, because what differs between them is already settled in
        // the memory class.
        case MemoryRuleItem::RuleBank01:
        case MemoryRuleItem::RuleBank23:
            break;
    }
    return kBankVerdicts;
}

// Adjacent string literals are joined, so this becomes the tail of each message. It holds the bell
// and the closing $, which must appear only at the very end because it ends the printed text.
#define RULE_CLOSING_LINE " PLEASE PRESS \" Enter \" TO CONTINUE ...  \a$"

// Used for memory below 1 MB while EMS is off. A lone \n is enough for the empty lines, since the
// \r\n before it has already returned the cursor to column 0.
static const char kRefusalBiosBelow[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " BIOS SHADOW RAM, you have only one choice : \r\n"
    "\n"
    "   1. Expand your on_board memory size greater than \r\n"
    "      or equal to 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
// Used while EMS is on and memory is 1 MB or less, so growing to exactly 1 MB would not help.
static const char kRefusalBiosWithEms[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " BIOS SHADOW RAM, you have two choices : \r\n"
    "\n"
    "   1. Disable EMS , or \r\n"
    "   2. Expand your on_board memory size greater than 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
static const char kRefusalVideoBelow[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " VIDEO SHADOW RAM, you have only one choice : \r\n"
    "\n"
    "   1. Expand your on_board memory size greater than \r\n"
    "      or equal to 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
static const char kRefusalVideoWithEms[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " VIDEO SHADOW RAM, you have two choices : \r\n"
    "\n"
    "   1. Disable EMS , or \r\n"
    "   2. Expand your on_board memory size greater than 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
// Used for memory below 1 MB with no shadow RAM in use; with shadow RAM in use, message 6 takes
// its place.
static const char kRefusalEmsBelow[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " EMS, you have only one choice : \r\n"
    "\n"
    "   1. Expand your on_board memory size greater than \r\n"
    "      or equal to 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
static const char kRefusalEmsWithShadow[] =
    " Your selection is not acceptable, if you want to enable \r\n"
    " EMS, you have two choices : \r\n"
    "\n"
    "   1. Disable SHADOW RAM , or \r\n"
    "   2. Expand your on_board memory size greater than 1MB \r\n"
    "\n" RULE_CLOSING_LINE;
// Used when exactly one of shadow RAM and EMS is on; message 9 covers the case where both are.
static const char kRefusalBankBelow[] =
    " Your selection causes the on_board memory size below 1MB\r\n"
    " , this is not acceptable , the two choices below you can\r\n"
    " select one to avoid error : \r\n"
    "\n"
    "   1. Select the on_board memory size greater than \r\n"
    "      or equal to 1MB , or \r\n"
    "   2. Disable SHADOW RAM and EMS \r\n"
    "\n" RULE_CLOSING_LINE;
static const char kRefusalBankExactly[] =
    " Your selection causes the on_board memory size  equal  to  1MB\r\n"
    " , this is not acceptable, the two choices below you can select\r\n"
    " one to avoid error : \r\n"
    "\n"
    "   1. Select the on_board memory size greater than 1MB , or \r\n"
    "   2. Disable SHADOW RAM or EMS \r\n"
    "\n" RULE_CLOSING_LINE;
// Differs from message 7 in asking for more than 1 MB, because with both features on exactly 1 MB
// would be refused as well.
static const char kRefusalBankBelowWithBoth[] =
    " Your selection causes the on_board memory size below 1MB\r\n"
    " , this is not acceptable , the two choices below you can\r\n"
    " select one to avoid error : \r\n"
    "\n"
    "   1. Select the on_board memory size greater than 1MB , or \r\n"
    "   2. Disable SHADOW RAM and EMS \r\n"
    "\n" RULE_CLOSING_LINE;

#undef RULE_CLOSING_LINE

// Indexed by message number; 0 is acceptance and has no text.
static const char* const kRefusalMessages[] = {
    nullptr,
    kRefusalBiosBelow,
    kRefusalBiosWithEms,
    kRefusalVideoBelow,
    kRefusalVideoWithEms,
    kRefusalEmsBelow,
    kRefusalEmsWithShadow,
    kRefusalBankBelow,
    kRefusalBankExactly,
    kRefusalBankBelowWithBoth,
};

// The message stays until Enter; nothing is echoed, so Backspace finds the
// cursor where the message ended and erases nothing.
static void showRefusal(uint8_t message) {
    setCursor(kRefusalRow, 0);
    // The number must be from 1 to 9, as entry 0 is null; checkMemoryRules returns on 0 before it
    // gets here. The text is also recorded in setup.refusal, and this function does not clear it
    // again.
    setup.refusal = kRefusalMessages[message];
    printText(kRefusalMessages[message]);
    markPrompt(WaitPoint::RuleRefusalWait);
    // Keys other than Enter and Backspace are read and dropped, so the caller does not get control
    // back until the user has confirmed.
    for (;;) {
        uint8_t key = readKey();
        if (key == kKeyEnter) return;
        if (key == kKeyBackspace) eraseBehindPrompt();
    }
}

// Example: digit 0 for bank 0/1, bank 2/3 image 10h, shadow image 88h, EMS off. V23 is 0, so the
// class is BelowOneMb; the entry for shadow on and EMS off is 7, and the choice is refused.
RuleVerdict checkMemoryRules(MemoryRuleItem item, uint8_t chosenDigit) {
    const SetupSettings& s = setup.settings;
    uint8_t memoryClass = static_cast<uint8_t>(classifyOnBoardMemory(item, chosenDigit));
    // Any value other than exactly 80h counts as shadow RAM in use, even one with both shadow bits
    // clear but some other bit changed.
    uint8_t shadowInUse = s.shadowImage != kShadowNotInUse ? 1 : 0;
    // This is the state before the request, read from the image, so edits not yet stored in CMOS
    // count too.
    uint8_t emsEnabled = (s.memoryControlImage & kEmsEnabled) != 0 ? 1 : 0;
    uint8_t message = verdictsFor(item)[memoryClass][shadowInUse][emsEnabled];
    if (message == kAccept) return RuleVerdict::Accepted;
    showRefusal(message);
    return RuleVerdict::Refused;
}
