// DRAM wait state item (Cpu286).
#pragma once

void printWaitStateLine();
void editWaitState();
// What the item line shows: 1 wait state (non-page mode), else page mode.
bool oneWaitStateShown();
