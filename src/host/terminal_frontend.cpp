#include "host/terminal_frontend.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/terminal_keys.h"
#include "host/word_wrap.h"
#include "portable/cp437.h"
#include "portable/printable.h"
#include "portable/screen_text.h"

namespace host {

namespace {

constexpr int kEscape = 0x1B;
constexpr uint8_t kCtrlC = 0x03;
// A terminal one row short shows 24 of the program's 25 rows, sliding by one
// to keep the last row in sight when the program works there.
constexpr int kMinimumRows = at::kTextRows - 1;
constexpr int kLastRow = at::kTextRows - 1;
constexpr int kEscapeDelayMillis = 25;  // how long a lone ESC waits for the rest of a sequence
constexpr int64_t kMicrosPerSecond = 1000000;
// The key test answers "no key" this long after the RTC's update is due, so
// that the program's next read of the clock sees the new second.
constexpr int64_t kAfterUpdateMicros = 1000;

// Text attribute byte: foreground in bits 3-0 (bit 3 bright), background in
// bits 6-4, bit 7 blink.
constexpr uint8_t kAttrForeground = 0x0F;
constexpr uint8_t kAttrForegroundColour = 0x07;
constexpr uint8_t kAttrBright = 0x08;
constexpr uint8_t kAttrBackgroundShift = 4;
constexpr uint8_t kAttrBackground = 0x07;
constexpr uint8_t kAttrBlink = 0x80;
constexpr uint8_t kAttrNoBlink = 0x77;  // colour bits without blink and bright
constexpr uint8_t kMonoReverse = 0x70;
constexpr uint8_t kMonoUnderline = 0x01;
constexpr uint8_t kMonoInvisible = 0x00;
constexpr uint8_t kModeMonochrome = 0x07;

// Adapter colour order (black, blue, green, cyan, red, magenta, brown, grey)
// in curses numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Light grey on black, the attribute of a blank screen, becomes pair 0.
short colourPair(int foreground, int background, int foregrounds) {
    return static_cast<short>((background * foregrounds + foreground) ^ kAttrForegroundColour);
}

SCREEN* asScreen(void* screen) {
    return static_cast<SCREEN*>(screen);
}

// What leaves the full screen at once, for a fault that cannot wait for
// endwin: plain attributes, the normal cursor, the keypad's own mode off and
// the normal screen. Padding ($<n>) is left out.
std::string leaveSequence() {
    std::string sequence;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char* value = tigetstr(name);
        if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
        for (const char* c = value; *c != '\0'; ++c) {
            if (c[0] == '$' && c[1] == '<') {
                const char* end = std::strchr(c, '>');
                if (end != nullptr) {
                    c = end;
                    continue;
                }
            }
            sequence += *c;
        }
    }
    return sequence;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(at::Machine& machine, CmosKeeper& keeper,
                                   const SignalWatch& signals, TypingSpot typingSpot)
    : machine_(machine),
      keeper_(keeper),
      signals_(signals),
      typingSpot_(std::move(typingSpot)) {}

TerminalFrontEnd::~TerminalFrontEnd() {
    finish();
}

Expected<void> TerminalFrontEnd::start() {
    std::setlocale(LC_ALL, "");
    termios shellModes{};
    const bool haveModes = ::tcgetattr(STDOUT_FILENO, &shellModes) == 0;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        const char* term = std::getenv("TERM");
        return Unexpected("cannot use the terminal (TERM=" +
                                    portable::printable(term != nullptr ? term : "") + ")");
    }
    screen_ = screen;
    set_term(screen);
    // The screen is drawn by placing the cursor; a terminal that cannot
    // (TERM=dumb, a printing terminal) would only scroll blanks.
    const char* cursorAddress = tigetstr("cup");
    if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
        const char* term = std::getenv("TERM");
        finish();
        return Unexpected(
            "the terminal (TERM=" + portable::printable(term != nullptr ? term : "") +
            ") cannot place the cursor");
    }
    // Raw mode: Ctrl-C, Ctrl-Z and Ctrl-\ are keys for the program, not signals.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMillis);
    backColourErase_ = tigetflag("bce") > 0;
    setUpColours();
    erase();
    if (haveModes) armTerminalRestore(STDOUT_FILENO, shellModes, leaveSequence());
    return {};
}

void TerminalFrontEnd::setUpColours() {
    // NO_COLOR set to anything but the empty string asks for no colour codes:
    // the monochrome rendering (plain, bold, reverse) serves then.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return;
    if (has_colors() && start_color() == OK) {
        // Pair 0 is light grey on black (attribute 07h); the others are
        // numbered so that all 64 (or 128) combinations fit the terminal.
        if (COLORS >= 16 && COLOR_PAIRS >= 8 * 16) {
            colours_ = Colours::Sixteen;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
            colours_ = Colours::Eight;
        }
        if (colours_ != Colours::None) {
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            const int foregrounds = colours_ == Colours::Sixteen ? 16 : 8;
            for (int bg = 0; bg < 8; ++bg) {
                for (int fg = 0; fg < foregrounds; ++fg) {
                    short pair = colourPair(fg, bg, foregrounds);
                    if (pair == 0) continue;
                    short curses = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
                    init_pair(pair, curses, kCursesColour[bg]);
                }
            }
        }
    }
}

