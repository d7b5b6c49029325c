// Items H and I: fixed disk types.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

enum FixedDiskDrive : uint8_t { DriveC = 0, DriveD = 1 };

// The words of the item line: no drive, and the word before a type number
// (settings by name read them too).
extern const char kNotInstalled[];
extern const char kTypeWord[];

void printFixedDiskLine(FixedDiskDrive drive);
void editFixedDiskC();
void editFixedDiskD();
uint8_t chooseFixedDiskType(WaitPoint editor);  // 0..14, 16..46 or kNothingChosen
