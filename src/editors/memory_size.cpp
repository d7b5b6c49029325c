/*
 * Prints and edits the base and extended memory sizes held in setup.settings. Each editor shows
 * the current item line, lists the choices and reads a key. Extended memory takes two fields: the
 * size in KB and the list position it came from, 0 for a typed size; the item line picks its
 * wording by the position. Esc in the list editor hands over to the decimal entry, which stores
 * the size itself. That entry and formatDecimal share setup.digitBuffer, so its digits last only
 * until the next use of either.
 */
#include "editors/memory_size.h"

#include "platform/console.h"

static const char kBaseMemoryLabel[] = "<C>  BASE MEMORY IS $";
static const char kIllegalValue[] = "ILLEGAL VALUE.$";
// Item line C by baseMemoryCode 1..3.
const char* const kBaseMemoryTexts[kBaseMemoryCodes] = {"0100H (256) KB.$", "0200H (512) KB.$",
                                                        "0280H (640) KB.$"};
static constexpr uint8_t kFirstBaseMemoryCode = 1;
static constexpr uint8_t kLastBaseMemoryCode = 3;

static const char* const kBaseMemoryChoiceLines[] = {
    "BASE MEMORY SIZE$",
    " 1 = 0100H (256) KB $",
    " 2 = 0200H (512) KB $",
    " 3 = 0280H (640) KB $",
    "$",
};
static const char kBaseMemoryPrompt[] = " BASE MEMORY SIZE = $";

static const char kExtendedMemoryLabel[] = "<D>  EXTENSION MEMORY $";
// Visible to other files although const, because the header included above declares it extern.
const char kNoExtendedMemory[] = "DOES NOT EXIST.$";
static const char kExtendedMemoryIs[] = "IS $";
static const char kComputedFormOpen[] = "H ($";
static const char kComputedFormClose[] = ") KB$";

// Item line D in list form, by list position 1..30 (size = position x 512 KB).
static const char* const kExtendedMemoryListTexts[] = {
    "0200H (512) KB.  $", "0400H (1024) KB. $", "0600H (1536) KB. $", "0800H (2048) KB. $",
    "0A00H (2560) KB. $", "0C00H (3072) KB. $", "0E00H (3584) KB. $", "1000H (4096) KB. $",
    "1200H (4608) KB. $", "1400H (5120) KB. $", "1600H (5632) KB. $", "1800H (6144) KB. $",
    "1A00H (6656) KB. $", "1C00H (7168) KB. $", "1E00H (7680) KB. $", "2000H (8192) KB. $",
    "2200H (8704) KB. $", "2400H (9216) KB. $", "2600H (9728) KB. $", "2800H (10240) KB.$",
    "2A00H (10752) KB.$", "2C00H (11264) KB.$", "2E00H (11776) KB.$", "3000H (12288) KB.$",
    "3200H (12800) KB.$", "3400H (13312) KB.$", "3600H (13824) KB.$", "3800H (14336) KB.$",
    "3A00H (14848) KB.$", "3C00H (15360) KB.$",
};
// Must match the number of texts above: it is the bound for indexing them. The last position gives
// 30 x 512 = 15360 KB.
static constexpr uint8_t kLastListPosition = 30;
static constexpr uint16_t kListStepKb = 512;

static const char* const kExtendedMemoryChoiceLines[] = {
    " 0 = NO EXTENSION MEMORY EXIST$",
    " 1 = 0200H ( 512)K     B = 1600H (5632)K     L = 2A00H (10752)K$",
    " 2 = 0400H (1024)K     C = 1800H (6144)K     M = 2C00H (11264)K$",
    " 3 = 0600H (1536)K     D = 1A00H (6656)K     N = 2E00H (11776)K$",
    " 4 = 0800H (2048)K     E = 1C00H (7168)K     O = 3000H (12288)K$",
    " 5 = 0A00H (2560)K     F = 1E00H (7680)K     P = 3200H (12800)K$",
    " 6 = 0C00H (3072)K     G = 2000H (8192)K     Q = 3400H (13312)K$",
    " 7 = 0E00H (3584)K     H = 2200H (8704)K     R = 3600H (13824)K$",
    " 8 = 1000H (4096)K     I = 2400H (9216)K     S = 3800H (14336)K$",
    " 9 = 1200H (4608)K     J = 2600H (9728)K     T = 3A00H (14848)K$",
    " A = 1400H (5120)K     K = 2800H(10240)K     U = 3C00H (15360)K$",
    " IF NONE OF THE ABOVE PRESS \"Esc\"$",
    "$",
};
static const char kExtendedMemoryPrompt[] = " EXTENSION MEMORY SIZE = $";
static const char kDecimalPrompt[] = " DECIMAL EXTENSION MEMORY SIZE [ 0 - 65535 (KB) ] = $";