void TerminalFrontEnd::finish() {
    if (screen_ == nullptr) return;
    disarmTerminalRestore();
    curs_set(1);
    endwin();
    delscreen(asScreen(screen_));
    screen_ = nullptr;
}

bool TerminalFrontEnd::stopForSignal() {
    if (signals_.pending() == 0) return false;
    stopSignal_ = signals_.pending();
    machine_.stop(at::RunEnd::Stopped);
    return true;
}

bool TerminalFrontEnd::saveWrites() {
    if (keeper_.saveIfDirty()) return true;
    machine_.stop(at::RunEnd::HostError);
    return false;
}

bool TerminalFrontEnd::waitForKey(bool mustHaveKey) {
    if (stopForSignal()) return false;
    // What the program wrote before its screen was ever seen waits for it:
    // leaving at the size message then leaves the image as it was.
    bool holding = !everShown_ && terminalTooSmall();
    if (!holding && !saveWrites()) return false;
    for (;;) {
        present();
        if (holding && everShown_) {
            holding = false;
            if (!saveWrites()) return false;
        }
        bool pushed = false;
        // Keys the terminal library already holds do not make the input readable.
        if (!readKeys(&pushed)) break;
        if (leaveAsked_) return leaveAtSizeMessage();
        if (pushed) return true;
        // Only testing for a key, the program goes on when the RTC's next
        // update is due, so a live clock follows it; the program changes
        // nothing else while it waits. A key, a resize or a signal wakes it sooner.
        timespec untilUpdate{};
        timespec* timeout = nullptr;
        const int64_t micros = mustHaveKey ? -1 : machine_.rtc.microsToNextUpdate();
        if (micros >= 0) {
            const int64_t wait = micros + kAfterUpdateMicros;
            untilUpdate = {static_cast<time_t>(wait / kMicrosPerSecond),
                           static_cast<long>(wait % kMicrosPerSecond) * 1000};
            timeout = &untilUpdate;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.wakeFd(), POLLIN, 0}};
        int ready = ::ppoll(fds, signals_.wakeFd() >= 0 ? 2 : 1, timeout, nullptr);
        if (stopForSignal()) return false;
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            int available = 0;
            if (::ioctl(STDIN_FILENO, FIONREAD, &available) == 0 && available == 0)
                break;  // end of input
            if (!readKeys(&pushed)) break;
            if (leaveAsked_) return leaveAtSizeMessage();
            if (pushed) return true;
        }
        if (!mustHaveKey && ready == 0) return true;
    }
    terminalLost_ = true;
    machine_.stop(at::RunEnd::Stopped);
    return false;
}

bool TerminalFrontEnd::terminalTooSmall() const {
    return LINES < kMinimumRows || COLS < at::kTextColumns;
}

bool TerminalFrontEnd::leaveAtSizeMessage() {
    // Writes the user never saw are dropped, as if the board had not been
    // switched on; those made while the screen was shown were saved already.
    if (!everShown_) machine_.rtc.dirty = false;
    leftTooSmall_ = "the terminal has " + std::to_string(COLS) + " columns and " +
                    std::to_string(LINES) + " rows, fewer than the " +
                    std::to_string(at::kTextColumns) + " and " + std::to_string(kMinimumRows) +
                    " atsetup needs; " +
                    (keeper_.wroteImage() ? "left (the CMOS writes made before were saved)"
                                          : "left without writing anything");
    machine_.stop(at::RunEnd::Stopped);
    return false;
}

void TerminalFrontEnd::busyWait(int64_t micros) {
    present();
    timespec pause{static_cast<time_t>(micros / kMicrosPerSecond),
                   static_cast<long>(micros % kMicrosPerSecond) * 1000};
    ::nanosleep(&pause, nullptr);
}

void TerminalFrontEnd::bell() {
    if (screen_ != nullptr) beep();
}

void TerminalFrontEnd::pushKey(uint16_t word, bool* pushed) {
    // Keys typed while the screen cannot be shown are dropped: the user
    // cannot see what they would do. Ctrl-C, q and Esc leave.
    if (word == 0) return;
    if (tooSmall_) {
        const uint8_t character = word & 0xFF;
        if (character == kCtrlC || character == kEscape || character == 'q' || character == 'Q')
            leaveAsked_ = true;
        return;
    }
    machine_.keyboard.push(word);
    *pushed = true;
}

