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

// One field of a typed date or time: one or two digits as a packed BCD byte.
struct TypedField {
    bool accepted;         // false: the field would begin on a separator or past the end
    uint8_t value;         // packed BCD
    uint8_t next;          // where the following field begins
    uint8_t lastConsumed;  // the separator or end behind one digit, the character behind two
};
TypedField readField(const char* text, uint8_t length, uint8_t position);
