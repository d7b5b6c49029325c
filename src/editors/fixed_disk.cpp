/*
 * Shows and edits the hard disk types of drives C and D. editFixedDisk prints the current type,
 * lets chooseFixedDiskType page through the type tables until a type is chosen or Enter is pressed
 * alone, and stores the result with the drive's extended bit. The tables differ by processor class
 * from type 24 on, so lookups go through fixedDiskTypeLine, which picks the table from
 * setup.cpuClass. The stored type is the full number; the extended bit has to agree with it, and
 * isIllegalType detects when it does not.
 */
#include "editors/fixed_disk.h"

#include <cstddef>

#include "platform/console.h"
#include "platform/services.h"

static const char* const kFixedDiskLabels[] = {"<H>  HARD DISK DRIVE C IS $",
                                               "<I>  HARD DISK DRIVE D IS $"};
const char kNotInstalled[] = "NOT INSTALLED.$";
const char kTypeWord[] = "TYPE $";
static const char kIllegalType[] = "ILLEGAL TYPE.$";
static const char kTypeEnd[] = ".$";

static const char kNotExistLine[] = " 0 = NOT EXIST$";
static const char kTableHeader[] = " TYPE  CYLINDERS  HEADS  WRITE_PRE_COMP  LANDING_ZONE$";
static const char kNextTablePrompt[] = " PLEASE SELECT A TYPE OR PRESS 'PgDn' TO NEXT TABLE = $";
static const char kFirstTablePrompt[] =
    " PLEASE SELECT A TYPE OR PRESS 'PgUp' TO THE FIRST TABLE = $";

// Types 1-23, the same on both processor classes; 15 is the extended type flag.
static const char* const kCommonTypeLines[] = {
    " 01    306        4      128             305$",
    " 02    615        4      300             615$",
    " 03    615        6      300             615$",
    " 04    940        8      512             940$",
    " 05    940        6      512             940$",
    " 06    615        4      NONE            615$",
    " 07    462        8      256             511$",
    " 08    733        5      NONE            733$",
    " 09    900        15     NONE            901$",
    " 10    820        3      NONE            820$",
    " 11    855        5      NONE            855$",
    " 12    855        7      NONE            855$",
    " 13    306        8      128             319$",
    " 14    733        7      NONE            733$",
    " 15    EXTENDED TYPE FLAG $",
    " 16    612        4      ALL             663$",
    " 17    977        5      300             977$",
    " 18    977        7      NONE            977$",
    " 19    1024       7      512            1023$",
    " 20    733        5      300             732$",
    " 21    733        7      300             732$",
    " 22    733        5      300             733$",
    " 23    306        4      ALL             336$",
};

// Types 24-47 as shown on 80286 boards.
static const char* const kTypeLines286[] = {
    " 24    1024       7      NONE           1023$",
    " 25    615        4      ALL             615$",
    " 26    1024       4      NONE           1023$",
    " 27    1024       5      NONE           1023$",
    " 28    1024       8      NONE           1023$",
    " 29    512        8      256             512$",
    " 30    1024       3      ALL            1024$",
    " 31    1024       9      NONE           1023$",
    " 32    977        5      NONE            977$",
    " 33    809        6      128             852$",
    " 34    1024       5      NONE           1023$",
    " 35    1024       9      1024           1024$",
    " 36    1024       5      512            1024$",
    " 37    830       10      NONE            830$",
    " 38    823       10      256             824$",
    " 39    615        4      128             664$",
    " 40    615        8      128             664$",
    " 41    917       15     NONE             918$",
    " 42    1023      15     NONE            1024$",
    " 43    823       10     512              823$",
    " 44    820        6     NONE             820$",
    " 45    1024       8     NONE            1024$",
    " 46    925        9     NONE             925$",
    " 47    RESERVED                             $",
};

// Types 24-46 as shown on 80386 boards.
static const char* const kTypeLines386[] = {
    " 24    925        7      ALL             925$",
    " 25    925        9      NONE            925$",
    " 26    754        7      754             754$",
    " 27    754        11     NONE            754$",
    " 28    699        7      256             699$",
    " 29    823        10     NONE            823$",
    " 30    918        7      918             918$",
    " 31    1024       11     NONE           1024$",
    " 32    1024       15     NONE           1024$",
    " 33    1024       5      1024           1024$",
    " 34    612        2      128            612$",
    " 35    1024       9      NONE           1024$",
    " 36    1024       8      512            1024$",
    " 37    615        8      128             615$",
    " 38    987        3      987             987$",
    " 39    987        7      987             987$",
    " 40    820        6      820             820$",
    " 41    977        5      977             977$",
    " 42    981        5      981             981$",
    " 43    830        7      512             830$",
    " 44    830        10     NONE            830$",
    " 45    917        15     NONE            918$",
    " 46    RESERVED                             $",
};

