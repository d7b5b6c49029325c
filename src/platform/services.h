// The machine operations the program uses, and nothing else: DOS and BIOS
// services, port I/O, the processor flags and the system ROM. Every back end
// (the virtual AT on the host, real DOS) provides exactly these.
#pragma once

#include <cstdint>

// INT 10h video services. Pages are display pages 0-7.
void biosSetVideoMode(uint8_t mode);                                  // 00h
void biosReadVideoState(uint8_t* mode, uint8_t* columns, uint8_t* activePage);  // 0Fh
void biosSetCursorShape(uint16_t shape);                              // 01h: start line high, end line low
void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // 02h
void biosReadCursor(uint8_t page, uint16_t* shape, uint8_t* row, uint8_t* column);  // 03h
// 07h: scroll the window down by lineCount lines; a count of 0 blanks it.
void biosScrollDown(uint8_t lineCount, uint8_t attribute, uint8_t topRow, uint8_t leftColumn,
                    uint8_t bottomRow, uint8_t rightColumn);
void biosWriteCharRepeat(uint8_t page, uint8_t character, uint16_t count);  // 0Ah: cursor stays

// INT 16h keyboard services. A key word is the scan code in the high byte
// and the character in the low byte.
bool biosKeyWaiting();    // 01h: the key stays in the buffer
uint16_t biosReadKey();   // 00h: waits for a key and takes it

// INT 21h DOS services.
void dosDisplayChar(uint8_t character);       // 02h
void dosDisplayString(const char* text);      // 09h: up to the '$'
uint8_t dosReadCharNoEcho();                  // 07h: Ctrl-C is 03h; a key without a character is 00h, then its scan code
uint16_t programSizeParagraphs();             // PSP, image and stack of the program, in 16-byte paragraphs
void dosResizeMemory(uint16_t paragraphs);    // 4Ah on the program's own block
[[noreturn]] void dosTerminate(uint8_t exitStatus);  // 4Ch

// INT 1Ah real-time clock services, all values packed BCD.
void biosReadClockTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds);   // 02h
void biosSetClockTime(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t daylightSaving);  // 03h
void biosReadClockDate(uint8_t* century, uint8_t* year, uint8_t* month, uint8_t* day);  // 04h
void biosSetClockDate(uint8_t century, uint8_t year, uint8_t month, uint8_t day);      // 05h

// Ports.
uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t value);

// The processor.
void cpuLoadFlags(uint16_t flags);   // POPF
uint16_t cpuReadFlags();             // PUSHF
void cpuDisableInterrupts();         // CLI
void cpuEnableInterrupts();          // STI
void cpuCountDown();  // busy loop: a 16-bit counter from 0 counted down to 0 again, 65,536 iterations

// The system ROM.
uint8_t romReadByte(uint16_t segment, uint16_t offset);
[[noreturn]] void jumpToResetEntry();  // far jump to F000:FFF0
