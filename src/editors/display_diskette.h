// Items E, F and G: primary display and diskette drives.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

extern const char kDisketteALabel[];
extern const char kDisketteBLabel[];

void printDisplayLine();
void printDisketteLine(const char* label, uint8_t typeCode);
void editDisplay();
void editDisketteA();
void editDisketteB();
uint8_t chooseDisketteType(WaitPoint editor);  // 0..4 or kNothingChosen
