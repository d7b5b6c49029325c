/*
 * Supplies the board, the CMOS and the expected screen text for each menu variant. menuScreen()
 * stacks the banner, the standard rows, the variant's later rows and the exit line, then sets the
 * item prompt on its fixed row. The row tables and the prompt rows are kept separately and have to
 * fit each other.
 */
#include "support/menu_screens.h"

#include "support/test_cmos.h"

namespace testing_at {

namespace {

constexpr int kScreenRows = 25;
constexpr int kBasicPromptRow = 16;
// On Extended286 the seven later rows fill 12 to 18 and Z stands on 20, right above this row. With
// one more item Z would land on 21 and menuScreen() would overwrite it with the prompt.
constexpr int kExtendedPromptRow = 21;
// The confirmation stands two rows below the item prompt.
constexpr int kConfirmBelowPrompt = 2;

}  // namespace

// Basic and Extended286 share the 80286, and with it the banner and the CMOS content; they differ
// only in the chipset ports.
at::BoardConfig boardOf(MenuVariant variant) {
    at::BoardConfig board;
    board.cpu = variant == MenuVariant::Extended386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    board.chipsetPorts =
        variant != MenuVariant::Basic ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
    return board;
}

std::vector<uint8_t> cmosOf(MenuVariant variant) {
    return validCmos(boardOf(variant).cpu);
}

const char* bannerOf(MenuVariant variant) {
    return variant == MenuVariant::Extended386 ? kBanner386 : kBanner286;
}

// The tables are made on first use: tests of other files build their own
// tables from them while the program starts.
const std::vector<std::string>& standardRows() {
    static const std::vector<std::string> kRows = {
        "<A>  CURRENT DATE IS 06-15-1990",
        "<B>  CURRENT TIME IS 12:00:00",
        "<C>  BASE MEMORY IS 0280H (640) KB.",
        "<D>  EXTENSION MEMORY IS 0C00H (3072) KB",
        "<E>  PRIMARY DISPLAY IS ATTACHED TO COLOR/GRAPHICS 80 COLUMN MODE.",
        "<F>  FLOPPY DISK DRIVE A IS 1.2MB  5.25 INCH DISK",
        "<G>  FLOPPY DISK DRIVE B IS 1.4MB  3.5  INCH DISK",
        "<H>  HARD DISK DRIVE C IS NOT INSTALLED.",
        "<I>  HARD DISK DRIVE D IS NOT INSTALLED.",
    };
    return kRows;
}

// The first call builds all three tables, whichever variant it asks for. The returned reference is
// to a static, so callers may keep it.
const std::vector<std::string>& laterRows(MenuVariant variant) {
    static const std::vector<std::string> kBasic = {
        "<J>  ALL OF THE ABOVE",
    };
    static const std::vector<std::string> kExtended286 = {
        "<J>  DRAM TYPE OF BANK 0/1 IS 256 KB / 000 KB",
        "<K>  DRAM TYPE OF BANK 2/3 IS DISABLED",
        "<L>  BIOS  SHADOW RAM IS DISABLED",
        "<M>  VIDEO SHADOW RAM IS DISABLED",
        "<N>  EMS (EXPANDED MEMORY SPECIFICATION) IS DISABLED",
        "<O>  1 WAIT STATE ( NON-PAGE/MODE )",
        "<P>  ALL OF THE ABOVE",
    };
    static const std::vector<std::string> kExtended386 = {
        "<J>  BIOS  SHADOW RAM IS DISABLED",
        "<K>  VIDEO SHADOW RAM IS DISABLED",
        "<L>  DRAM TYPE OF BANK 0/1 IS 256 KB",
        "<M>  DRAM TYPE OF BANK 2/3 IS NOT EXIST",
        "<N>  ALL OF THE ABOVE",
    };
    switch (variant) {
        case MenuVariant::Extended286:
            return kExtended286;
        case MenuVariant::Extended386:
            return kExtended386;
        default:
            return kBasic;
    }
}

int itemPromptRow(MenuVariant variant) {
    return variant == MenuVariant::Basic ? kBasicPromptRow : kExtendedPromptRow;
}

int confirmPromptRow(MenuVariant variant) {
    // Gives 18 on Basic and 23 on the extended menus.
    return itemPromptRow(variant) + kConfirmBelowPrompt;
}

std::vector<std::string> menuScreen(MenuVariant variant) {
    std::vector<std::string> rows = {bannerOf(variant), "", ""};
    rows.insert(rows.end(), standardRows().begin(), standardRows().end());
    const std::vector<std::string>& later = laterRows(variant);
    rows.insert(rows.end(), later.begin(), later.end());
    rows.push_back("");
    rows.push_back("<Z>  EXIT");
    // Fills up with empty rows to the full screen. This has to come before the prompt is set: on
    // Basic only 15 rows exist up to here, and the prompt goes to row 16.
    rows.resize(kScreenRows);
    rows[itemPromptRow(variant)] = kItemPrompt;
    return rows;
}

}  // namespace testing_at
