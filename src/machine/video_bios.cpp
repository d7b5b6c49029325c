/*
 * Models the text side of a video BIOS as pages of character and attribute cells with one cursor
 * per page. Apart from the clearing in setMode, cell writes go through store, which skips equal
 * cells and counts a change only on the shown page. Teletype output writes at the active page's
 * cursor and reaches scrollPage through newLine at the bottom. mode_ must stay a number listed in
 * kModes, because columns and isText use the lookup result without a null test.
 */
#include "machine/video_bios.h"

#include <algorithm>

namespace at {

namespace {

constexpr uint8_t kModeNoClear = 0x80;  // bit 7 of the mode number keeps the buffer
constexpr uint16_t kColourCursor = 0x0607;
constexpr uint16_t kMonoCursor = 0x0B0C;
constexpr uint8_t kMonoTextMode = 0x07;
constexpr uint8_t kCursorOff = 0x20;  // bit 5 of the start line
constexpr uint8_t kTeletypeLineAttribute = 0x07;

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kBel = 0x07;

struct ModeInfo {
    uint8_t mode;
    uint8_t columns;
    bool text;
};

// The modes of a CGA/EGA/VGA-class BIOS; every one keeps a 25-row text buffer here.
constexpr ModeInfo kModes[] = {
    {0x00, 40, true},  {0x01, 40, true},  {0x02, 80, true},  {0x03, 80, true},  {0x04, 40, false},
    {0x05, 40, false}, {0x06, 80, false}, {0x07, 80, true},  {0x0D, 40, false}, {0x0E, 80, false},
    {0x0F, 80, false}, {0x10, 80, false}, {0x11, 80, false}, {0x12, 80, false}, {0x13, 40, false},
};

const ModeInfo* findMode(uint8_t mode) {
    for (const ModeInfo& m : kModes) {
        if (m.mode == mode) return &m;
    }
    return nullptr;
}

const Cell kOutside{};

}  // namespace

VideoBios::VideoBios(uint8_t initialMode) : mode_(0x03) {
    setMode(findMode(initialMode) ? initialMode : 0x03);
    changes = 0;
}

void VideoBios::setMode(uint8_t mode) {
    bool clear = (mode & kModeNoClear) == 0;
    // Bit 7 goes before the lookup, so 83h selects and stores mode 03h; the cells stay, but page,
    // cursors and shape are still reset below.
    mode = static_cast<uint8_t>(mode & ~kModeNoClear);
    if (!findMode(mode)) return;  // the BIOS ignores a mode it does not have
    mode_ = mode;
    if (clear) {
        for (auto& page : pages_) {
            for (auto& row : page) row.fill(Cell{});
        }
    }
    activePage_ = 0;
    for (auto& c : cursor_) c = {0, 0};
    cursorShape_ = mode == kMonoTextMode ? kMonoCursor : kColourCursor;
    ++changes;
}

uint8_t VideoBios::columns() const {
    return findMode(mode_)->columns;
}

bool VideoBios::isText() const {
    return findMode(mode_)->text;
}

void VideoBios::setCursorShape(uint16_t shape) {
    cursorShape_ = shape;
}

void VideoBios::setCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    // Page numbers wrap, so 9 means page 1. Row and column are kept unchecked, so code that writes
    // at the cursor has to test or clamp them.
    page &= kVideoPages - 1;
    cursor_[page] = {row, column};
}

void VideoBios::store(uint8_t page, int row, int column, Cell cell) {
    Cell& stored = pages_[page][row][column];
    if (stored.character == cell.character && stored.attribute == cell.attribute) return;
    stored = cell;
    touch(page);
}

void VideoBios::storeCharacter(uint8_t page, int row, int column, uint8_t character) {
    store(page, row, column, Cell{character, pages_[page][row][column].attribute});
}

void VideoBios::selectPage(uint8_t page) {
    activePage_ = page & (kVideoPages - 1);
    ++changes;
}

uint8_t VideoBios::cursorRow(uint8_t page) const {
    return cursor_[page & (kVideoPages - 1)][0];
}

uint8_t VideoBios::cursorColumn(uint8_t page) const {
    return cursor_[page & (kVideoPages - 1)][1];
}

bool VideoBios::cursorHidden() const {
    uint8_t start = static_cast<uint8_t>(cursorShape_ >> 8);
    uint8_t end = static_cast<uint8_t>(cursorShape_ & 0x1F);
    return (start & kCursorOff) != 0 || (start & 0x1F) > end;
}

