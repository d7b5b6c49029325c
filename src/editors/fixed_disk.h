// Items H and I: fixed disk types.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

enum FixedDiskDrive : uint8_t { DriveC = 0, DriveD = 1 };

void printFixedDiskLine(FixedDiskDrive drive);
void editFixedDiskC();
void editFixedDiskD();
uint8_t chooseFixedDiskType(WaitPoint editor);  // 0..14, 16..46 or kNothingChosen
