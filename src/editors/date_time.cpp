/*
 * Shows the real-time clock's date and time and lets the user type new ones. Both items run
 * through runClockEntry, which takes its texts, limits and functions from a ClockEntry: it prints
 * the line, collects keys in readClockText while the line keeps refreshing, and hands the text to
 * acceptDate or acceptTime. Those cut the text with readField, check the fields and write the
 * clock only when the whole entry is valid. Values stay in packed BCD from the keyboard to the
 * clock, and the print functions leave the screen positions in setup that the refreshes need.
 */
#include "editors/date_time.h"

#include "platform/cmos.h"
#include "platform/console.h"

static const char kDateLabel[] = "<A>  CURRENT DATE IS $";
static const char kTimeLabel[] = "<B>  CURRENT TIME IS $";
static const char kDatePrompt[] = "     ENTER NEW DATE: $";
static const char kTimePrompt[] = "     ENTER NEW TIME: $";
static const char kInvalidDate[] = "INVALID DATE$";
static const char kInvalidTime[] = "INVALID TIME$";

static constexpr uint8_t kDateSeparatorShown = '-';
static constexpr uint8_t kTimeSeparatorShown = ':';

// The editor's own line is on row 2, the prompt on row 4 and a message below it.
static constexpr uint8_t kPromptRow = 4;
static constexpr uint8_t kMessageRow = 5;

static constexpr uint8_t kMostDateCharacters = 10;
static constexpr uint8_t kMostTimeCharacters = 8;
// Sizes the buffer shared by both entries, so it has to be the larger of the two limits; a time
// needs 8 characters, a full date 10.
static constexpr uint8_t kLongestTypedText = kMostDateCharacters;
// One-digit month and day with a two-digit year, as in 1-1-95.
static constexpr uint8_t kShortestDate = 6;
// Three one-digit fields and two separators, as in 1:2:3.
static constexpr uint8_t kShortestTime = 5;
static constexpr uint8_t kSeparatorsNeeded = 2;

// Packed BCD limits.
static constexpr uint8_t kFirstMonth = 0x01;
static constexpr uint8_t kLastMonth = 0x12;
static constexpr uint8_t kFebruary = 0x02;
static constexpr uint8_t kFebruaryDays = 0x28;
static constexpr uint8_t kLeapFebruaryDays = 0x29;
static constexpr uint8_t kCentury19 = 0x19;
static constexpr uint8_t kCentury20 = 0x20;
static constexpr uint8_t kLastHour = 0x23;
static constexpr uint8_t kLastMinute = 0x59;
static constexpr uint8_t kLastSecond = 0x59;

static constexpr uint8_t kBcdLowNibble = 0x0F;
static constexpr uint8_t kBcdTensShift = 4;

// Days per month in packed BCD, January first.
static const uint8_t kDaysPerMonth[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30,
                                          0x31, 0x31, 0x30, 0x31, 0x30, 0x31};

// Expects packed BCD, one decimal digit per nibble: 0x47 prints 4 and then 7.
void printBcdByte(uint8_t value) {
    printChar(static_cast<uint8_t>('0' + (value >> kBcdTensShift)));
    printChar(static_cast<uint8_t>('0' + (value & kBcdLowNibble)));
}

// Needs datePosition, which printDateLine sets. It moves the cursor and leaves it on a new line,
// so a caller that is echoing keys has to place the cursor again itself.
void refreshLiveDate() {
    setCursor(setup.datePosition.row, setup.datePosition.column);
    ClockDate date = readClockDate();
    printBcdByte(date.month);
    printChar(kDateSeparatorShown);
    printBcdByte(date.day);
    printChar(kDateSeparatorShown);
    printBcdByte(date.century);
    printBcdByte(date.year);
    newLine();
}

void refreshLiveTime() {
    setCursor(setup.timePosition.row, setup.timePosition.column);
    ClockTime time = readClockTime();
    printBcdByte(time.hours);
    printChar(kTimeSeparatorShown);
    printBcdByte(time.minutes);
    printChar(kTimeSeparatorShown);
    printBcdByte(time.seconds);
    newLine();
}

void printDateLine() {
    printText(kDateLabel);
    // The position is taken behind the label and before the first refresh, so later refreshes
    // overwrite the value and leave the label standing.
    setup.datePosition = getCursor();
    refreshLiveDate();
}

void printTimeLine() {
    printText(kTimeLabel);
    setup.timePosition = getCursor();
    refreshLiveTime();
}

static bool isDigit(uint8_t character) {
    return character >= '0' && character <= '9';
}

