// EMS item with its sub-menu (Cpu286).
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

// The words of the item line and of the sub-editors' first lines, by entry
// (settings by name read them too); the memory base's last is a code no
// entry stores.
inline constexpr uint8_t kIoBaseEntries = 7;
inline constexpr uint8_t kMemoryBaseEntries = 9;
inline constexpr uint8_t kSizeEntries = 8;
extern const char kEmsEnabledText[];
extern const char kEmsDisabledText[];
extern const char* const kIoBaseTexts[kIoBaseEntries];
extern const char* const kMemoryBaseTexts[kMemoryBaseEntries + 1];
extern const char* const kSizeTexts[kSizeEntries];

void printEmsLine();
void editEms();
void editEmsIoBase();
void editEmsMemoryBase();
void editEmsSize();
// Each sub-editor's screen down to its prompt: the current value on its
// first line, then the list.
void printEmsIoBase();
void printEmsMemoryBase();
void printEmsSize();

bool emsEnabled();
// The entry of each sub-editor's list that its first line shows, or
// kNothingChosen when the register holds a code no entry gives.
uint8_t shownEmsIoBaseEntry();
uint8_t shownEmsMemoryBaseEntry();
uint8_t shownEmsSizeEntry();

// The sub-menu, by its digits from 0.
struct EmsSubItem {
    void (*print)();
    void (*edit)();
    WaitPoint editor;
};
inline constexpr uint8_t kEmsSubItems = 3;
extern const EmsSubItem kEmsSubMenu[kEmsSubItems];
