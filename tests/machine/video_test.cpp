// The video BIOS: modes, pages, cursor, scrolling, repeated writes and the
// teletype output that DOS uses.
#include <gtest/gtest.h>

#include <string>

#include "machine/video_bios.h"

namespace {

using at::VideoBios;

// The tests call a VideoBios object directly and read the result back through rowBytes, cell and
// the cursor getters. Each test makes its own object, so nothing passes between tests, but within
// a test the steps build on the screen and cursor left by earlier ones. Text comes in by two ways:
// teletype, which acts on control characters and moves the active page's cursor, and putText,
// which is given its page, row and column. rowBytes reads the page that is shown, so trimmed sees
// a hidden page only after selectPage. The counters scrolledLines and changes tell what the cells
// alone can't.
std::string trimmed(const VideoBios& v, int row) {
    std::string s = v.rowBytes(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Drops teletype's result, which is how a BEL is reported, so the BEL check calls teletype itself.
void type(VideoBios& v, const std::string& text) {
    for (char c : text) v.teletype(static_cast<uint8_t>(c));
}

TEST(Video, TeletypeControlsAndWrap) {
    VideoBios v(3);
    v.setCursorPosition(0, 3, 0);
    // A, B and C fill columns 0 to 2, CR goes back and X replaces A, leaving the cursor in column
    // 1 for the LF.
    type(v, "ABC\rX\n");
    EXPECT_EQ(trimmed(v, 3), "XBC") << "CR returns to column 0, nothing erased";
    EXPECT_EQ(v.cursorRow(0), 4);
    EXPECT_EQ(v.cursorColumn(0), 1) << "LF keeps the column";
    // From column 1 the first BS reaches column 0; the other two must stay there and not climb to
    // row 3.
    type(v, "\b\b\bZ");
    EXPECT_EQ(trimmed(v, 4), "Z") << "BS stops at column 0";
    type(v, "Q\b");
    EXPECT_EQ(trimmed(v, 4), "ZQ") << "BS erases nothing";
    EXPECT_EQ(v.cursorColumn(0), 1);
    EXPECT_TRUE(v.teletype(0x07)) << "BEL is for the caller to ring";
    EXPECT_EQ(trimmed(v, 4), "ZQ");
    EXPECT_EQ(v.cursorColumn(0), 1);

    // The digits take columns 78 and 79, and the cursor moves on to row 11 as soon as the last
    // column is written, not when a next character comes.
    v.setCursorPosition(0, 10, 78);
    type(v, "12");
    EXPECT_EQ(v.cursorRow(0), 11);
    EXPECT_EQ(v.cursorColumn(0), 0) << "wraps after the last column";
    EXPECT_EQ(v.rowBytes(10).substr(78), "12");
}

TEST(Video, LineFeedOnTheLastRowScrollsThePage) {
    VideoBios v(3);
    // Zero lines means blank the whole window. Attribute 1Eh differs from the 07h of a new line,
    // so the checks below can tell moved cells from fresh ones.
    v.scroll(false, 0, 0x1E, 0, 0, 24, 79);  // a coloured screen
    for (int r = 0; r < 25; ++r) v.putText(0, r, 0, "row " + std::to_string(r));
    // "row 24" is six characters long, so the "!" lands right behind it in column 6 before the LF
    // scrolls.
    v.setCursorPosition(0, 24, 6);
    type(v, "!\n");
    EXPECT_EQ(v.scrolledLines, 1u);
    EXPECT_EQ(trimmed(v, 0), "row 1");
    EXPECT_EQ(trimmed(v, 23), "row 24!");
    EXPECT_EQ(trimmed(v, 24), "");
    EXPECT_EQ(v.cell(0, 24, 0).attribute, 0x07) << "the new line is blank with 07h";
    EXPECT_EQ(v.cell(0, 23, 0).attribute, 0x1E) << "moved lines keep their attributes";
    EXPECT_EQ(v.cell(0, 23, 6).attribute, 0x1E) << "a written character keeps the cell's attribute";
    EXPECT_EQ(v.cursorRow(0), 24);

    // The "#" goes into the last cell of the page, and the wrap moves it up a row, so it is looked
    // for in row 23.
    v.setCursorPosition(0, 24, 79);
    type(v, "#");
    EXPECT_EQ(v.scrolledLines, 2u) << "a wrap on the last row scrolls too";
    EXPECT_EQ(v.rowBytes(23)[79], '#');
}

TEST(Video, ScrollWindowAndBlank) {
    VideoBios v(3);
    // Row r is filled with the letter 'a' + r, so a letter tells which row a line came from: row 5
    // holds f, row 7 holds h.
    for (int r = 0; r < 25; ++r) v.putText(0, r, 0, std::string(80, static_cast<char>('a' + r)));
    // Down by one within rows 5 to 7 and columns 10 to 19: row 5 goes blank, f moves to row 6, g
    // to row 7, and the h cells are lost. The substrings start at column 8 to show two untouched
    // columns on either side.
    v.scroll(true, 1, 0x70, 5, 10, 7, 19);
    EXPECT_EQ(v.rowBytes(5).substr(8, 14), "ff          ff");
    EXPECT_EQ(v.cell(0, 5, 10).attribute, 0x70);
    EXPECT_EQ(v.rowBytes(6).substr(8, 14), "ggffffffffffgg");
    EXPECT_EQ(v.rowBytes(7).substr(8, 14), "hhgggggggggghh");
    EXPECT_EQ(v.rowBytes(8).substr(8, 14), "iiiiiiiiiiiiii");
    EXPECT_EQ(v.scrolledLines, 1u);

    v.scroll(false, 0, 0x07, 2, 0, 24, 79);
    EXPECT_EQ(trimmed(v, 1), std::string(80, 'b'));
    for (int r = 2; r < 25; ++r) EXPECT_EQ(trimmed(v, r), "") << r;
    EXPECT_EQ(v.scrolledLines, 1u) << "blanking is no scroll";

    v.putText(0, 3, 0, "abc");
    // Moving up by two would carry "abc" from row 3 to row 1, which lies above the window, so the
    // text is dropped and row 1 keeps its b's.
    v.scroll(false, 2, 0x07, 2, 0, 24, 79);
    EXPECT_EQ(trimmed(v, 1), std::string(80, 'b')) << "up: rows above the window stay";
    EXPECT_EQ(trimmed(v, 3), "");
    EXPECT_EQ(trimmed(v, 2), "") << "row 3 moved two up, out of the window";
}

TEST(Video, RepeatWriteKeepsCursorAndAttributes) {
    VideoBios v(3);
    v.scroll(false, 0, 0x4F, 0, 0, 24, 79);
    v.setCursorPosition(0, 5, 76);
    // Four of the six stars fill columns 76 to 79, and the other two go to columns 0 and 1 of row
    // 6.
    v.writeCharRepeat(0, '*', 6);
    EXPECT_EQ(v.rowBytes(5).substr(76), "****");
    EXPECT_EQ(trimmed(v, 6), "**") << "the buffer goes on at the next row";
    EXPECT_EQ(v.cell(0, 6, 1).attribute, 0x4F);
    EXPECT_EQ(v.cursorRow(0), 5);
    EXPECT_EQ(v.cursorColumn(0), 76);
    v.setCursorPosition(0, 24, 78);
    // Only two cells are left on the page. The other 98 characters are dropped, with no scroll and
    // no return to row 0.
    v.writeCharRepeat(0, '+', 100);
    EXPECT_EQ(v.rowBytes(24).substr(78), "++") << "and stops at the end of the page";
    EXPECT_EQ(trimmed(v, 0), "");
}

// What setMode must leave behind for one mode. The cursor word has the start line in its high byte
// and the end line in its low byte.
struct ModeCase {
    uint8_t mode;
    uint8_t columns;
    bool text;
    uint16_t cursor;
};

TEST(Video, ModesClearEveryPageAndResetTheCursor) {
    const ModeCase cases[] = {
        {0x00, 40, true, 0x0607}, {0x01, 40, true, 0x0607},  {0x02, 80, true, 0x0607},
        {0x03, 80, true, 0x0607}, {0x04, 40, false, 0x0607}, {0x06, 80, false, 0x0607},
        {0x07, 80, true, 0x0B0C}, {0x13, 40, false, 0x0607},
    };
    for (const ModeCase& c : cases) {
        // Text, active page, cursor and shape are first moved away from their reset values, since
        // a check on an untouched object would pass even if setMode reset nothing.
        VideoBios v(3);
        v.putText(0, 4, 0, "zero");
        v.putText(3, 4, 0, "three");
        v.selectPage(3);
        v.setCursorPosition(3, 9, 9);
        v.setCursorShape(0x2000);
        v.setMode(c.mode);
        EXPECT_EQ(v.mode(), c.mode);
        EXPECT_EQ(v.columns(), c.columns);
        EXPECT_EQ(v.isText(), c.text);
        EXPECT_EQ(v.cursorShape(), c.cursor);
        EXPECT_EQ(v.activePage(), 0);
        EXPECT_EQ(v.cursorRow(3), 0);
        EXPECT_EQ(v.cell(0, 4, 0).character, ' ');
        EXPECT_EQ(v.cell(3, 4, 0).character, ' ');
    }
    VideoBios v(7);
    v.putText(0, 0, 0, "kept");
    v.setMode(0x42);
    EXPECT_EQ(v.mode(), 7) << "a mode the BIOS does not have changes nothing";
    EXPECT_EQ(trimmed(v, 0), "kept");
    VideoBios forty(1);
    // The "a" still fits in column 39, so the "b" is the first character of row 1.
    forty.setCursorPosition(0, 0, 39);
    type(forty, "ab");
    EXPECT_EQ(forty.cursorRow(0), 1) << "40-column text wraps at column 39";
    EXPECT_EQ(forty.cell(0, 1, 0).character, 'b');
}

TEST(Video, PagesHaveTheirOwnCursorAndText) {
    VideoBios v(3);
    v.setCursorPosition(0, 2, 3);
    v.setCursorPosition(1, 7, 8);
    // Writes at page 1's own cursor, row 7 and column 8, while page 0 is still the one shown.
    v.writeCharRepeat(1, 'P', 2);
    EXPECT_EQ(v.cursorRow(0), 2);
    EXPECT_EQ(v.cursorColumn(0), 3);
    EXPECT_EQ(trimmed(v, 7), "") << "page 1 is not shown";
    v.selectPage(1);
    EXPECT_EQ(v.rowBytes(7).substr(8, 2), "PP");
    // The Q replaces the first P in column 8, as the repeated write had left the cursor there.
    type(v, "Q");
    EXPECT_EQ(v.cursorColumn(1), 9) << "teletype writes on the active page";
    EXPECT_EQ(v.cursorColumn(0), 3);
    EXPECT_EQ(v.cell(0, 2, 3).character, ' ');
}

TEST(Video, ChangesCountWhatTheScreenShows) {
    VideoBios v(3);
    v.setCursorPosition(0, 5, 5);
    type(v, "12:00");
    struct Step {
        const char* what;
        void (*act)(VideoBios&);
        bool changes;
    };
    // The steps share one object and must keep this order. "12:01" put again is no change only
    // because the step before wrote it, and the 70h blanks differ from what is there by attribute
    // alone because the time has just been blanked with 07h.
    const Step steps[] = {
        {"a write on a hidden page", [](VideoBios& b) {
             b.setCursorPosition(2, 5, 5);
             b.writeCharRepeat(2, 'x', 3);
         }, false},
        {"moving the cursor", [](VideoBios& b) { b.setCursorPosition(0, 9, 9); }, false},
        {"hiding the cursor", [](VideoBios& b) { b.setCursorShape(0x2000); }, false},
        {"the same time again", [](VideoBios& b) {
             b.setCursorPosition(0, 5, 5);
             // CR and LF take the cursor from row 5 to row 6 without a scroll, so no cell on the
             // screen differs afterwards.
             for (char c : std::string("12:00\r\n")) b.teletype(static_cast<uint8_t>(c));
         }, false},
        {"the next minute", [](VideoBios& b) {
             b.setCursorPosition(0, 5, 5);
             for (char c : std::string("12:01")) b.teletype(static_cast<uint8_t>(c));
         }, true},
        {"blanks over blanks", [](VideoBios& b) {
             b.setCursorPosition(0, 0, 0);
             b.writeCharRepeat(0, ' ', 80);
             b.scroll(false, 0, 0x07, 10, 0, 24, 79);
         }, false},
        {"the same text put again", [](VideoBios& b) { b.putText(0, 5, 5, "12:01"); }, false},
        {"blanking the time", [](VideoBios& b) { b.scroll(false, 0, 0x07, 5, 0, 5, 79); }, true},
        {"a new attribute on blanks", [](VideoBios& b) { b.scroll(false, 0, 0x70, 5, 0, 5, 79); }, true},
        {"another page shown", [](VideoBios& b) { b.selectPage(1); }, true},
        {"the mode set", [](VideoBios& b) { b.setMode(3); }, true},
    };
    for (const Step& step : steps) {
        const uint64_t before = v.changes;
        step.act(v);
        // Only whether the counter moved is compared, so one step may raise it more than once.
        EXPECT_EQ(v.changes != before, step.changes) << step.what;
    }
    // 2000h sets bit 5 of the start line byte, which turns the cursor off.
    v.setCursorShape(0x2000);
    EXPECT_TRUE(v.cursorHidden());
    v.setCursorShape(0x0607);
    EXPECT_FALSE(v.cursorHidden());
}

}  // namespace
