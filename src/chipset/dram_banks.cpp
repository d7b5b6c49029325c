#include "chipset/dram_banks.h"

#include "chipset/chipset_page.h"
#include "chipset/memory_rules.h"
#include "platform/console.h"

// Bits 7-5 of a Cpu286 bank register: type code and second-bank flag.
static constexpr uint8_t kBankConfigMask = kBankTypeMask | kBankSecondFlag;
static constexpr uint8_t kBankConfigShift = 5;

static constexpr uint8_t kHighestChoice286 = 4;
static constexpr uint8_t kHighestChoice386 = 2;

static const char kBank01Label286[] = "<J>  DRAM TYPE OF BANK 0/1 IS $";
static const char kBank23Label286[] = "<K>  DRAM TYPE OF BANK 2/3 IS $";
static const char kBank01Label386[] = "<L>  DRAM TYPE OF BANK 0/1 IS $";
static const char kBank23Label386[] = "<M>  DRAM TYPE OF BANK 2/3 IS $";

// Cpu286 value texts, 16 characters each.
static const char kConfig256k000k[] = "256 KB / 000 KB \r\n$";
static const char kConfig1m000k[] = "001 MB / 000 KB \r\n$";
static const char kConfig256k064k[] = "256 KB / 064 KB \r\n$";
static const char kConfig256k256k[] = "256 KB / 256 KB \r\n$";
static const char kConfig1m1m[] = "001 MB / 001 MB \r\n$";
static const char kConfigDisabled[] = "DISABLED        \r\n$";
// Bank 0/1 type code 0 is none of the five configurations; no editor or
// default writes it, but a BIOS may.
static const char kConfigNotDefined[] = "NOT DEFINED     \r\n$";

// Indexed by bits 7-5 of the bank register. Bank 0/1 type codes 1 and 2
// without the flag both mean one 256 KB bank; bank 2/3 type code 1 without
// the flag reads as disabled.
static const char* const kBank01Texts286[8] = {
    kConfigNotDefined, kConfigNotDefined, kConfig256k000k, kConfig256k064k,
    kConfig256k000k,   kConfig256k256k,   kConfig1m000k,   kConfig1m1m,
};
static const char* const kBank23Texts286[8] = {
    kConfigDisabled, kConfigDisabled, kConfigDisabled, kConfig1m000k,
    kConfig256k000k, kConfig256k256k, kConfig1m000k,   kConfig1m1m,
};

// Cpu386 value texts by type code, 11 characters each.
const char* const kBankTexts386[kBankTypes386] = {
    "NOT EXIST  \r\n$",
    "256 KB     \r\n$",
    "1 MGB      \r\n$",
    "NOT DEFINED\r\n$",
};

static const char kBank01Choices286[] =
    " 0 = 256 KB / 000 KB ( BANK0 / BANK1 ) \r\n"
    " 1 = 001 MB / 000 KB ( BANK0 / BANK1 ) \r\n"
    " 2 = 256 KB / 064 KB ( BANK0 / BANK1 ) \r\n"
    " 3 = 256 KB / 256 KB ( BANK0 / BANK1 ) \r\n"
    " 4 = 001 MB / 001 MB ( BANK0 / BANK1 ) \r\n"
    "\r\n"
    " DRAM TYPE = $";
static const char kBank23Choices286[] =
    " 0 = DISABLE DRAM\r\n"
    " 1 = 256 KB / 000 KB ( BANK2 / BANK3 ) \r\n"
    " 2 = 001 MB / 000 KB ( BANK2 / BANK3 ) \r\n"
    " 3 = 256 KB / 256 KB ( BANK2 / BANK3 ) \r\n"
    " 4 = 001 MB / 001 MB ( BANK2 / BANK3 ) \r\n"
    "\r\n"
    " DRAM TYPE = $";
static const char kBankChoices386[] =
    " 0 = DRAM NOT EXIT\r\n"
    " 1 = 256 KB \r\n"
    " 2 = 1 MB \r\n"
    "\r\n"
    " DRAM TYPE = $";

// What a Cpu286 choice writes: the new bits 7-5, which of them it replaces,
// and whether it sets bit 7 of 4Ah.
struct BankEncoding {
    uint8_t config;
    uint8_t replaced;
    bool setsCmos4A;
};

static constexpr uint8_t bankConfig(uint8_t typeCode, bool secondBank) {
    return static_cast<uint8_t>(typeCode << kBankTypeShift | (secondBank ? kBankSecondFlag : 0));
}

