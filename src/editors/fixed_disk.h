// Items H and I: fixed disk types.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

enum FixedDiskDrive : uint8_t { DriveC = 0, DriveD = 1 };

void printFixedDiskLine(FixedDiskDrive drive);
void editFixedDiskC();
void editFixedDiskD();
uint8_t chooseFixedDiskType(WaitPoint editor);  // 0..14, 16..46 or kNothingChosen
// The type's line of the editor's tables as a board of this processor class
// shows it ($-terminated), the flag and the reserved line included; nullptr
// for a type the tables do not list.
const char* fixedDiskTypeLine(uint8_t type, CpuClass cpuClass);
