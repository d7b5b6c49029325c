// Items C and D: base and extended memory size.
#pragma once

#include <cstdint>

void printBaseMemoryLine();
void printExtendedMemoryLine();
void formatDecimal(uint16_t value);
void editBaseMemory();
void editExtendedMemory();
