// The program's entry: start-up checks, machine detection and the way back to DOS.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

inline constexpr uint8_t kExitNormal = 0;
inline constexpr uint8_t kExitRefused = 1;

// The whole program: start-up, CMOS check, menu. Does not return.
[[noreturn]] void setupMain();
ChipsetMode probeChipset();
void detectCpuClass();
bool searchRomForAward();
[[noreturn]] void leaveToDos(uint8_t exitStatus);
