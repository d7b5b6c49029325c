// Prints the screen texts that the scripts (the DOS check, the benchmarks)
// wait for and compare, one NAME TAB TEXT a line: the test support's
// banners, prompts and menu screens, and item lines as the program prints
// them for a value. The scripts take them from here instead of copies.
#include <cstdio>
#include <string>

#include "editors/display_diskette.h"
#include "editors/fixed_disk.h"
#include "editors/memory_size.h"
#include "platform/setup_settings.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using testing_at::MenuVariant;

void print(const std::string& name, const std::string& text) {
    std::printf("%s\t%s\n", name.c_str(), text.c_str());
}

void disketteA() {
    printDisketteLine(kDisketteALabel, setup.settings.floppyTypeA);
}
void disketteB() {
    printDisketteLine(kDisketteBLabel, setup.settings.floppyTypeB);
}
void fixedDiskC() {
    printFixedDiskLine(FixedDiskDrive::DriveC);
}
void fixedDiskD() {
    printFixedDiskLine(FixedDiskDrive::DriveD);
}

// An item line as the program prints it with one setting so.
template <typename Field>
void printItemLine(const std::string& name, Field SetupSettings::*field, Field value,
                   void (*line)()) {
    testing_at::ScriptedAt at;
    setup.settings.*field = value;
    at.runEditor(line);
    print(name + "_" + std::to_string(value), at.row(2));
}

void printItemLines() {
    for (uint8_t code = 1; code <= kBaseMemoryCodes; ++code)
        printItemLine("base_memory_code", &SetupSettings::baseMemoryCode, code,
                      printBaseMemoryLine);
    for (uint16_t kb : {0, 15360})
        printItemLine("extended_memory_kb", &SetupSettings::extendedMemoryKb,
                      static_cast<uint16_t>(kb), printExtendedMemoryLine);
    for (uint8_t code = 0; code < kDisplayCodes; ++code)
        printItemLine("display", &SetupSettings::displayType, code, printDisplayLine);
    for (uint8_t type = 0; type < kDisketteTypes; ++type) {
        printItemLine("diskette_a", &SetupSettings::floppyTypeA, type, disketteA);
        printItemLine("diskette_b", &SetupSettings::floppyTypeB, type, disketteB);
    }
    printItemLine("fixed_disk_c", &SetupSettings::hardDiskTypeC, uint8_t{0}, fixedDiskC);
    printItemLine("fixed_disk_d", &SetupSettings::hardDiskTypeD, uint8_t{0}, fixedDiskD);
}

void printMenu(const char* name, MenuVariant variant) {
    const auto rows = testing_at::menuScreen(variant);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].empty()) print(std::string("menu_") + name + "_" + std::to_string(r), rows[r]);
    }
    print(std::string("item_prompt_row_") + name,
          std::to_string(testing_at::itemPromptRow(variant)));
}

}  // namespace

int main() {
    print("banner_286", testing_at::kBanner286);
    print("banner_386", testing_at::kBanner386);
    print("item_prompt", testing_at::kItemPrompt);
    print("confirm_prompt", testing_at::kConfirmPrompt);
    printMenu("basic", MenuVariant::Basic);
    printMenu("extended286", MenuVariant::Extended286);
    printMenu("extended386", MenuVariant::Extended386);
    printItemLines();
    return 0;
}
