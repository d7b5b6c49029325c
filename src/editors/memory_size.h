// Items C and D: base and extended memory size.
#pragma once

#include <cstdint>

// The words of the item lines: base memory by code 1..3, no extension
// memory (settings by name read them too).
inline constexpr uint8_t kBaseMemoryCodes = 3;
extern const char* const kBaseMemoryTexts[kBaseMemoryCodes];
extern const char kNoExtendedMemory[];

void printBaseMemoryLine();
void printExtendedMemoryLine();
void formatDecimal(uint16_t value);
void editBaseMemory();
void editExtendedMemory();
// The key of the extended memory list that gives this size, or
// kNothingChosen when only the decimal entry (Esc) gives it.
uint8_t extendedMemoryListKey(uint16_t kb);
// The size at a position of the extended memory list (1 on) and the words
// the item line shows for it ("$"-terminated); 0 and null beyond the list.
uint16_t extendedMemoryListKb(uint8_t position);
const char* extendedMemoryListText(uint8_t position);
