// DRAM wait state item (Cpu286).
#pragma once

// The item line for each timing (settings by name read them too).
extern const char kZeroWaitStateLine[];
extern const char kOneWaitStateLine[];

void printWaitStateLine();
void editWaitState();
// What the item line shows: 1 wait state (non-page mode), else page mode.
bool oneWaitStateShown();
