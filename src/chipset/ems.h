// EMS item with its sub-menu (Cpu286).
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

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