const Cell& VideoBios::cell(uint8_t page, int row, int column) const {
    // The page is not wrapped here: page 8 gives the blank outside cell, as does column 80.
    if (page >= kVideoPages || row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns)
        return kOutside;
    return pages_[page][row][column];
}

std::string VideoBios::rowBytes(int row) const {
    std::string s(kTextColumns, ' ');
    if (row < 0 || row >= kTextRows) return s;
    for (int c = 0; c < kTextColumns; ++c)
        s[c] = static_cast<char>(pages_[activePage_][row][c].character);
    return s;
}

void VideoBios::putText(uint8_t page, int row, int column, std::string_view text) {
    page &= kVideoPages - 1;
    if (row < 0 || row >= kTextRows) return;
    for (char ch : text) {
        // Columns off either edge are skipped but still counted: text at column -2 shows from its
        // third character, and nothing wraps to the next row.
        if (column >= 0 && column < kTextColumns)
            storeCharacter(page, row, column, static_cast<uint8_t>(ch));
        ++column;
    }
}

void VideoBios::scrollPage(uint8_t page, bool down, uint8_t lines, uint8_t attribute, int top,
                           int left, int bottom, int right) {
    bottom = std::min(bottom, kTextRows - 1);
    right = std::min(right, columns() - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    auto& p = pages_[page];
    const Cell blank{' ', attribute};
    if (lines == 0 || lines >= height) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) store(page, r, c, blank);
    } else if (!down) {
        // Top to bottom, so each source row is read before it is overwritten. Scrolling rows 0-24
        // up by 2 puts row 24 in row 22 and blanks rows 23 and 24.
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                store(page, r, c, r + lines <= bottom ? p[r + lines][c] : blank);
    } else {
        // Bottom to top for the same reason: the rows above still hold their old cells when they
        // are copied down.
        for (int r = bottom; r >= top; --r)
            for (int c = left; c <= right; ++c)
                store(page, r, c, r - lines >= top ? p[r - lines][c] : blank);
    }
    // Adds the count asked for, even when it exceeds the window height.
    if (lines != 0) scrolledLines += lines;
}

void VideoBios::scroll(bool down, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                       uint8_t bottom, uint8_t right) {
    scrollPage(activePage_, down, lines, attribute, top, left, bottom, right);
}

void VideoBios::writeCharRepeat(uint8_t page, uint8_t character, uint16_t count) {
    page &= kVideoPages - 1;
    // The buffer is linear: a long run continues on the next row and stops at the page end.
    int cols = columns();
    int row = cursor_[page][0];
    int column = cursor_[page][1];
    if (row >= kTextRows || column >= cols) return;
    for (uint16_t i = 0; i < count; ++i) {
        storeCharacter(page, row, column, character);
        // From row 24, column 78 of an 80-column mode, a count of 5 writes two cells and stops;
        // the stored cursor does not move.
        if (++column == cols) {
            column = 0;
            if (++row == kTextRows) break;
        }
    }
}

// The column is left alone: LF only moves down, and teletype zeroes the column itself when a line
// wraps.
void VideoBios::newLine(uint8_t page) {
    if (cursor_[page][0] + 1 < kTextRows) {
        ++cursor_[page][0];
        return;
    }
    cursor_[page][0] = kTextRows - 1;
    scrollPage(page, false, 1, kTeletypeLineAttribute, 0, 0, kTextRows - 1, columns() - 1);
}

bool VideoBios::teletype(uint8_t character) {
    uint8_t page = activePage_;
    auto& pos = cursor_[page];
    int cols = columns();
    // setCursorPosition takes any value, so the position is pulled back onto the screen before it
    // indexes the page; pos is a reference, so the clamped value stays in cursor_.
    if (pos[0] >= kTextRows) pos[0] = kTextRows - 1;
    if (pos[1] >= cols) pos[1] = static_cast<uint8_t>(cols - 1);
    switch (character) {
        case kCr:
            pos[1] = 0;
            break;
        case kLf:
            newLine(page);
            break;
        case kBs:
            if (pos[1] > 0) --pos[1];
            break;
        case kBel:
            return true;
        default:
            storeCharacter(page, pos[0], pos[1], character);
            // Wraps as soon as the last column is filled: after a character in column 79 the
            // cursor is at column 0 of the next row, and on row 24 the page scrolls at once.
            if (++pos[1] == cols) {
                pos[1] = 0;
                newLine(page);
            }
            break;
    }
    return false;
}

}  // namespace at