static constexpr uint8_t kFirstClassType = 24;  // first type whose line depends on the class

// One screenful of the type list. The last type is given per class because the 386 table is one
// line shorter than the 286 table; firstType holds for both.
struct TypePage {
    uint8_t firstType;
    uint8_t lastType286;
    uint8_t lastType386;
    bool emptyLineBeforePrompt;
    const char* prompt;
};

// Page 1 ends with the extended type flag line and the prompt right below it.
static const TypePage kTypePages[] = {
    {1, 15, 15, false, kNextTablePrompt},
    {16, 31, 31, true, kNextTablePrompt},
    {32, 47, 46, true, kFirstTablePrompt},
};
static constexpr uint8_t kFirstPage = 1;
// Follows the number of table rows. Page numbers count from 1, so the row index is the page number
// less one.
static constexpr uint8_t kLastPage = sizeof kTypePages / sizeof *kTypePages;

static constexpr uint8_t kPageRow = 4;

// INT 16h key words: scan code in the high byte, character in the low byte.
static constexpr uint8_t kScanPgUp = 0x49;
static constexpr uint8_t kScanPgDn = 0x51;

static constexpr uint8_t kExtendedFlagType = 15;  // nibble value meaning "type in 19h/1Ah"
static constexpr uint8_t kFirstExtendedType = 16;
// The highest type the prompt accepts, on both classes; type 47 can be listed but not chosen.
static constexpr uint8_t kLastSelectableType = 46;
static constexpr uint8_t kLastShownType = 47;

static uint8_t driveTypeOf(FixedDiskDrive drive) {
    return drive == FixedDiskDrive::DriveC ? setup.settings.hardDiskTypeC
                                           : setup.settings.hardDiskTypeD;
}

// The drive's enum value serves as the bit number here and as the label index in
// printFixedDiskLine, so both depend on the enum's numbering: value 0 gives mask 0x01, value 1
// gives 0x02.
static uint8_t extendedBitOf(FixedDiskDrive drive) {
    return static_cast<uint8_t>(1u << static_cast<uint8_t>(drive));
}

static bool isIllegalType(FixedDiskDrive drive) {
    uint8_t type = driveTypeOf(drive);
    bool extended = (setup.settings.hardDiskExtendedTypes & extendedBitOf(drive)) != 0;
    // An extended bit beside a type of 15 or less is a contradiction, as such a type fits the
    // nibble: bit set with type 9 is illegal, bit set with type 20 is not. Types from 48 up are
    // illegal with or without the bit.
    return (extended && type <= kExtendedFlagType) || type > kLastShownType;
}

void printFixedDiskLine(FixedDiskDrive drive) {
    printText(kFixedDiskLabels[static_cast<uint8_t>(drive)]);
    uint8_t type = driveTypeOf(drive);
    // Tested before the legality check, so a drive of type 0 reads as not installed even when its
    // extended bit is set.
    if (type == 0) {
        printText(kNotInstalled);
        newLine();
        return;
    }
    printText(kTypeWord);
    if (isIllegalType(drive)) {
        printText(kIllegalType);
        newLine();
        return;
    }
    // Two digits are enough because larger types were refused above: 7 prints as 7 without a
    // leading zero, 24 as 2 and 4.
    if (type >= 10) printChar(static_cast<uint8_t>('0' + type / 10));
    printChar(static_cast<uint8_t>('0' + type % 10));
    printText(kTypeEnd);
    newLine();
}

// Gives the table line for a type, or null when the class has none: type 47 has a line on a 286
// and gives null on a 386. A class other than 386 is treated as 286.
const char* fixedDiskTypeLine(uint8_t type, CpuClass cpuClass) {
    uint8_t lastType = kTypePages[kLastPage - 1].lastType286;
    if (cpuClass == CpuClass::Cpu386) lastType = kTypePages[kLastPage - 1].lastType386;
    if (type == 0 || type > lastType) return nullptr;
    if (type < kFirstClassType) return kCommonTypeLines[type - 1];
    const char* const* classLines = cpuClass == CpuClass::Cpu386 ? kTypeLines386 : kTypeLines286;
    // The class tables start at type 24, so 24 maps to index 0 and 46 to index 22. The range check
    // above keeps the index inside the shorter 386 table too.
    return classLines[type - kFirstClassType];
}

// Gives the line of the drive's stored type, or null if the drive is absent, its type is illegal
// or the class has no such line. Callers have to allow for null.
const char* shownFixedDiskTypeLine(FixedDiskDrive drive) {
    if (driveTypeOf(drive) == 0 || isIllegalType(drive)) return nullptr;
    return fixedDiskTypeLine(driveTypeOf(drive), setup.cpuClass);
}

static const char* typeLine(uint8_t type) {
    return fixedDiskTypeLine(type, setup.cpuClass);
}

