/*
 * Shows and edits the EMS settings as images in setup.settings; they reach CMOS only when
 * storeChipsetImages runs. The status editor switches the enable bit in the 4Fh image, asking
 * checkMemoryRules before it turns EMS on, and then runs a sub-menu that calls the sub-editors
 * through a table. For display, a sub-editor turns the register's code into a list entry and then
 * into a text. For a choice it goes the other way and replaces only its own bits, because the two
 * base addresses share one register.
 */
#include "chipset/ems.h"

#include "chipset/chipset_page.h"
#include "chipset/memory_rules.h"
#include "platform/console.h"

// 4Dh holds this whenever EMS has been enabled.
static constexpr uint8_t kCmos4DEmsEnabled = 0xF0;

// Register 51h: I/O base code in the low nibble, memory base code in the high.
static constexpr uint8_t kEmsIoBaseMask = 0x0F;
static constexpr uint8_t kEmsMemoryBaseMask = 0xF0;
static constexpr uint8_t kEmsMemoryBaseShift = 4;
// Register 53h: size code in bits 7-5.
static constexpr uint8_t kEmsSizeMask = 0xE0;
static constexpr uint8_t kEmsSizeShift = 5;

// The sub-menu clears from row 2, but a sub-editor clears from row 1 and then also starts printing
// at row 2, so row 1 stays blank above it.
static constexpr uint8_t kRowItemLine = 2;
static constexpr uint8_t kRowSubMenuList = 4;
static constexpr uint8_t kRowSubEditorTop = 1;

static const char kEmsLabel[] = "<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS $";
// Both status texts are padded to 11 characters, so either one fully covers the other when printed
// in the same place.
const char kEmsEnabledText[] = "ENABLED    \r\n$";
const char kEmsDisabledText[] = "DISABLED   \r\n$";

static const char kEmsStatusChoices[] =
    " 0 = DISABLE EMS \r\n"
    " 1 = ENABLE  EMS \r\n"
    "\r\n"
    " EMS STATUS = $";
static constexpr uint8_t kChoiceDisable = 0;
static constexpr uint8_t kChoiceEnable = 1;

// The digits must keep the order of kEmsSubMenu, because the chosen digit is used directly as its
// index.
static const char kEmsSubMenuChoices[] =
    " 0 = SETUP EMS I/O BASE ADDRESS \r\n"
    " 1 = SETUP EMS MEMORY BASE ADDRESS \r\n"
    " 2 = SETUP EMS MEMORY SIZE \r\n"
    "\r\n"
    " SELECT AN ITEM : $";

// Each current value is followed by one empty line before the list.
static const char kValueEnd[] = "\r\n\r\n$";

// I/O base: the code is bits 7-4 of the first port of the pair 208h + 10h x code.
static const char kIoBaseTitle[] = "EMS I/O BASE ADDRESS = $";
static const char kIoBaseChoices[] =
    "TYPE     I/O BASE ADDRESS \r\n"
    " 0    =     208H / 209H \r\n"
    " 1    =     218H / 219H \r\n"
    " 2    =     258H / 259H \r\n"
    " 3    =     268H / 269H \r\n"
    " 4    =     2A8H / 2A9H \r\n"
    " 5    =     2B8H / 2B9H \r\n"
    " 6    =     2E8H / 2E9H \r\n"
    "\r\n"
    "EMS I/O BASE ADDRESS = $";
// Indexed by list entry, in the same order as kIoBaseTexts and the printed list. Entry 2 stores
// code 5, since 208h + 10h x 5 = 258h.
static const uint8_t kIoBaseCodes[kIoBaseEntries] = {0x0, 0x1, 0x5, 0x6, 0xA, 0xB, 0xE};
const char* const kIoBaseTexts[kIoBaseEntries] = {
    " 208H / 209H $", " 218H / 219H $", " 258H / 259H $", " 268H / 269H $",
    " 2A8H / 2A9H $", " 2B8H / 2B9H $", " 2E8H / 2E9H $",
};
// The entry shown for each code; codes no entry stores (possible only from
// CMOS) fall on a neighbouring entry.
static const uint8_t kIoBaseEntryOfCode[16] = {0, 1, 2, 0, 1, 2, 3, 4, 2, 3, 4, 5, 4, 5, 6, 0};

