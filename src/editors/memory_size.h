// Items C and D: base and extended memory size.
#pragma once

#include <cstdint>

void printBaseMemoryLine();
void printExtendedMemoryLine();
void formatDecimal(uint16_t value);
void editBaseMemory();
void editExtendedMemory();
// The key of the extended memory list that gives this size, or
// kNothingChosen when only the decimal entry (Esc) gives it.
uint8_t extendedMemoryListKey(uint16_t kb);
