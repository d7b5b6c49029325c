// What the program finds out about the board at start: the chipset, the CPU
// class behind it and a foreign BIOS in the system ROM.
#pragma once

#include "platform/setup_settings.h"

// Sets and gives setup.chipsetMode.
ChipsetMode probeChipset();
// Sets setup.cpuClass; leaves interrupts enabled.
void detectCpuClass();
bool searchRomForAward();
