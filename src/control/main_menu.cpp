#include "control/main_menu.h"

#include "chipset/dram_banks.h"
#include "chipset/ems.h"
#include "chipset/shadow_ram.h"
#include "chipset/wait_state.h"
#include "control/commit.h"
#include "editors/date_time.h"
#include "editors/display_diskette.h"
#include "editors/fixed_disk.h"
#include "editors/memory_size.h"
#include "platform/console.h"
#include "platform/setup_settings.h"

#include <cstddef>

// The letter has to equal the last position of its menu: 9 + 1 items end at J, 9 + 7 at P and 9 +
// 5 at N.
static const char kAllItemsLineJ[] = "<J>  ALL OF THE ABOVE\r\n$";
static const char kAllItemsLineP[] = "<P>  ALL OF THE ABOVE\r\n$";
static const char kAllItemsLineN[] = "<N>  ALL OF THE ABOVE \r\n$";
static const char kExitLine[] = "\r\n<Z>  EXIT \r\n\r\n$";
static const char kItemPrompt[] = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC : $";
static const char kConfirmPrompt[] =
    "PRESS 'ENTER' TO RESET THE SYSTEM OR 'ESC' TO CONFIRM ABOVE LIST : $";

static constexpr uint8_t kFirstItemRow = 3;
static constexpr uint8_t kEditorRow = 2;
// Clearing bit 5 folds lower case into upper case, so 'a' (61h) becomes 'A' (41h). Digits fall
// below 'A' ('1', 31h, becomes 11h) and are ignored by the range test.
static constexpr uint8_t kUpperCaseMask = 0xDF;
static constexpr uint8_t kExitLetter = 'Z';

static void printDisketteALine() { printDisketteLine(kDisketteALabel, setup.settings.floppyTypeA); }
static void printDisketteBLine() { printDisketteLine(kDisketteBLabel, setup.settings.floppyTypeB); }
static void printFixedDiskCLine() {
    printFixedDiskLine(FixedDiskDrive::DriveC);
}
static void printFixedDiskDLine() {
    printFixedDiskLine(FixedDiskDrive::DriveD);
}
static void printAllItemsLineJ() { printText(kAllItemsLineJ); }
static void printAllItemsLineP() { printText(kAllItemsLineP); }
static void printAllItemsLineN() { printText(kAllItemsLineN); }

// Items A to I, the same in every variant.
static const MenuItem kStandardItems[] = {
    {.print = printDateLine, .edit = editDate, .editor = WaitPoint::DateEditor},
    {.print = printTimeLine, .edit = editTime, .editor = WaitPoint::TimeEditor},
    {.print = printBaseMemoryLine, .edit = editBaseMemory, .editor = WaitPoint::BaseMemoryEditor},
    {.print = printExtendedMemoryLine,
     .edit = editExtendedMemory,
     .editor = WaitPoint::ExtendedMemoryEditor},
    {.print = printDisplayLine, .edit = editDisplay, .editor = WaitPoint::DisplayEditor},
    {.print = printDisketteALine, .edit = editDisketteA, .editor = WaitPoint::DisketteAEditor},
    {.print = printDisketteBLine, .edit = editDisketteB, .editor = WaitPoint::DisketteBEditor},
    {.print = printFixedDiskCLine, .edit = editFixedDiskC, .editor = WaitPoint::FixedDiskCEditor},
    {.print = printFixedDiskDLine, .edit = editFixedDiskD, .editor = WaitPoint::FixedDiskDEditor},
};
static constexpr uint8_t kStandardCount = sizeof kStandardItems / sizeof kStandardItems[0];

static constexpr MenuItem kBank01Item = {
    .print = printBank01Line, .edit = editBank01, .editor = WaitPoint::Bank01Editor};
static constexpr MenuItem kBank23Item = {
    .print = printBank23Line, .edit = editBank23, .editor = WaitPoint::Bank23Editor};
static constexpr MenuItem kBiosShadowItem = {
    .print = printBiosShadowLine, .edit = editBiosShadow, .editor = WaitPoint::BiosShadowEditor};
static constexpr MenuItem kVideoShadowItem = {
    .print = printVideoShadowLine, .edit = editVideoShadow, .editor = WaitPoint::VideoShadowEditor};

// The items from J on; the last one is ALL OF THE ABOVE.
static const MenuItem kBasicItems[] = {
    {.print = printAllItemsLineJ, .edit = editAllItems, .editor = WaitPoint::AllItemsEditor},
};
static const MenuItem kExtended286Items[] = {
    kBank01Item,
    kBank23Item,
    kBiosShadowItem,
    kVideoShadowItem,
    {.print = printEmsLine, .edit = editEms, .editor = WaitPoint::EmsEditor},
    {.print = printWaitStateLine, .edit = editWaitState, .editor = WaitPoint::WaitStateEditor},
    {.print = printAllItemsLineP, .edit = editAllItems, .editor = WaitPoint::AllItemsEditor},
};
static const MenuItem kExtended386Items[] = {
    kBiosShadowItem,
    kVideoShadowItem,
    kBank01Item,
    kBank23Item,
    {.print = printAllItemsLineN, .edit = editAllItems, .editor = WaitPoint::AllItemsEditor},
};

