// The main menu: item list, live clock, item dispatch, confirmation. Its
// tables say, for whoever drives the program, which items each menu has in
// which order (an item's letter is its place, from A) and which editor each
// item opens.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

struct MenuItem {
    void (*print)();  // the item's line, from the cursor on, with CR LF
    void (*edit)();
    WaitPoint editor;  // the editor edit opens
};

enum class MenuKind : uint8_t { BasicMenu = 0, Extended286Menu = 1, Extended386Menu = 2 };
inline constexpr uint8_t kMenuKinds = 3;

struct MenuVariant {
    MenuKind kind;
    const MenuItem* laterItems;  // from J on
    uint8_t itemCount;           // A up to ALL OF THE ABOVE
    uint8_t itemPromptRow;
    uint8_t confirmPromptRow;
    uint8_t firstRowClearedByEsc;
};

const MenuVariant& menuOfKind(MenuKind kind);
// The item at index (0 is A), below menu.itemCount.
const MenuItem& menuItem(const MenuVariant& menu, uint8_t index);
// The menu of the board found at start.
const MenuVariant& currentMenu();

[[noreturn]] void runMainMenu();
void drawMainMenu();
void editAllItems();
