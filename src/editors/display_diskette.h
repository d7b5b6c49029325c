// Items E, F and G: primary display and diskette drives.
#pragma once

#include <cstdint>

extern const char kDisketteALabel[];
extern const char kDisketteBLabel[];

void printDisplayLine();
void printDisketteLine(const char* label, uint8_t typeCode);
void editDisplay();
void editDisketteA();
void editDisketteB();
uint8_t chooseDisketteType();  // 0..4 or kNothingChosen