bool TerminalFrontEnd::readKeys(bool* pushed) {
    for (;;) {
        wint_t key;
        int kind = get_wch(&key);
        if (kind == ERR) return true;
        if (kind == KEY_CODE_YES) {
            if (key == KEY_RESIZE) {
                shownValid_ = false;
                present();
                continue;
            }
            pushKey(biosKeyForTerminal(static_cast<int>(key), true), pushed);
            continue;
        }
        if (key == kEscape) {
            wint_t next;
            int nextKind = get_wch(&next);
            uint16_t alt = nextKind == OK ? portable::biosKeyForAlt(static_cast<int>(next)) : 0;
            if (alt != 0) {
                pushKey(alt, pushed);
                continue;
            }
            pushKey(biosKeyForTerminal(kEscape, false), pushed);
            if (nextKind == OK) {
                unget_wch(static_cast<wchar_t>(next));
            } else if (nextKind == KEY_CODE_YES) {
                ungetch(static_cast<int>(next));
            }
            continue;
        }
        pushKey(biosKeyForTerminal(static_cast<int>(key), false), pushed);
    }
}

void TerminalFrontEnd::showSizeMessage() {
    erase();
    const std::string lines[] = {
        "atsetup needs a terminal of at least " + std::to_string(at::kTextColumns) +
            " columns and " + std::to_string(kMinimumRows) + " rows;",
        "this one has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) + " rows.",
        "Enlarge it to go on; q, Esc or Ctrl-C leaves and writes nothing.",
    };
    // Each line as it is where it fits, broken at words where it does not.
    int row = 0;
    for (const std::string& line : lines) {
        const std::string wrapped = wrapAtWords(line, COLS);
        for (std::size_t start = 0; start <= wrapped.size() && row < LINES; ++row) {
            const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
            mvaddnstr(row, 0, wrapped.c_str() + start, static_cast<int>(end - start));
            start = end + 1;
        }
    }
    curs_set(0);
    shownVisibility_ = 0;
    refresh();
}

void TerminalFrontEnd::present() {
    if (screen_ == nullptr) return;
    if (terminalTooSmall()) {
        tooSmall_ = true;
        showSizeMessage();
        shownValid_ = false;
        return;
    }
    const int offset = chooseRowOffset();
    bool redraw = !shownValid_ || offset != rowOffset_;
    rowOffset_ = offset;
    if (redraw) {
        tooSmall_ = false;
        erase();
        if (colours_ != Colours::None && !backColourErase_) markScreenUnknown();
        shown_.fill(UINT32_MAX);
        shownCursorRow_ = shownCursorColumn_ = shownVisibility_ = -1;
    }
    bool cellsChanged = redraw || machine_.video.changes != shownChanges_;
    if (cellsChanged) drawCells();
    bool cursorChanged = placeCursor();
    if (cellsChanged || cursorChanged) refresh();
    shownValid_ = true;
    everShown_ = true;
}

int TerminalFrontEnd::cursorRowInUse() const {
    const at::VideoBios& video = machine_.video;
    if (portable::cursorLook(video) != portable::CursorLook::Hidden)
        return video.cursorRow(video.activePage());
    if (typingSpot_) return typingSpot_().first;
    return -1;
}

// The cursor's row must be in sight; so must the rows the program wrote
// since the last push, with the top rows (the banner) preferred.
int TerminalFrontEnd::chooseRowOffset() const {
    if (LINES >= at::kTextRows) return 0;
    const int cursor = cursorRowInUse();
    if (cursor == kLastRow) return 1;
    if (cursor == 0) return 0;
    // Nothing written since the last push: the rows stay where they are.
    if (shownValid_ && machine_.video.changes == shownChanges_) return rowOffset_;
    bool wroteFirst = false, wroteLast = false, wroteAny = false;
    for (int r = 0; r < at::kTextRows; ++r) {
        bool written = false;
        for (int c = 0; c < at::kTextColumns && !written; ++c) {
            const uint32_t key = cellKey(r, c);
            const uint8_t character = key & 0xFF;
            written = (!shownValid_ || key != shown_[r * at::kTextColumns + c]) &&
                      character != ' ' && character != 0;
        }
        wroteFirst = wroteFirst || (written && r == 0);
        wroteLast = wroteLast || (written && r == kLastRow);
        wroteAny = wroteAny || written;
    }
    if (wroteLast && !wroteFirst) return 1;
    return wroteAny ? 0 : rowOffset_;
}

uint32_t TerminalFrontEnd::cellKey(int row, int column) const {
    const at::VideoBios& video = machine_.video;
    const bool mono = video.mode() == kModeMonochrome;
    at::Cell cell;
    if (video.isText() && column < video.columns()) cell = video.cell(video.activePage(), row, column);
    return cell.character | cell.attribute << 8 | (mono ? 1u << 16 : 0u);
}

