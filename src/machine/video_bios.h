// Video BIOS: modes, eight text pages, cursor shape and positions, scrolling,
// repeated writes and the teletype output that DOS uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace at {

inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;
inline constexpr int kVideoPages = 8;

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
};

class VideoBios {
public:
    explicit VideoBios(uint8_t initialMode);

    // INT 10h functions.
    void setMode(uint8_t mode);           // 00h: clears, page 0, default cursor
    void setCursorShape(uint16_t shape);  // 01h
    void setCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // 02h
    uint16_t cursorShape() const { return cursorShape_; }
    uint8_t cursorRow(uint8_t page) const;
    uint8_t cursorColumn(uint8_t page) const;
    void scroll(bool down, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                uint8_t bottom, uint8_t right);  // 06h/07h; lines 0 blanks
    void writeCharRepeat(uint8_t page, uint8_t character, uint16_t count);  // 0Ah
    void selectPage(uint8_t page);                                          // 05h
    // Teletype on the active page: CR, LF, BS act; BEL returns true (the caller rings).
    bool teletype(uint8_t character);
    uint8_t mode() const { return mode_; }
    uint8_t columns() const;
    uint8_t activePage() const { return activePage_; }

    bool isText() const;        // modes 0-3 and 7
    bool cursorHidden() const;  // shape start line bit 5, or a start line past the end line
    const Cell& cell(uint8_t page, int row, int column) const;
    // One row of the active page as its character bytes (80 of them).
    std::string rowBytes(int row) const;
    // Writes text straight into a page's buffer, keeping the attributes, as a
    // program writing video memory would; the cursor does not move.
    void putText(uint8_t page, int row, int column, std::string_view text);

    // Lines moved by a scroll with a non-zero count or by LF on the last row.
    uint64_t scrolledLines = 0;
    // Goes up when a cell of the shown page, the mode or the shown page
    // changes, for renderers; a character written over the same character
    // changes nothing. The cursor is read on its own.
    uint64_t changes = 0;

private:
    void scrollPage(uint8_t page, bool down, uint8_t lines, uint8_t attribute, int top, int left,
                    int bottom, int right);
    void newLine(uint8_t page);
    void touch(uint8_t page) {
        if (page == activePage_) ++changes;
    }
    void store(uint8_t page, int row, int column, Cell cell);
    void storeCharacter(uint8_t page, int row, int column, uint8_t character);

    uint8_t mode_;
    uint8_t activePage_ = 0;
    uint16_t cursorShape_ = 0x0607;
    std::array<std::array<uint8_t, 2>, kVideoPages> cursor_{};  // row, column
    std::array<std::array<std::array<Cell, kTextColumns>, kTextRows>, kVideoPages> pages_{};
};

}  // namespace at