static bool isDateSeparator(uint8_t character) {
    return character == '-' || character == '/';
}

static bool isTimeSeparator(uint8_t character) {
    return character == ':';
}

// The typed text holds only digits and separators, so anything but a digit
// is a separator here.
TypedField readField(const char* text, uint8_t length, uint8_t position) {
    TypedField field = {false, 0, 0, 0};
    // A field that would start on a separator or past the end is refused here, so a doubled
    // separator, as in 1--95, fails at the second field.
    if (position >= length || !isDigit(static_cast<uint8_t>(text[position]))) return field;
    uint8_t first = static_cast<uint8_t>(text[position] - '0');
    uint8_t behind = static_cast<uint8_t>(position + 1);
    field.accepted = true;
    if (behind >= length || !isDigit(static_cast<uint8_t>(text[behind]))) {
        field.value = first;
        field.lastConsumed = behind;
        // Skips the digit and the separator behind it: in 1-2-95 the month at 0 gives next = 2,
        // where the day begins.
        field.next = static_cast<uint8_t>(position + 2);
        return field;
    }
    uint8_t second = static_cast<uint8_t>(text[behind] - '0');
    // Both characters are known digits, so the result is valid BCD: 2 and 5 give 0x25. BCD bytes
    // keep decimal order, which lets callers compare them with BCD limits directly.
    field.value = static_cast<uint8_t>((first << kBcdTensShift) | second);
    // The character behind two digits is passed over unseen, separator or not.
    field.lastConsumed = static_cast<uint8_t>(position + 2);
    field.next = static_cast<uint8_t>(position + 3);
    return field;
}

static uint8_t countSeparators(const char* text, uint8_t length) {
    uint8_t separators = 0;
    for (uint8_t i = 0; i < length; ++i) {
        if (!isDigit(static_cast<uint8_t>(text[i]))) ++separators;
    }
    return separators;
}

static uint8_t bcdByteToBinary(uint8_t value) {
    return static_cast<uint8_t>((value >> kBcdTensShift) * 10 + (value & kBcdLowNibble));
}

static bool isLeapYear(uint8_t century, uint8_t year) {
    // Century and year join into one four-digit BCD number before the conversion: 0x19 and 0x96
    // become 0x1996, then 1996. The century matters, as 1900 is no leap year and 2000 is one.
    uint16_t fullYear = bcdToBinary(static_cast<uint16_t>((century << 8) | year));
    return fullYear % 4 == 0 && (fullYear % 100 != 0 || fullYear % 400 == 0);
}

// Cuts and checks a typed date; on success writes it to the clock.
static bool acceptDate(const char* text, uint8_t length) {
    // Length and separator count are checked first, so readField is not asked to cut a text that
    // lacks a part. Which separator was typed does not matter here; the key filter has settled
    // that.
    if (length < kShortestDate || countSeparators(text, length) != kSeparatorsNeeded) return false;
    TypedField month = readField(text, length, 0);
    if (!month.accepted || month.value < kFirstMonth || month.value > kLastMonth) return false;
    TypedField day = readField(text, length, month.next);
    // Only day 0 is refused here, since the upper limit depends on the month and, for February, on
    // the year read below.
    if (!day.accepted || day.value == 0) return false;
    TypedField yearField = readField(text, length, day.next);
    if (!yearField.accepted) return false;
    // The third field is first taken as a year of the 1900s: 95 gives 1995. The block below
    // replaces both parts if more digits follow.
    ClockDate date = {kCentury19, yearField.value, month.value, day.value};
    // Text left over means that the two digits were a century. In 12-25-1995 the field at 6 yields
    // 0x19 and lastConsumed = 8, short of length 10, so the year 0x95 is read from 8. Reading from
    // next, which is 9, would lose a digit.
    if (yearField.lastConsumed != length) {
        if (yearField.value != kCentury19 && yearField.value != kCentury20) return false;
        date.century = yearField.value;
        TypedField year = readField(text, length, yearField.lastConsumed);
        if (!year.accepted) return false;
        date.year = year.value;
    }
    if (month.value == kFebruary) {
        // February is handled apart from the table because day 29 depends on the year: 29 February
        // passes for 1996 and fails for 1995, and day 30 fails in both.
        if (date.day > kLeapFebruaryDays) return false;
        if (date.day > kFebruaryDays && !isLeapYear(date.century, date.year)) return false;
    } else if (date.day > kDaysPerMonth[bcdByteToBinary(month.value) - 1]) {
        return false;
    }
    // Reached only after every check has passed, so a refused date leaves the clock as it was.
    setClockDate(date);
    return true;
}