static void printTypePage(uint8_t pageNumber, WaitPoint editor) {
    const TypePage& page = kTypePages[pageNumber - 1];
    printText(kNotExistLine);
    newLine();
    newLine();
    printText(kTableHeader);
    newLine();
    uint8_t lastType = setup.cpuClass == CpuClass::Cpu386 ? page.lastType386 : page.lastType286;
    for (uint8_t type = page.firstType; type <= lastType; ++type) {
        // The result is printed without a null test, so the page bounds must stay within what
        // fixedDiskTypeLine knows for the class.
        printText(typeLine(type));
        newLine();
    }
    if (page.emptyLineBeforePrompt) newLine();
    printText(page.prompt);
    // Comes right behind the prompt text on each page, since the prompt lies at a different place
    // from page to page.
    markPrompt(editor);
}

// Used for page changes; the first page is printed from wherever the cursor stands, without
// clearing anything.
static void showTypePage(uint8_t pageNumber, WaitPoint editor) {
    clearRows(kPageRow);
    setCursor(kPageRow, 0);
    printTypePage(pageNumber, editor);
}

// Returns 0 to 46 without 15, or kNothingChosen when Enter comes with no digit typed. It does not
// touch the settings, so the caller has to store the type.
uint8_t chooseFixedDiskType(WaitPoint editor) {
    uint8_t page = kFirstPage;
    printTypePage(page, editor);
    uint8_t digits[2];
    uint8_t count = 0;
    for (;;) {
        // Reads the whole key word because the paging keys carry no character and can be told
        // apart only by their scan code.
        uint16_t keyWord = biosReadKey();
        uint8_t scan = static_cast<uint8_t>(keyWord >> 8);
        uint8_t character = static_cast<uint8_t>(keyWord);
        bool isDigit = character >= '0' && character <= '9';
        if (character == kKeyCtrlC) continue;
        if (character == kKeyEnter) {
            if (count == 0) return kNothingChosen;
            // One digit stands for itself and two make a decimal number: 7 gives 7, 2 and 4 give
            // 24, and 0 and 7 give 7 again.
            uint8_t type =
                count == 1 ? digits[0] : static_cast<uint8_t>(digits[0] * 10 + digits[1]);
            // Type 15 is refused because as a nibble it only announces an extended type and
            // describes no disk of its own. A typed 0 passes and means no drive.
            if (type != kExtendedFlagType && type <= kLastSelectableType) return type;
            // Two erasures always fit: a single digit is at most 9 and was accepted above, so a
            // refused number has two digits on the screen.
            printText(kEraseSequence);
            printText(kEraseSequence);
            count = 0;
            setup.typedLength = 0;
        } else if (character == kKeyBackspace) {
            if (count > 0) {
                printText(kEraseSequence);
                --count;
                setup.typedLength = count;
            }
        } else if (isDigit && count < 2) {
            // The count test in front keeps digits within its two bytes; a third digit is ignored
            // without an echo.
            printChar(character);
            digits[count++] = static_cast<uint8_t>(character - '0');
            setup.typedLength = count;
        } else if (count == 0 && character == kKeyNone) {
            // Pages turn only while no digit is typed, so a half-typed number is not wiped from
            // the screen while still being counted. PgUp goes to page 1 from any later page, while
            // PgDn moves one page on and stops at the last.
            if (scan == kScanPgUp && page != kFirstPage) {
                page = kFirstPage;
                showTypePage(page, editor);
            } else if (scan == kScanPgDn && page != kLastPage) {
                ++page;
                showTypePage(page, editor);
            }
        }
    }
}

static void editFixedDisk(FixedDiskDrive drive) {
    printFixedDiskLine(drive);
    newLine();
    uint8_t type =
        chooseFixedDiskType(drive == FixedDiskDrive::DriveC ? WaitPoint::FixedDiskCEditor
                                                            : WaitPoint::FixedDiskDEditor);
    // Leaves before anything is written, so the type and its extended bit both keep their old
    // values.
    if (type == kNothingChosen) return;
    if (drive == FixedDiskDrive::DriveC) {
        setup.settings.hardDiskTypeC = type;
    } else {
        setup.settings.hardDiskTypeD = type;
    }
    // The bit is cleared first and set again only for types from 16 up, so no old state survives:
    // a change from 20 to 2 clears it, and one from 2 to 20 sets it. The other drive's bit stays
    // as it is.
    setup.settings.hardDiskExtendedTypes &= static_cast<uint8_t>(~extendedBitOf(drive));
    if (type >= kFirstExtendedType) setup.settings.hardDiskExtendedTypes |= extendedBitOf(drive);
}

void editFixedDiskC() {
    editFixedDisk(FixedDiskDrive::DriveC);
}

void editFixedDiskD() {
    editFixedDisk(FixedDiskDrive::DriveD);
}
