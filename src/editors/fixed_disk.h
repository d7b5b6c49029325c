// Items H and I: fixed disk types.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

enum class FixedDiskDrive : uint8_t { DriveC = 0, DriveD = 1 };

// The words of the item line: no drive, and the word before a type number
// (settings by name read them too).
extern const char kNotInstalled[];
extern const char kTypeWord[];

void printFixedDiskLine(FixedDiskDrive drive);
void editFixedDiskC();
void editFixedDiskD();
uint8_t chooseFixedDiskType(WaitPoint editor);  // 0..14, 16..46 or kNothingChosen
// The line of the type pages for a type on the pages of a processor class
// ("$"-terminated); null for a type the pages do not show.
const char* fixedDiskTypeLine(uint8_t type, CpuClass cpuClass);
// The line of the type the drive's item shows; null when it shows no type
// (not installed, or an illegal type).
const char* shownFixedDiskTypeLine(FixedDiskDrive drive);