// A terminal without back-colour erase clears to its own colours, not to the
// light grey on black of a blank cell, so the library follows a clear with a
// blank on every cell and then writes the text over it. Marked as unknown
// instead of cleared, every cell is written once, text and blanks together.
void TerminalFrontEnd::markScreenUnknown() {
    clearok(stdscr, FALSE);
    clearok(newscr, FALSE);
    clearok(curscr, FALSE);
    wchar_t blank[2] = {L' ', 0};
    cchar_t unknown;
    setcchar(&unknown, blank, A_PROTECT, 0, nullptr);
    std::array<cchar_t, 256> run;
    run.fill(unknown);
    const int size = static_cast<int>(run.size());
    for (int r = 0; r < LINES; ++r) {
        for (int c = 0; c < COLS; c += size)
            mvwadd_wchnstr(curscr, r, c, run.data(), COLS - c < size ? COLS - c : size);
    }
}

void TerminalFrontEnd::drawCells() {
    const at::VideoBios& video = machine_.video;
    shownChanges_ = video.changes;
    const bool mono = video.mode() == kModeMonochrome;
    for (int r = 0; r < at::kTextRows; ++r) {
        const int line = r - rowOffset_;
        for (int c = 0; c < at::kTextColumns; ++c) {
            const uint32_t key = cellKey(r, c);
            uint32_t& shown = shown_[r * at::kTextColumns + c];
            if (shown == key) continue;
            shown = key;
            if (line < 0 || line >= LINES) continue;

            const uint8_t a = static_cast<uint8_t>(key >> 8);
            const uint8_t character = key & 0xFF;
            const uint8_t fg = a & kAttrForeground;
            const uint8_t bg = (a >> kAttrBackgroundShift) & kAttrBackground;
            attr_t style = A_NORMAL;
            short pair = 0;
            bool invisible = false;
            if (a & kAttrBlink) style |= A_BLINK;
            if (mono || colours_ == Colours::None) {
                if (mono && (a & kAttrNoBlink) == kMonoInvisible) invisible = true;
                if (mono && (a & kAttrNoBlink) == kMonoUnderline) style |= A_UNDERLINE;
                if (bg != 0 && (mono ? (a & kAttrNoBlink) == kMonoReverse : true))
                    style |= A_REVERSE;
                if (fg & kAttrBright) style |= A_BOLD;
            } else if (colours_ == Colours::Sixteen) {
                pair = colourPair(fg, bg, 16);
            } else {
                pair = colourPair(fg & kAttrForegroundColour, bg, 8);
                if (fg & kAttrBright) style |= A_BOLD;
            }
            wchar_t glyph[2] = {
                static_cast<wchar_t>(invisible ? U' ' : portable::cp437ToUnicode(character)), 0};
            cchar_t out;
            setcchar(&out, glyph, style, pair, nullptr);
            mvadd_wchnstr(line, c, &out, 1);
        }
    }
}

bool TerminalFrontEnd::placeCursor() {
    const at::VideoBios& video = machine_.video;
    int row = video.cursorRow(video.activePage());
    int column = video.cursorColumn(video.activePage());
    // curs_set: 0 hidden, 1 normal, 2 very visible (a block).
    const portable::CursorLook look = portable::cursorLook(video);
    int visibility = look == portable::CursorLook::Block       ? 2
                     : look == portable::CursorLook::Underline ? 1
                                                               : 0;
    bool changed = visibility != shownVisibility_;
    if (changed) {
        int shown = curs_set(visibility);
        if (shown == ERR && visibility == 2) curs_set(1);
        if (shown == ERR && visibility == 0) cursorHides_ = false;
        shownVisibility_ = visibility;
    }
    // A hidden cursor is not carried back to the BIOS position after each
    // update: the live clock then costs only its changed digits.
    const bool parked = visibility == 0 && cursorHides_;
    leaveok(stdscr, parked ? TRUE : FALSE);
    if (parked) {
        shownCursorRow_ = shownCursorColumn_ = -1;
        return changed;
    }
    // A cursor the terminal cannot hide stands where the user's typing goes,
    // not where the program last wrote (behind the live clock).
    if (visibility == 0 && typingSpot_) {
        const std::pair<int, int> spot = typingSpot_();
        row = spot.first;
        column = spot.second;
    }
    row -= rowOffset_;
    if (row >= LINES) row = LINES - 1;
    if (row < 0) row = 0;
    if (column >= at::kTextColumns) column = at::kTextColumns - 1;
    changed = changed || row != shownCursorRow_ || column != shownCursorColumn_;
    move(row, column);
    shownCursorRow_ = row;
    shownCursorColumn_ = column;
    return changed;
}

}  // namespace host
