// The program's menu as a user sees it (trailing blanks removed): the
// banners, the item prompt and the confirmation, and the whole screen at the
// item prompt of each board variant over the test CMOS (validCmos). The
// constants are plain C++, so the fuzz checks take the banners from here too.
#pragma once

#include <string>
#include <vector>

#include "machine/machine.h"

namespace testing_at {

// Row 0 of every screen from the start check on.
inline constexpr char kBanner286[] =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)";
inline constexpr char kBanner386[] =
    "SETUP FOR 80386 SERIES      Ver. 4.30    (Not support under Award BIOS)";
inline constexpr char kItemPrompt[] = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC :";
// Where the cursor stands at the item prompt: behind its trailing blank.
inline constexpr int kItemPromptCursorColumn = sizeof(kItemPrompt) - 1 + 1;
inline constexpr char kConfirmPrompt[] =
    "PRESS 'ENTER' TO RESET THE SYSTEM OR 'ESC' TO CONFIRM ABOVE LIST :";

// The three menus: the standard items only (no chipset, on either CPU), and
// with the chipset on an 80286 and on an 80386 board.
enum class MenuVariant { Basic, Extended286, Extended386 };

// The board of the variant and the test CMOS for it.
at::BoardConfig boardOf(MenuVariant variant);
std::vector<uint8_t> cmosOf(MenuVariant variant);

const char* bannerOf(MenuVariant variant);
// Items A to I of validCmos(), rows 3 to 11 on every variant.
const std::vector<std::string>& standardRows();
// The rows after item I: the chipset's items (none on Basic), then ALL OF
// THE ABOVE.
const std::vector<std::string>& laterRows(MenuVariant variant);
// Where the item prompt and the confirmation stand.
int itemPromptRow(MenuVariant variant);
int confirmPromptRow(MenuVariant variant);
// The 25 rows at the item prompt: banner, two empty rows, the items, ALL OF
// THE ABOVE, an empty row, Z, the item prompt on its row.
std::vector<std::string> menuScreen(MenuVariant variant);

}  // namespace testing_at
