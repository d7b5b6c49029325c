// EMS item with its sub-menu (Cpu286).
#pragma once

void printEmsLine();
void editEms();
void editEmsIoBase();
void editEmsMemoryBase();
void editEmsSize();
void printEmsIoBase();
void printEmsMemoryBase();
void printEmsSize();
