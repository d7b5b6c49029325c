// The atsetup binary on a real terminal: a pane of a tmux server of its own,
// driven with send-keys and read back with capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_files.h"

namespace host_test {

inline constexpr auto kPatience = std::chrono::seconds(30);

bool tmuxAvailable();
// What the shell command prints on standard output and standard error.
std::string shellOutput(const std::string& command);
std::string trimRight(std::string s);
// Polls the condition every 20 ms until it holds or the patience runs out.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = kPatience);
// Line editing, echo and the signal keys are on, as a shell leaves them.
bool cookedModes(const std::string& stty);

// One pane running atsetup with the arguments (shell words; a redirection of
// its standard input may end them). When atsetup ends, the pane's shell
// writes its exit status and the terminal modes into the folder, then prompts
// "after> " and echoes a line typed at it as "typed: LINE", as a shell would.
class Pane {
public:
    Pane(const TempDir& dir, int width, int height, const std::string& arguments,
         const std::string& environment = "");
    ~Pane();
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    std::string tmux(const std::string& arguments) const;
    std::string capture() const;
    // The rows of the pane, trailing blanks removed.
    std::vector<std::string> screen() const;
    std::string row(std::size_t r) const;
    // The text stands on the screen, also across a line the terminal wrapped.
    bool shows(const std::string& text) const;
    std::string display(const std::string& format) const;
    // Keys in tmux's send-keys syntax (Enter, Escape, C-c, BSpace ...).
    void send(const std::string& keys) const;
    // Characters typed as they are.
    void type(const std::string& text) const;
    void resize(int width, int height) const;

    // The process id of atsetup (stays valid until the pane's shell ends).
    pid_t atsetupPid() const;
    // atsetup's exit status once it has ended.
    std::optional<int> exitStatus() const;
    bool waitForExit() const;
    std::string terminalModes() const;

    // After atsetup ended: the pane is back in the shell's state: the
    // terminal modes exactly as before the run, the normal screen, a visible
    // cursor, and a typed line is echoed and read whole, erase key included.
    // Explains in *why when it is not.
    bool backToShell(std::string* why) const;

private:
    const TempDir& dir_;
    std::string tmux_;
};

// A test with panes: skipped where tmux is missing; dir is its own folder.
template <typename Param>
class PaneTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    }
    TempDir dir;
};

}  // namespace host_test
