// A virtual AT for tests: a board, a CMOS content, scripted keys in the
// --keys syntax and virtual time; runs the whole program or one editor and
// shows the screen, the CMOS and the trace afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "portable/key_script.h"
#include "support/test_cmos.h"

namespace testing_at {

class ScriptedAt {
public:
    explicit ScriptedAt(at::BoardConfig board = {}, std::vector<uint8_t> cmos = validCmos(),
                        bool contentLost = false);

    // Appends keys in the --keys syntax (fails the test on a syntax error).
    void type(std::string_view keys);

    // Resets the program's state and runs the whole program.
    at::RunResult runProgram();
    // Runs one editor as the menu calls it: program state set as after start
    // (chipset mode and CPU class of the board, page, cursor shape), the
    // banner on row 0, rows 2-24 blank, cursor at row 2 column 0, visible.
    // Keeps the current settings (set setup.settings before calling).
    at::RunResult runEditor(void (*editor)());
    // Runs a function with the machine behind the services, nothing prepared.
    at::RunResult run(void (*entry)());

    std::string row(int r) const;             // active page, trailing blanks removed
    std::vector<std::string> screen() const;  // 25 rows, trailing blanks removed
    std::string screenText() const;           // rows joined with '\n', trailing empty rows dropped
    uint8_t cmos(uint8_t index);
    std::vector<uint8_t> cmosBytes();
    bool scrolled() const { return machine.video.scrolledLines != 0; }
    int bells() const { return bells_; }
    int64_t virtualSeconds() const { return time.micros() / 1000000; }

    at::VirtualTime time;
    at::Machine machine;

private:
    class Hooks;
    friend class Hooks;
    std::vector<portable::ScriptStep> steps_;
    size_t next_ = 0;
    int bells_ = 0;
    std::unique_ptr<at::HostHooks> hooks_;
};

}  // namespace testing_at