static const BankEncoding kBank01Encodings[kHighestChoice286 + 1] = {
    {bankConfig(1, false), kBankConfigMask, false},  // 256 KB / 000 KB
    {bankConfig(3, false), kBankConfigMask, true},   // 001 MB / 000 KB
    {bankConfig(1, true), kBankConfigMask, true},    // 256 KB / 064 KB
    {bankConfig(2, true), kBankConfigMask, true},    // 256 KB / 256 KB
    {bankConfig(3, true), kBankConfigMask, true},    // 001 MB / 001 MB
};
// Disabling bank 2/3 keeps its second-bank flag.
static const BankEncoding kBank23Encodings[kHighestChoice286 + 1] = {
    {bankConfig(0, false), kBankTypeMask, false},    // disabled
    {bankConfig(2, false), kBankConfigMask, false},  // 256 KB / 000 KB
    {bankConfig(3, false), kBankConfigMask, false},  // 001 MB / 000 KB
    {bankConfig(2, true), kBankConfigMask, false},   // 256 KB / 256 KB
    {bankConfig(3, true), kBankConfigMask, false},   // 001 MB / 001 MB
};

struct BankItem {
    WaitPoint editor;
    uint8_t SetupSettings::*image;
    const char* label286;
    const char* label386;
    const char* const* texts286;
    const char* choices286;
    const BankEncoding* encodings;
    MemoryRuleItem rule;
};

static const BankItem kBank01 = {
    .editor = WaitPoint::Bank01Editor,
    .image = &SetupSettings::bank01Image,
    .label286 = kBank01Label286,
    .label386 = kBank01Label386,
    .texts286 = kBank01Texts286,
    .choices286 = kBank01Choices286,
    .encodings = kBank01Encodings,
    .rule = MemoryRuleItem::RuleBank01,
};
static const BankItem kBank23 = {
    .editor = WaitPoint::Bank23Editor,
    .image = &SetupSettings::bank23Image,
    .label286 = kBank23Label286,
    .label386 = kBank23Label386,
    .texts286 = kBank23Texts286,
    .choices286 = kBank23Choices286,
    .encodings = kBank23Encodings,
    .rule = MemoryRuleItem::RuleBank23,
};

static void printBankLine(const BankItem& item) {
    uint8_t image = setup.settings.*item.image;
    if (setup.cpuClass == CpuClass::Cpu386) {
        printText(item.label386);
        printText(kBankTexts386[image >> kBankTypeShift]);
    } else {
        printText(item.label286);
        printText(item.texts286[image >> kBankConfigShift]);
    }
}

static void editBank(const BankItem& item) {
    printBankLine(item);
    newLine();
    bool cpu386 = setup.cpuClass == CpuClass::Cpu386;
    printText(cpu386 ? kBankChoices386 : item.choices286);
    uint8_t choice =
        runChoicePrompt(item.editor, 0, cpu386 ? kHighestChoice386 : kHighestChoice286);
    if (choice == kNothingChosen) return;
    uint8_t& image = setup.settings.*item.image;
    if (cpu386) {
        image = static_cast<uint8_t>((image & ~kBankTypeMask) | choice << kBankTypeShift);
        return;
    }
    if (checkMemoryRules(item.rule, choice) == RuleVerdict::Refused) return;
    const BankEncoding& encoding = item.encodings[choice];
    image = static_cast<uint8_t>((image & ~encoding.replaced) | encoding.config);
    if (encoding.setsCmos4A) setup.settings.cmos4AImage |= kCmos4AKept;
}

// The text an 80286 board's item line shows after the choice.
static const char* choiceText286(const BankItem& item, uint8_t choice) {
    return item.texts286[item.encodings[choice].config >> kBankConfigShift];
}

// The choice whose configuration the item line shows; on an 80286 board two
// register values can show the same configuration.
static uint8_t shownBankChoice(const BankItem& item) {
    const uint8_t image = setup.settings.*item.image;
    if (setup.cpuClass == CpuClass::Cpu386) {
        const uint8_t type = static_cast<uint8_t>(image >> kBankTypeShift);
        return type <= kHighestChoice386 ? type : kNothingChosen;
    }
    const char* shown = item.texts286[image >> kBankConfigShift];
    for (uint8_t choice = 0; choice <= kHighestChoice286; ++choice) {
        if (choiceText286(item, choice) == shown) return choice;
    }
    return kNothingChosen;
}

const char* bank01ChoiceText286(uint8_t choice) {
    return choice <= kHighestChoice286 ? choiceText286(kBank01, choice) : nullptr;
}
const char* bank23ChoiceText286(uint8_t choice) {
    return choice <= kHighestChoice286 ? choiceText286(kBank23, choice) : nullptr;
}

uint8_t shownBank01Choice() {
    return shownBankChoice(kBank01);
}
uint8_t shownBank23Choice() {
    return shownBankChoice(kBank23);
}

void printBank01Line() {
    printBankLine(kBank01);
}
void printBank23Line() {
    printBankLine(kBank23);
}
void editBank01() {
    editBank(kBank01);
}
void editBank23() {
    editBank(kBank23);
}