// Cuts and checks a typed time; on success writes it to the clock.
static bool acceptTime(const char* text, uint8_t length) {
    if (length < kShortestTime || countSeparators(text, length) != kSeparatorsNeeded) return false;
    TypedField hours = readField(text, length, 0);
    if (!hours.accepted || hours.value > kLastHour) return false;
    TypedField minutes = readField(text, length, hours.next);
    if (!minutes.accepted || minutes.value > kLastMinute) return false;
    TypedField seconds = readField(text, length, minutes.next);
    if (!seconds.accepted || seconds.value > kLastSecond) return false;
    setClockTime({hours.value, minutes.value, seconds.value});
    return true;
}

// What sets the date entry apart from the time entry; runClockEntry and readClockText hold no
// special case for either.
struct ClockEntry {
    WaitPoint editor;
    void (*printLine)();
    void (*refresh)();
    const char* prompt;
    uint8_t mostCharacters;
    bool (*isSeparator)(uint8_t character);
    const char* message;
    bool (*accept)(const char* text, uint8_t length);
};

static const ClockEntry kDateEntry = {
    .editor = WaitPoint::DateEditor,
    .printLine = printDateLine,
    .refresh = refreshLiveDate,
    .prompt = kDatePrompt,
    .mostCharacters = kMostDateCharacters,
    .isSeparator = isDateSeparator,
    .message = kInvalidDate,
    .accept = acceptDate,
};
static const ClockEntry kTimeEntry = {
    .editor = WaitPoint::TimeEditor,
    .printLine = printTimeLine,
    .refresh = refreshLiveTime,
    .prompt = kTimePrompt,
    .mostCharacters = kMostTimeCharacters,
    .isSeparator = isTimeSeparator,
    .message = kInvalidTime,
    .accept = acceptTime,
};

enum class EntryState : uint8_t { EntryEmpty, EntryTyping, EntryFull };

// Reads the text typed at the prompt just printed, with echo behind it,
// until Enter; gives its length.
static uint8_t readClockText(const ClockEntry& entry, char* typed) {
    // The echo column is tracked here and not read back from the screen, because the refresh that
    // runs while waiting for a key moves the cursor to the live line.
    ScreenPosition echoPosition = setup.promptCursor;
    uint8_t length = 0;
    EntryState state = EntryState::EntryEmpty;
    for (;;) {
        uint8_t key = readKeyRefreshing(entry.refresh);
        if (key == kKeyEnter) return length;
        // An entry that is full takes no further character, which keeps typed within its bounds;
        // Enter and Backspace still work then.
        bool takesCharacter =
            state == EntryState::EntryEmpty
                ? isDigit(key)
                : state == EntryState::EntryTyping && (isDigit(key) || entry.isSeparator(key));
        if (takesCharacter) {
            typed[length++] = static_cast<char>(key);
            setCursor(echoPosition.row, echoPosition.column);
            printChar(key);
            ++echoPosition.column;
            setup.typedLength = length;
            state =
                length == entry.mostCharacters ? EntryState::EntryFull : EntryState::EntryTyping;
        } else if (key == kKeyBackspace && state != EntryState::EntryEmpty) {
            if (length == 0) {
                state = EntryState::EntryEmpty;
            } else {
                --length;
                // The erase starts from the cell behind the last character, so the cursor goes
                // there first; the column then steps back to the freed cell.
                setCursor(echoPosition.row, echoPosition.column);
                printText(kEraseSequence);
                --echoPosition.column;
                setup.typedLength = length;
                state = EntryState::EntryTyping;
            }
        }
    }
}

static void runClockEntry(const ClockEntry& entry) {
    hideCursor();
    entry.printLine();
    newLine();
    for (;;) {
        setCursor(kPromptRow, 0);
        printText(entry.prompt);
        markPrompt(entry.editor);
        writeBlanks(entry.mostCharacters);

        // Holds no terminator: the length goes along with it to accept. A refused text is dropped
        // and the next round starts afresh.
        char typed[kLongestTypedText];
        const uint8_t length = readClockText(entry, typed);
        // Enter without text leaves the clock untouched and ends the editor.
        if (length == 0) return;
        if (entry.accept(typed, length)) {
            showCursor();
            return;
        }
        setCursor(kMessageRow, setup.promptCursor.column);
        setup.refusal = entry.message;
        printText(entry.message);
        shortPause();
        clearRows(kMessageRow);
    }
}

void editDate() {
    runClockEntry(kDateEntry);
}

void editTime() {
    runClockEntry(kTimeEntry);
}
