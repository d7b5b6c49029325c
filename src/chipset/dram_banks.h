// DRAM bank 0/1 and 2/3 items.
#pragma once

void printBank01Line();
void printBank23Line();
void editBank01();
void editBank23();
