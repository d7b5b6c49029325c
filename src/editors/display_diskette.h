// Items E, F and G: primary display and diskette drives.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

// The words of the item lines, by display code and diskette type, as
// printText takes them (settings by name read them too).
inline constexpr uint8_t kDisplayCodes = 4;
inline constexpr uint8_t kDisketteTypes = 5;
extern const char* const kDisplayTexts[kDisplayCodes];
extern const char* const kDisketteTexts[kDisketteTypes];

extern const char kDisketteALabel[];
extern const char kDisketteBLabel[];

void printDisplayLine();
void printDisketteLine(const char* label, uint8_t typeCode);
void editDisplay();
void editDisketteA();
void editDisketteB();
uint8_t chooseDisketteType(WaitPoint editor);  // 0..4 or kNothingChosen
