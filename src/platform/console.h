// Screen, cursor and keyboard primitives and the choice prompt. All cursor
// work addresses the display page found at start; all text goes through DOS
// output at the BIOS cursor.
#pragma once

#include <cstdint>

#include "platform/setup_settings.h"

inline constexpr uint8_t kScreenRows = 25;
inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kBlankAttribute = 0x07;
inline constexpr uint16_t kHiddenCursorShape = 0x2000;  // bit 5 of the start line switches it off

// Characters as the DOS input delivers them.
inline constexpr uint8_t kKeyNone = 0x00;  // what readKey gives for a key without a character
inline constexpr uint8_t kKeyCtrlC = 0x03;
inline constexpr uint8_t kKeyBackspace = 0x08;
inline constexpr uint8_t kKeyEnter = 0x0D;
inline constexpr uint8_t kKeyEsc = 0x1B;
inline constexpr uint8_t kBell = 0x07;

inline constexpr uint8_t kExitNormal = 0;
inline constexpr uint8_t kExitRefused = 1;

extern const char kNewLine[];        // CR LF
extern const char kEraseSequence[];  // BS, blank, BS

[[noreturn]] void leaveToDos(uint8_t exitStatus);
void clearScreen();
void clearRows(uint8_t firstRow);
void setCursor(uint8_t row, uint8_t column);
ScreenPosition getCursor();
void hideCursor();
void showCursor();
void printText(const char* text);
void printChar(uint8_t character);
void newLine();
void printHexDigit(uint8_t value);
void printHexByte(uint8_t value);
void writeBlanks(uint16_t count);
void shortPause();
bool keyWaiting();
// Next character without echo. A key that arrives as 00h and a scan code is
// taken whole and given as kKeyNone, which no reader accepts.
uint8_t readKey();

inline constexpr uint8_t kNothingChosen = 0xFF;
// One digit from lowest..highest with echo, Backspace and Enter; gives the
// digit or kNothingChosen.
uint8_t runChoicePrompt(uint8_t lowestDigit, uint8_t highestDigit);