// Memory base: four 16 KB pages from C0000h + 4000h x code.
static const char kMemoryBaseTitle[] = "EMS MEMORY BASE ADDRESS = $";
// The digit is itself the code stored, so no code table is needed: entry 5 starts at C0000h +
// 4000h x 5 = D4000h.
static const char kMemoryBaseChoices[] =
    "TYPE           MEMORY BASE ADDRESS \r\n"
    " 0   =   <C0000H,C4000H>,<C8000H,CC000H> \r\n"
    " 1   =   <C4000H,C8000H>,<CC000H,D0000H> \r\n"
    " 2   =   <C8000H,CC000H>,<D0000H,D4000H> \r\n"
    " 3   =   <CC000H,D0000H>,<D4000H,D8000H> \r\n"
    " 4   =   <D0000H,D4000H>,<D8000H,DC000H> \r\n"
    " 5   =   <D4000H,D8000H>,<DC000H,E0000H> \r\n"
    " 6   =   <D8000H,DC000H>,<E0000H,E4000H> \r\n"
    " 7   =   <DC000H,E0000H>,<E4000H,E8000H> \r\n"
    " 8   =   <E0000H,E4000H>,<E8000H,EC000H> \r\n"
    "\r\n"
    "EMS MEMORY BASE ADDRESS = $";
// The frames of the list, then the text of a code no entry stores.
const char* const kMemoryBaseTexts[kMemoryBaseEntries + 1] = {
    "<C0000H,C4000H>,<C8000H,CC000H> $",
    "<C4000H,C8000H>,<CC000H,D0000H> $",
    "<C8000H,CC000H>,<D0000H,D4000H> $",
    "<CC000H,D0000H>,<D4000H,D8000H> $",
    "<D0000H,D4000H>,<D8000H,DC000H> $",
    "<D4000H,D8000H>,<DC000H,E0000H> $",
    "<D8000H,DC000H>,<E0000H,E4000H> $",
    "<DC000H,E0000H>,<E4000H,E8000H> $",
    "<E0000H,E4000H>,<E8000H,EC000H> $",
    "NOT DEFINED $",
};
// One past the last real entry: it selects the "NOT DEFINED" text and marks codes that have no
// digit in the list.
static constexpr uint8_t kMemoryBaseNotDefined = kMemoryBaseEntries;
// Codes 9-14 would put the frame over the system ROM; none is a page frame
// of the list. Code 15 is shown as the first frame.
static const uint8_t kMemoryBaseEntryOfCode[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 0};

static const char kSizeTitle[] = "EMS MEMORY SIZE = $";
static const char kSizeChoices[] =
    "TYPE    MEMORY SIZE \r\n"
    " 0    =  < 1  MB     \r\n"
    " 1    =    1  MB     \r\n"
    " 2    =    2  MB     \r\n"
    " 3    =    3  MB     \r\n"
    " 4    =    4  MB     \r\n"
    " 5    =    5  MB     \r\n"
    " 6    =    6  MB     \r\n"
    " 7    =    7  MB     \r\n"
    "\r\n"
    "EMS MEMORY SIZE = $";
// All eight values of the three-bit size code have a text, so the lookup needs no undefined case.
const char* const kSizeTexts[kSizeEntries] = {
    " < 1  MB $", "   1  MB $", "   2  MB $", "   3  MB $",
    "   4  MB $", "   5  MB $", "   6  MB $", "   7  MB $",
};

// Reads the image, so a change made in the editor shows at once, before anything is stored.
bool emsEnabled() {
    return (setup.settings.memoryControlImage & kEmsEnabled) != 0;
}

void printEmsLine() {
    printText(kEmsLabel);
    printText(emsEnabled() ? kEmsEnabledText : kEmsDisabledText);
}

// The value texts carry no line end of their own, so kValueEnd closes the line and adds the empty
// one before the list.
static void printSubScreen(const char* title, const char* value, const char* choices) {
    printText(title);
    printText(value);
    printText(kValueEnd);
    printText(choices);
}

// Every code maps to a real entry, so this never returns kNothingChosen. Code 3 is shown as entry
// 0, yet the register keeps 3 until the user picks an entry.
uint8_t shownEmsIoBaseEntry() {
    return kIoBaseEntryOfCode[setup.settings.emsAddressImage & kEmsIoBaseMask];
}

// Image 20h has memory code 2 and gives entry 2, the frame at C8000H. Codes 9-14 give
// kNothingChosen.
uint8_t shownEmsMemoryBaseEntry() {
    uint8_t entry = kMemoryBaseEntryOfCode[setup.settings.emsAddressImage >> kEmsMemoryBaseShift];
    return entry == kMemoryBaseNotDefined ? kNothingChosen : entry;
}

uint8_t shownEmsSizeEntry() {
    return static_cast<uint8_t>(setup.settings.emsSizeImage >> kEmsSizeShift);
}

void printEmsIoBase() {
    printSubScreen(kIoBaseTitle, kIoBaseTexts[shownEmsIoBaseEntry()], kIoBaseChoices);
}

void printEmsMemoryBase() {
    // The table is read directly instead of through shownEmsMemoryBaseEntry, which replaces entry
    // 9 with kNothingChosen and so loses the index of the "NOT DEFINED" text.
    uint8_t code = setup.settings.emsAddressImage >> kEmsMemoryBaseShift;
    printSubScreen(kMemoryBaseTitle, kMemoryBaseTexts[kMemoryBaseEntryOfCode[code]],
                   kMemoryBaseChoices);
}

