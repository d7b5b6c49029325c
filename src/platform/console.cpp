/*
 * Turns screen, cursor and keyboard work into DOS and BIOS calls. Cursor positioning uses
 * setup.displayPage and showCursor uses setup.savedCursorShape, so both must be set beforehand. A
 * prompt is printed first, then markPrompt records the cursor in setup; eraseBehindPrompt compares
 * against that position so that Backspace does not eat into the prompt text.
 */
#include "platform/console.h"

#include "platform/services.h"

const char kNewLine[] = "\r\n$";
// A backspace only moves the cursor, so the blank wipes the character and the second backspace
// returns to its place.
const char kEraseSequence[] = "\b \b$";

static constexpr uint8_t kLastRow = kScreenRows - 1;
static constexpr uint8_t kLastColumn = kScreenColumns - 1;

void leaveToDos(uint8_t exitStatus) { dosTerminate(exitStatus); }

void clearScreen() {
    biosScrollDown(0, kBlankAttribute, 0, 0, kLastRow, kLastColumn);
    // Blanking the window does not move the cursor.
    setCursor(0, 0);
}

void clearRows(uint8_t firstRow) {
    biosScrollDown(0, kBlankAttribute, firstRow, 0, kLastRow, kLastColumn);
}

void setCursor(uint8_t row, uint8_t column) {
    biosSetCursorPosition(setup.displayPage, row, column);
}

ScreenPosition getCursor() {
    uint16_t shape;
    ScreenPosition position;
    biosReadCursor(setup.displayPage, &shape, &position.row, &position.column);
    return position;
}

void hideCursor() { biosSetCursorShape(kHiddenCursorShape); }

void showCursor() { biosSetCursorShape(setup.savedCursorShape); }

void printText(const char* text) { dosDisplayString(text); }

void printChar(uint8_t character) { dosDisplayChar(character); }

void newLine() { printText(kNewLine); }

void printHexDigit(uint8_t value) {
    uint8_t character = static_cast<uint8_t>((value & 0x0F) + '0');
    // Skips the seven characters between '9' and 'A': 0Bh gives 3Bh, then 42h, which is 'B'.
    if (character > '9') character = static_cast<uint8_t>(character + 7);
    printChar(character);
}

void printHexByte(uint8_t value) {
    printHexDigit(static_cast<uint8_t>(value >> 4));
    // printHexDigit drops the high four bits itself, so A5h prints A, then 5.
    printHexDigit(value);
}

void writeBlanks(uint16_t count) { biosWriteCharRepeat(setup.displayPage, ' ', count); }

// Two countdowns of a 16-bit counter: about a tenth of a second on the
// processors the program serves, long enough to see an echo or a message.
void shortPause() {
    cpuCountDown();
    cpuCountDown();
}

void printLines(const char* const* lines, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        printText(lines[i]);
        newLine();
    }
}

bool keyWaiting() { return biosKeyWaiting(); }

uint8_t readKey() {
    uint8_t character = dosReadCharNoEcho();
    if (character == 0x00) {
        // The scan code follows; taken here so that it never acts as a character.
        dosReadCharNoEcho();
        return kKeyNone;
    }
    return character;
}

uint8_t readKeyRefreshing(void (*refresh)()) {
    for (;;) {
        // Runs before the key test, so the value is drawn at least once even when a key already
        // waits.
        refresh();
        if (keyWaiting()) return readKey();
    }
}

void markPrompt(WaitPoint waiting) {
    setup.promptCursor = getCursor();
    setup.waitingAt = waiting;
    setup.typedLength = 0;
}

void setCursorAtPrompt() {
    setCursor(setup.promptCursor.row, setup.promptCursor.column);
}

bool cursorAtPrompt() {
    ScreenPosition cursor = getCursor();
    return cursor.row == setup.promptCursor.row && cursor.column == setup.promptCursor.column;
}

void eraseBehindPrompt() {
    if (!cursorAtPrompt()) printText(kEraseSequence);
}

uint8_t runChoicePrompt(WaitPoint editor, uint8_t lowestDigit, uint8_t highestDigit) {
    markPrompt(editor);
    for (;;) {
        uint8_t key = readKey();
        if (key == kKeyBackspace) {
            eraseBehindPrompt();
        } else if (key == kKeyEnter) {
            return kNothingChosen;
        } else if (key >= '0' + lowestDigit && key <= '0' + highestDigit) {
            printChar(key);
            setup.typedLength = 1;
            // With limits 1 and 4, key 33h passes the test and gives digit 3.
            uint8_t digit = static_cast<uint8_t>(key - '0');
            for (;;) {
                // One digit is the limit: other keys are ignored until Enter accepts it or
                // Backspace returns to the empty prompt, where another digit or a bare Enter is
                // possible.
                key = readKey();
                if (key == kKeyEnter) return digit;
                if (key == kKeyBackspace) {
                    eraseBehindPrompt();
                    setup.typedLength = 0;
                    break;
                }
            }
        }
    }
}
