// Screen, cursor and keyboard primitives, the choice prompt and the way back
// to DOS. All cursor work addresses the display page found at start; all text
// goes through DOS output at the BIOS cursor.
#pragma once

#include <cstddef>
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
// Each line followed by CR LF.
void printLines(const char* const* lines, size_t count);
template <size_t N>
void printLines(const char* const (&lines)[N]) {
    printLines(lines, N);
}
void shortPause();
bool keyWaiting();
// Next character without echo. A key that arrives as 00h and a scan code is
// taken whole and given as kKeyNone, which no reader accepts.
uint8_t readKey();
// Calls refresh (a live value on the screen) on every pass until a key comes.
uint8_t readKeyRefreshing(void (*refresh)());

// The prompt: where the cursor stood right after the last prompt printed.
// markPrompt notes the cursor there and which prompt or editor waits at it,
// with nothing typed yet.
void markPrompt(WaitPoint waiting);
void setCursorAtPrompt();
bool cursorAtPrompt();
// Backspace erases only what was echoed behind the prompt.
void eraseBehindPrompt();

inline constexpr uint8_t kNothingChosen = 0xFF;
// One digit from lowest..highest with echo, Backspace and Enter at the
// prompt just printed, for the editor named; gives the digit or kNothingChosen.
uint8_t runChoicePrompt(WaitPoint editor, uint8_t lowestDigit, uint8_t highestDigit);