void printEmsSize() {
    printSubScreen(kSizeTitle, kSizeTexts[shownEmsSizeEntry()], kSizeChoices);
}

// Every sub-editor starts on a work area cleared from row 1.
static uint8_t runSubEditor(WaitPoint editor, void (*printScreen)(), uint8_t highestEntry) {
    clearRows(kRowSubEditorTop);
    setCursor(kRowItemLine, 0);
    printScreen();
    return runChoicePrompt(editor, 0, highestEntry);
}

void editEmsIoBase() {
    uint8_t entry = runSubEditor(WaitPoint::EmsIoBaseEditor, printEmsIoBase, kIoBaseEntries - 1);
    if (entry == kNothingChosen) return;
    uint8_t& image = setup.settings.emsAddressImage;
    // The high nibble holds the memory base and must survive: image 20h with entry 3 takes code 6
    // and becomes 26h.
    image = static_cast<uint8_t>((image & ~kEmsIoBaseMask) | kIoBaseCodes[entry]);
}

void editEmsMemoryBase() {
    uint8_t entry =
        runSubEditor(WaitPoint::EmsMemoryBaseEditor, printEmsMemoryBase, kMemoryBaseEntries - 1);
    if (entry == kNothingChosen) return;
    uint8_t& image = setup.settings.emsAddressImage;
    // The shift binds tighter than the OR, so entry 8 turns image 26h into 86h and the I/O base in
    // the low nibble is kept.
    image = static_cast<uint8_t>((image & ~kEmsMemoryBaseMask) | entry << kEmsMemoryBaseShift);
}

void editEmsSize() {
    uint8_t entry = runSubEditor(WaitPoint::EmsSizeEditor, printEmsSize, kSizeEntries - 1);
    if (entry == kNothingChosen) return;
    uint8_t& image = setup.settings.emsSizeImage;
    // Entry 4 puts 80h into bits 7-5; bits 4-0 stay as they were loaded.
    image = static_cast<uint8_t>((image & ~kEmsSizeMask) | entry << kEmsSizeShift);
}

// The position in this table is the digit in the sub-menu. The print and edit functions take no
// arguments, so each finds its values in setup.settings.
const EmsSubItem kEmsSubMenu[kEmsSubItems] = {
    {.print = printEmsIoBase, .edit = editEmsIoBase, .editor = WaitPoint::EmsIoBaseEditor},
    {.print = printEmsMemoryBase,
     .edit = editEmsMemoryBase,
     .editor = WaitPoint::EmsMemoryBaseEditor},
    {.print = printEmsSize, .edit = editEmsSize, .editor = WaitPoint::EmsSizeEditor},
};

// A loop, so that any number of rounds needs no more stack than one.
static void runEmsSubMenu() {
    // The whole screen is drawn again each round because a sub-editor has overwritten it. Leaving
    // the prompt without a choice is the only way out.
    for (;;) {
        clearRows(kRowItemLine);
        setCursor(kRowItemLine, 0);
        printEmsLine();
        setCursor(kRowSubMenuList, 0);
        printText(kEmsSubMenuChoices);
        uint8_t item = runChoicePrompt(WaitPoint::EmsSubMenuWait, 0, kEmsSubItems - 1);
        if (item == kNothingChosen) return;
        kEmsSubMenu[item].edit();
    }
}

// Leaving the prompt without a choice still opens the sub-menu when EMS is already on, so its
// addresses and size can be edited without enabling it again. That path makes no rule check, since
// the enable bit does not change.
void editEms() {
    printEmsLine();
    newLine();
    printText(kEmsStatusChoices);
    uint8_t choice = runChoicePrompt(WaitPoint::EmsEditor, kChoiceDisable, kChoiceEnable);
    if (choice == kNothingChosen) {
        if (emsEnabled()) runEmsSubMenu();
        return;
    }
    SetupSettings& s = setup.settings;
    if (choice == kChoiceDisable) {
        // Only the enable bit goes; the base addresses, the size and the 4Dh image stay and are
        // there again when EMS is next enabled.
        s.memoryControlImage = static_cast<uint8_t>(s.memoryControlImage & ~kEmsEnabled);
        return;
    }
    // The check comes before any image changes, so a refusal leaves everything as it was. With the
    // 80286 default banks (80h and 10h) the memory counts as below 1 MB, and enabling EMS is
    // refused.
    if (checkMemoryRules(MemoryRuleItem::RuleEms, kChoiceEnable) == RuleVerdict::Refused) return;
    s.memoryControlImage |= kEmsEnabled;
    s.cmos4DImage = kCmos4DEmsEnabled;
    runEmsSubMenu();
}
