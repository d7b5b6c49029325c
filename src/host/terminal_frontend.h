// The terminal front end: shows the active text page of the video BIOS on an
// ncurses screen and turns terminal keys into BIOS key words. The screen is
// pushed only when the program waits for a key or pauses, and then only the
// cells that changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "host/cmos_keeper.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "host/expected.h"

namespace host {

// Where the next character the user types will appear (row, column) while
// the program waits with its cursor hidden.
using TypingSpot = std::function<std::pair<int, int>()>;

class TerminalFrontEnd : public at::HostHooks {
public:
    // typingSpot: where a terminal that cannot hide its cursor shows it while
    // the program has it hidden; without one, where the BIOS has it.
    TerminalFrontEnd(at::Machine& machine, CmosKeeper& keeper, const SignalWatch& signals,
                     TypingSpot typingSpot = {});
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    // Takes over the terminal (raw mode, full screen), or says why it cannot.
    Expected<void> start();
    // Gives the terminal back as it was; safe to call more than once.
    void finish();

    bool waitForKey(bool mustHaveKey) override;
    void busyWait(int64_t micros) override;
    void bell() override;

    // Why the run was stopped from here: the signal (0 if none), or the
    // terminal going away.
    int stopSignal() const { return stopSignal_; }
    bool terminalLost() const { return terminalLost_; }
    // The line for standard error when the user left at the terminal-size
    // message (Ctrl-C, q or Esc); empty otherwise.
    const std::string& leftTooSmall() const { return leftTooSmall_; }

private:
    enum class Colours { None, Eight, Sixteen };

    void setUpColours();
    bool stopForSignal();
    // The CMOS writes to the image; false (the run stopped) when that failed.
    bool saveWrites();
    bool terminalTooSmall() const;
    bool leaveAtSizeMessage();
    void present();
    // The display key of a cell of the active page (character, attribute, mono).
    uint32_t cellKey(int row, int column) const;
    // 0 or 1: the first row of the program's screen a 24-row terminal shows.
    int chooseRowOffset() const;
    int cursorRowInUse() const;
    void drawCells();
    // True when the cursor moved or changed its visibility.
    bool placeCursor();
    void showSizeMessage();
    // Reads what the terminal has; false when the terminal is gone.
    bool readKeys(bool* pushed);
    void pushKey(uint16_t word, bool* pushed);
    void markScreenUnknown();

    at::Machine& machine_;
    CmosKeeper& keeper_;
    const SignalWatch& signals_;
    TypingSpot typingSpot_;
    void* screen_ = nullptr;  // the ncurses SCREEN
    Colours colours_ = Colours::None;
    bool backColourErase_ = false;
    bool cursorHides_ = true;
    std::array<uint32_t, at::kTextRows * at::kTextColumns> shown_{};
    uint64_t shownChanges_ = 0;
    bool shownValid_ = false;
    bool tooSmall_ = false;
    bool everShown_ = false;     // the program's screen was on the terminal once
    bool leaveAsked_ = false;    // a leave key came at the size message
    std::string leftTooSmall_;
    int rowOffset_ = 0;          // terminal row r shows the program's row r + rowOffset_
    int shownCursorRow_ = -1, shownCursorColumn_ = -1, shownVisibility_ = -1;
    int stopSignal_ = 0;
    bool terminalLost_ = false;
};

}  // namespace host
