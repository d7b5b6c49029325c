// Items A and B: the date and time of the real-time clock.
#pragma once

#include <cstdint>

void printDateLine();
void printTimeLine();
void refreshLiveDate();
void refreshLiveTime();
void editDate();
void editTime();
void printBcdByte(uint8_t value);