static constexpr uint8_t kMostDecimalDigits = 5;
static constexpr uint32_t kLargestExtendedMemoryKb = 0xFFFF;
// The one bit by which ASCII letters differ in case: 'A' is 41H, 'a' is 61H.
static constexpr uint8_t kLowerCaseBit = 0x20;
static constexpr uint8_t kLastListLetter = 'U';  // position 30

void printBaseMemoryLine() {
    printText(kBaseMemoryLabel);
    uint8_t code = setup.settings.baseMemoryCode;
    // The stored code may lie outside 1..3, and code 0 would index before the table, so the range
    // is checked first.
    if (code >= kFirstBaseMemoryCode && code <= kLastBaseMemoryCode) {
        printText(kBaseMemoryTexts[code - kFirstBaseMemoryCode]);
    } else {
        printText(kIllegalValue);
    }
    newLine();
}

// Leaves the digits left-aligned in setup.digitBuffer and fills up to five places with zero bytes:
// 640 becomes '6', '4', '0', 0, 0. A five-digit value has no zero after it, so readers must also
// stop at kMostDecimalDigits.
void formatDecimal(uint16_t value) {
    uint8_t digits = value >= 10000  ? 5
                     : value >= 1000 ? 4
                     : value >= 100  ? 3
                     : value >= 10   ? 2
                                     : 1;
    uint8_t position = digits;
    // Fills from the last digit back to the first. The test comes at the end so that 0 still gives
    // one digit, '0'.
    do {
        setup.digitBuffer[--position] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    for (position = digits; position < kMostDecimalDigits; ++position) {
        setup.digitBuffer[position] = 0;
    }
}

void printExtendedMemoryLine() {
    printText(kExtendedMemoryLabel);
    uint16_t kb = setup.settings.extendedMemoryKb;
    // A size of 0 decides alone; the list position is not looked at.
    if (kb == 0) {
        printText(kNoExtendedMemory);
        newLine();
        return;
    }
    printText(kExtendedMemoryIs);
    uint8_t choice = setup.settings.extendedMemoryChoice;
    // The list text follows from the position only and is not compared with kb, so whoever stores
    // one field must store the other to match.
    if (choice >= 1 && choice <= kLastListPosition) {
        printText(kExtendedMemoryListTexts[choice - 1]);
    } else {
        formatDecimal(kb);
        // High byte first: 1000 KB is 03H, then E8H.
        printHexByte(static_cast<uint8_t>(kb >> 8));
        printHexByte(static_cast<uint8_t>(kb));
        printText(kComputedFormOpen);
        for (uint8_t i = 0; i < kMostDecimalDigits && setup.digitBuffer[i] != 0; ++i) {
            printChar(static_cast<uint8_t>(setup.digitBuffer[i]));
        }
        printText(kComputedFormClose);
    }
    newLine();
}

void editBaseMemory() {
    printBaseMemoryLine();
    newLine();
    printLines(kBaseMemoryChoiceLines);
    printText(kBaseMemoryPrompt);
    // The date and time entries before it in ALL OF THE ABOVE leave the cursor hidden.
    showCursor();
    uint8_t code =
        runChoicePrompt(WaitPoint::BaseMemoryEditor, kFirstBaseMemoryCode, kLastBaseMemoryCode);
    // Leaving the prompt without a choice keeps the old code.
    if (code != kNothingChosen) setup.settings.baseMemoryCode = code;
}

// The list key for a position: 0-9, then A-U in either case.
static uint8_t listPosition(uint8_t key) {
    if (key >= '0' && key <= '9') return static_cast<uint8_t>(key - '0');
    // Clearing the case bit folds 'b' (62H) to 'B' (42H), which gives position 11.
    uint8_t upper = static_cast<uint8_t>(key & ~kLowerCaseBit);
    if (upper >= 'A' && upper <= kLastListLetter) return static_cast<uint8_t>(upper - 'A' + 10);
    return kNothingChosen;
}

uint8_t extendedMemoryListKey(uint16_t kb) {
    // 5120 KB is position 10, key 'A'; 1000 KB is no multiple of 512, and 15872 KB would be
    // position 31, so neither has a key.
    if (kb % kListStepKb != 0 || kb / kListStepKb > kLastListPosition) return kNothingChosen;
    const uint8_t position = static_cast<uint8_t>(kb / kListStepKb);
    return static_cast<uint8_t>(position < 10 ? '0' + position : 'A' + (position - 10));
}

uint16_t extendedMemoryListKb(uint8_t position) {
    // Position 0, the list's "no extension memory", also gives 0 here, so a result of 0 does not
    // tell it from a position beyond the list.
    if (position < 1 || position > kLastListPosition) return 0;
    return static_cast<uint16_t>(position * kListStepKb);
}

const char* extendedMemoryListText(uint8_t position) {
    if (position < 1 || position > kLastListPosition) return nullptr;
    return kExtendedMemoryListTexts[position - 1];
}

static void enterDecimalExtendedMemory() {
    // Printing the item line may have left the old size's digits here.
    for (uint8_t i = 0; i < kMostDecimalDigits; ++i) setup.digitBuffer[i] = 0;
    uint8_t count = 0;
    newLine();
    printText(kDecimalPrompt);
    markPrompt(WaitPoint::DecimalExtendedMemoryEditor);
    for (;;) {
        uint8_t key = readKey();
        // Skipped before the list position is cleared below, so these two keys change nothing.
        if (key == kKeyCtrlC || key == kKeyNone) continue;
        if (key == kKeyEnter) {
            // Enter without digits keeps the stored size.
            if (count == 0) return;
            uint32_t value = 0;
            // Leading zeros do no harm: 00640 gives 640. When the value is too large, Enter is
            // ignored and the digits stay, so Backspace can turn 70000 into 7000.
            for (uint8_t i = 0; i < count; ++i) {
                value = value * 10 + static_cast<uint32_t>(setup.digitBuffer[i] - '0');
            }
            // Five digits reach 99999; a 16-bit size must not wrap round.
            if (value > kLargestExtendedMemoryKb) continue;
            // The list position is already 0, cleared by the first digit, so even a typed 1024 is
            // shown in the computed form.
            setup.settings.extendedMemoryKb = static_cast<uint16_t>(value);
            return;
        }
        if (key == kKeyBackspace && count > 0) {
            setup.digitBuffer[--count] = 0;
            setup.typedLength = count;
            printText(kEraseSequence);
            continue;
        }
        // Anything typed here means the size no longer comes from the list.
        setup.settings.extendedMemoryChoice = 0;
        // A sixth digit is neither echoed nor stored.
        if (key >= '0' && key <= '9' && count < kMostDecimalDigits) {
            printChar(key);
            setup.digitBuffer[count++] = static_cast<char>(key);
            setup.typedLength = count;
        }
    }
}

void editExtendedMemory() {
    printExtendedMemoryLine();
    newLine();
    printLines(kExtendedMemoryChoiceLines);
    printText(kExtendedMemoryPrompt);
    markPrompt(WaitPoint::ExtendedMemoryEditor);
    // Position 0 is a real choice, so "nothing yet" needs a value of its own. The choice stays
    // local until Enter stores it.
    uint8_t chosen = kNothingChosen;
    for (;;) {
        uint8_t key = readKey();
        if (key == kKeyBackspace) {
            eraseBehindPrompt();
            chosen = kNothingChosen;
            setup.typedLength = 0;
        } else if (key == kKeyEnter) {
            if (chosen == kNothingChosen) return;
            // Both fields change together: key 3 stores position 3 and 1536 KB, key 0 stores 0 in
            // both.
            setup.settings.extendedMemoryChoice = chosen;
            setup.settings.extendedMemoryKb = static_cast<uint16_t>(chosen * kListStepKb);
            return;
        } else if (chosen == kNothingChosen) {
            // Esc counts only while no choice stands; after one, keys other than Backspace and
            // Enter are ignored.
            if (key == kKeyEsc) {
                enterDecimalExtendedMemory();
                return;
            }
            uint8_t position = listPosition(key);
            if (position != kNothingChosen) {
                // Digits are echoed as typed, letters in lower case whichever case was typed.
                printChar(position < 10 ? key : static_cast<uint8_t>(key | kLowerCaseBit));
                chosen = position;
                setup.typedLength = 1;
            }
        }
    }
}