// Taking the table by reference lets N be deduced from its length, so a new row raises itemCount
// by itself; seven rows give 9 + 7 = 16. The screen rows in kMenus are not derived and need
// adjusting by hand.
template <std::size_t N>
constexpr uint8_t withStandardItems(const MenuItem (&)[N]) {
    return static_cast<uint8_t>(kStandardCount + N);
}

static const MenuVariant kMenus[] = {
    {.kind = MenuKind::BasicMenu,
     .laterItems = kBasicItems,
     .itemCount = withStandardItems(kBasicItems),
     .itemPromptRow = 16,
     .confirmPromptRow = 18,
     .firstRowClearedByEsc = 17},
    {.kind = MenuKind::Extended286Menu,
     .laterItems = kExtended286Items,
     .itemCount = withStandardItems(kExtended286Items),
     .itemPromptRow = 21,
     .confirmPromptRow = 23,
     .firstRowClearedByEsc = 22},
    {.kind = MenuKind::Extended386Menu,
     .laterItems = kExtended386Items,
     .itemCount = withStandardItems(kExtended386Items),
     .itemPromptRow = 21,
     .confirmPromptRow = 23,
     .firstRowClearedByEsc = 20},
};

const MenuVariant& menuOfKind(MenuKind kind) {
    return kMenus[static_cast<uint8_t>(kind)];
}

// Index 8 is still the standard item I, while index 9 gives laterItems[0], item J. An index at or
// beyond itemCount would read past the table.
const MenuItem& menuItem(const MenuVariant& menu, uint8_t index) {
    return index < kStandardCount ? kStandardItems[index] : menu.laterItems[index - kStandardCount];
}

const MenuVariant& currentMenu() {
    if (setup.chipsetMode == ChipsetMode::Basic) return menuOfKind(MenuKind::BasicMenu);
    return menuOfKind(setup.cpuClass == CpuClass::Cpu386 ? MenuKind::Extended386Menu
                                                         : MenuKind::Extended286Menu);
}
void drawMainMenu() {
    const MenuVariant& menu = currentMenu();
    clearRows(kEditorRow);
    setCursor(kFirstItemRow, 0);
    hideCursor();
    for (uint8_t i = 0; i < menu.itemCount; ++i) menuItem(menu, i).print();
    printText(kExitLine);
}

// Runs the editors in menu order and stops before the last item, which is this function itself and
// would otherwise call itself without end. With 10 items, i runs from 0 to 8, which is A to I.
void editAllItems() {
    const MenuVariant& menu = currentMenu();
    for (uint8_t i = 0; i + 1 < menu.itemCount; ++i) {
        clearRows(kEditorRow);
        setCursor(kEditorRow, 0);
        menuItem(menu, i).edit();
    }
}

// The live clock of both prompts: date and time are rewritten on every pass.
static void refreshLiveClock() {
    refreshLiveDate();
    refreshLiveTime();
}

static void printPrompt(uint8_t row, const char* prompt, WaitPoint waiting) {
    setCursor(row, 0);
    printText(prompt);
    markPrompt(waiting);
}

// True when the user confirmed; false after Esc (its rows are cleared).
static bool confirmCommit(const MenuVariant& menu) {
    printPrompt(menu.confirmPromptRow, kConfirmPrompt, WaitPoint::ConfirmationWait);
    for (;;) {
        uint8_t key = readKeyRefreshing(refreshLiveClock);
        if (key == kKeyEnter) return true;
        if (key == kKeyEsc) {
            clearRows(menu.firstRowClearedByEsc);
            return false;
        }
    }
}

static void runItem(const MenuItem& item, uint8_t letter) {
    setCursorAtPrompt();
    printChar(letter);
    setCursorAtPrompt();
    // The pause leaves the echoed letter visible for a moment before the list is cleared for the
    // editor.
    shortPause();
    setCursor(kEditorRow, 0);
    clearRows(kEditorRow);
    // drawMainMenu hid the cursor; the editor needs it back for input.
    showCursor();
    item.edit();
}

void runMainMenu() {
    for (;;) {
        drawMainMenu();
        const MenuVariant& menu = currentMenu();
        const uint8_t lastLetter = static_cast<uint8_t>('A' + menu.itemCount - 1);
        for (;;) {
            printPrompt(menu.itemPromptRow, kItemPrompt, WaitPoint::ItemPromptWait);
            uint8_t key = readKeyRefreshing(refreshLiveClock);
            while (key != kKeyEnter) {
                uint8_t letter = static_cast<uint8_t>(key & kUpperCaseMask);
                if (letter == kExitLetter) {
                    showCursor();
                    setCursorAtPrompt();
                    leaveToDos(kExitNormal);
                }
                if (letter >= 'A' && letter <= lastLetter) break;
                key = readKeyRefreshing(refreshLiveClock);
            }
            if (key != kKeyEnter) {
                uint8_t letter = static_cast<uint8_t>(key & kUpperCaseMask);
                runItem(menuItem(menu, static_cast<uint8_t>(letter - 'A')), letter);
                break;  // draw the whole list again
            }
            if (confirmCommit(menu)) commitAndRestart();
        }
    }
}
