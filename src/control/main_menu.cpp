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

static const char kAllItemsLineJ[] = "<J>  ALL OF THE ABOVE\r\n$";
static const char kAllItemsLineP[] = "<P>  ALL OF THE ABOVE\r\n$";
static const char kAllItemsLineN[] = "<N>  ALL OF THE ABOVE \r\n$";
static const char kExitLine[] = "\r\n<Z>  EXIT \r\n\r\n$";
static const char kItemPrompt[] = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC : $";
static const char kConfirmPrompt[] =
    "PRESS 'ENTER' TO RESET THE SYSTEM OR 'ESC' TO CONFIRM ABOVE LIST : $";

static constexpr uint8_t kFirstItemRow = 3;
static constexpr uint8_t kEditorRow = 2;
static constexpr uint8_t kUpperCaseMask = 0xDF;
static constexpr uint8_t kExitLetter = 'Z';

static void printDisketteALine() { printDisketteLine(kDisketteALabel, setup.settings.floppyTypeA); }
static void printDisketteBLine() { printDisketteLine(kDisketteBLabel, setup.settings.floppyTypeB); }
static void printFixedDiskCLine() { printFixedDiskLine(DriveC); }
static void printFixedDiskDLine() { printFixedDiskLine(DriveD); }
static void printAllItemsLineJ() { printText(kAllItemsLineJ); }
static void printAllItemsLineP() { printText(kAllItemsLineP); }
static void printAllItemsLineN() { printText(kAllItemsLineN); }

struct MenuItem {
    void (*print)();
    void (*edit)();
};

// Items A to I, the same in every variant.
static const MenuItem kStandardItems[] = {
    {printDateLine, editDate},
    {printTimeLine, editTime},
    {printBaseMemoryLine, editBaseMemory},
    {printExtendedMemoryLine, editExtendedMemory},
    {printDisplayLine, editDisplay},
    {printDisketteALine, editDisketteA},
    {printDisketteBLine, editDisketteB},
    {printFixedDiskCLine, editFixedDiskC},
    {printFixedDiskDLine, editFixedDiskD},
};
static constexpr uint8_t kStandardCount = sizeof kStandardItems / sizeof kStandardItems[0];

// The items from J on; the last one is ALL OF THE ABOVE.
static const MenuItem kBasicItems[] = {
    {printAllItemsLineJ, editAllItems},
};
static const MenuItem kExtended286Items[] = {
    {printBank01Line, editBank01},
    {printBank23Line, editBank23},
    {printBiosShadowLine, editBiosShadow},
    {printVideoShadowLine, editVideoShadow},
    {printEmsLine, editEms},
    {printWaitStateLine, editWaitState},
    {printAllItemsLineP, editAllItems},
};
static const MenuItem kExtended386Items[] = {
    {printBiosShadowLine, editBiosShadow},
    {printVideoShadowLine, editVideoShadow},
    {printBank01Line, editBank01},
    {printBank23Line, editBank23},
    {printAllItemsLineN, editAllItems},
};

struct MenuVariant {
    const MenuItem* laterItems;
    uint8_t itemCount;  // A up to ALL OF THE ABOVE
    uint8_t itemPromptRow;
    uint8_t confirmPromptRow;
    uint8_t firstRowClearedByEsc;
};

template <std::size_t N>
constexpr uint8_t withStandardItems(const MenuItem (&)[N]) {
    return static_cast<uint8_t>(kStandardCount + N);
}

static const MenuVariant kBasicMenu = {kBasicItems, withStandardItems(kBasicItems), 16, 18, 17};
static const MenuVariant kExtended286Menu = {kExtended286Items,
                                             withStandardItems(kExtended286Items), 21, 23, 22};
static const MenuVariant kExtended386Menu = {kExtended386Items,
                                             withStandardItems(kExtended386Items), 21, 23, 20};

static const MenuItem& menuItem(const MenuVariant& menu, uint8_t index) {
    return index < kStandardCount ? kStandardItems[index] : menu.laterItems[index - kStandardCount];
}

static const MenuVariant& currentVariant() {
    if (setup.chipsetMode == Basic) return kBasicMenu;
    return setup.cpuClass == Cpu386 ? kExtended386Menu : kExtended286Menu;
}

void drawMainMenu() {
    const MenuVariant& menu = currentVariant();
    clearRows(kEditorRow);
    setCursor(kFirstItemRow, 0);
    hideCursor();
    for (uint8_t i = 0; i < menu.itemCount; ++i) menuItem(menu, i).print();
    printText(kExitLine);
}

void editAllItems() {
    const MenuVariant& menu = currentVariant();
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

static void printPrompt(uint8_t row, const char* prompt) {
    setCursor(row, 0);
    printText(prompt);
    setup.promptCursor = getCursor();
}

// True when the user confirmed; false after Esc (its rows are cleared).
static bool confirmCommit(const MenuVariant& menu) {
    printPrompt(menu.confirmPromptRow, kConfirmPrompt);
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
    shortPause();
    setCursor(kEditorRow, 0);
    clearRows(kEditorRow);
    showCursor();
    item.edit();
}

void runMainMenu() {
    for (;;) {
        drawMainMenu();
        const MenuVariant& menu = currentVariant();
        const uint8_t lastLetter = static_cast<uint8_t>('A' + menu.itemCount - 1);
        for (;;) {
            printPrompt(menu.itemPromptRow, kItemPrompt);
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
