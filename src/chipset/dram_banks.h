// DRAM bank 0/1 and 2/3 items.
#pragma once

#include <cstdint>

void printBank01Line();
void printBank23Line();
void editBank01();
void editBank23();
// The digit of the editor's list that gives what the item line shows, or
// kNothingChosen when no choice gives it.
uint8_t shownBank01Choice();
uint8_t shownBank23Choice();
