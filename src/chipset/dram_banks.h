// DRAM bank 0/1 and 2/3 items.
#pragma once

#include <cstdint>

// The words of the item lines (settings by name read them): an 80286
// board's after each choice of the editor's list (nullptr past its last),
// an 80386 board's by type code, which is its choice.
const char* bank01ChoiceText286(uint8_t choice);
const char* bank23ChoiceText286(uint8_t choice);
inline constexpr uint8_t kBankTypes386 = 4;
extern const char* const kBankTexts386[kBankTypes386];

void printBank01Line();
void printBank23Line();
void editBank01();
void editBank23();
// The digit of the editor's list that gives what the item line shows, or
// kNothingChosen when no choice gives it.
uint8_t shownBank01Choice();
uint8_t shownBank23Choice();
