// DRAM wait state item (Cpu286).
#pragma once

void printWaitStateLine();
void editWaitState();
