/*
 * Runs atsetup in a tmux pane on a server of its own and lets a test type to it, read its screen
 * and learn how it ended. The constructor starts a shell script that runs the program and leaves
 * its process id, exit status and terminal modes as files in the test's folder; the methods ask
 * tmux or read those files. The pane runs on its own time, so what a test waits for is polled with
 * eventually. Check backToShell last and once: the script reads a single line.
 */
#include "tmux_pane.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace host_test {

bool tmuxAvailable() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// The command's exit status is dropped, and a pipe that cannot be opened gives "", so callers can
// judge only by the text.
std::string shellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// The condition is tried about every 20 ms and may run many times. The last try after the deadline
// catches a change made during the final sleep, and means even a patience of zero tests it once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Whole words are compared because stty writes a mode that is off with a leading minus: "-echo"
// must not count as "echo".
bool cookedModes(const std::string& stty) {
    std::set<std::string> flags;
    std::istringstream in(stty);
    for (std::string word; in >> word;) flags.insert(word);
    return flags.count("icanon") && flags.count("echo") && flags.count("isig") &&
           flags.count("icrnl") && flags.count("opost");
}

// The arguments and environment go into the script unquoted, so the shell splits them and obeys a
// redirection such as "< /dev/null". The environment follows the LANG and LC_ALL settings and can
// override them. In the inner shell $0 is the pid file and "$@" the command; exec keeps the
// process id just noted. The closing sleep keeps the pane, and so its last screen, after the
// program has ended.
Pane::Pane(const TempDir& dir, int width, int height, const std::string& arguments,
           const std::string& environment)
    : dir_(dir) {
    // The server's socket lives in the test's folder and goes with it.
    tmux_ = "LC_ALL=C.UTF-8 tmux -S " + dir.file("tmux.socket") + " -f /dev/null";
    // The terminal modes are noted before and after; the inner shell notes
    // its process id and becomes atsetup, in the foreground of the terminal.
    const std::vector<std::string> lines = {
        // A run that ends by a signal such as SIGQUIT leaves no core file behind.
        "ulimit -c 0",
        "stty -g > " + dir.file("stty-before"),
        "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + dir.file("pid") +
            " env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + environment + " " + ATSETUP_BINARY + " " +
            arguments,
        "echo $? > " + dir.file("status"),
        "stty -g > " + dir.file("stty-after"),
        "stty -a > " + dir.file("stty"),
        "printf 'after> '",
        "read line",
        "echo \"typed: $line\"",
        "sleep 600",
    };
    std::string script;
    for (const std::string& line : lines) script += line + "\n";
    writeFile(dir.file("pane.sh"), std::vector<uint8_t>(script.begin(), script.end()));
    // This returns once the detached session is started, without waiting for the program to draw.
    // The other methods address the session by its name, t.
    tmux("new-session -d -s t -x " + std::to_string(width) + " -y " + std::to_string(height) +
         " 'sh " + dir.file("pane.sh") + "'");
}

Pane::~Pane() {
    // The server is reached through the socket in the test's folder, so the Pane must be destroyed
    // before its TempDir.
    tmux("kill-server");
}

// Errors from tmux are part of the returned text, where a failing test's message can show them.
std::string Pane::tmux(const std::string& arguments) const {
    return shellOutput(tmux_ + " " + arguments + " 2>&1");
}

std::string Pane::capture() const {
    return tmux("capture-pane -p -t t");
}

std::vector<std::string> Pane::screen() const {
    std::vector<std::string> rows;
    std::istringstream in(capture());
    for (std::string line; std::getline(in, line);) rows.push_back(trimRight(line));
    return rows;
}

// Each call takes a new capture, so two calls may see different moments. A row past the end gives
// "".
std::string Pane::row(std::size_t r) const {
    auto rows = screen();
    return r < rows.size() ? rows[r] : "";
}

bool Pane::shows(const std::string& text) const {
    // Lines the terminal wrapped are joined again.
    return tmux("capture-pane -p -J -t t").find(text) != std::string::npos;
}

std::string Pane::display(const std::string& format) const {
    // The single quotes keep the shell from reading "#{" as a comment; the format itself must not
    // contain one.
    return trimRight(tmux("display -p -t t '" + format + "'"));
}

void Pane::send(const std::string& keys) const {
    // Unquoted, so each word is a separate argument to tmux: "12-31-1989 Enter" types the date and
    // then presses Enter.
    tmux("send-keys -t t " + keys);
}

void Pane::type(const std::string& text) const {
    // With -l key names lose their meaning, and "Enter" would be typed as five letters. The text
    // must not contain a single quote.
    tmux("send-keys -t t -l '" + text + "'");
}

void Pane::resize(int width, int height) const {
    tmux("resize-window -t t -x " + std::to_string(width) + " -y " + std::to_string(height));
}

pid_t Pane::atsetupPid() const {
    std::optional<std::vector<uint8_t>> text;
    eventually([&] {
        text = readFile(dir_.file("pid"));
        // The newline is the last thing echo writes, so its presence shows that the number is
        // complete.
        return text && !text->empty() && text->back() == '\n';
    });
    if (!text || text->empty()) return -1;
    return static_cast<pid_t>(std::stol(std::string(text->begin(), text->end())));
}

std::optional<int> Pane::exitStatus() const {
    auto text = readFile(dir_.file("status"));
    // The redirection creates the file empty before echo fills it, so an unfinished file counts as
    // still running. A program ended by signal 15 reads as 143.
    if (!text || text->empty() || text->back() != '\n') return std::nullopt;
    return std::stoi(std::string(text->begin(), text->end()));
}

bool Pane::waitForExit() const {
    return eventually([&] { return exitStatus().has_value(); });
}

std::string Pane::terminalModes() const {
    std::string modes;
    eventually([&] {
        auto text = readFile(dir_.file("stty"));
        modes = text ? std::string(text->begin(), text->end()) : "";
        // "-icanon" matches too: this waits for the stty output to arrive, not for cooked mode.
        // After the patience runs out the result is whatever was last read.
        return modes.find("icanon") != std::string::npos;
    });
    return modes;
}

// Stops at the first check that fails and sets *why only then.
bool Pane::backToShell(std::string* why) const {
    if (!eventually([&] { return shows("after>"); })) {
        *why = "no shell prompt after atsetup:\n" + capture();
        return false;
    }
    // The script prints its prompt after writing both files, so they are complete by now.
    const auto before = readFile(dir_.file("stty-before"));
    const auto after = readFile(dir_.file("stty-after"));
    if (!before || before->empty() || before != after) {
        auto text = [](const std::optional<std::vector<uint8_t>>& bytes) {
            return bytes ? trimRight(std::string(bytes->begin(), bytes->end())) : "none";
        };
        *why = "the terminal modes before atsetup, " + text(before) +
               ", differ from those after, " + text(after);
        return false;
    }
    if (display("#{alternate_on}") != "0") {
        *why = "the pane is still on the alternate screen";
        return false;
    }
    if (display("#{cursor_flag}") != "1") {
        *why = "the cursor is still hidden";
        return false;
    }
    // Typed with a mistake and the erase key: the terminal's line editing
    // must take it out before the shell reads the line.
    type("echo");
    send("x BSpace Enter");
    // "typed: echox" also contains "typed: echo", hence the second condition: it fails when the
    // erase key did not remove the x.
    if (!eventually([&] { return shows("typed: echo") && !shows("typed: echox"); })) {
        *why = "the typed line did not come back as it would in a shell:\n" + capture();
        return false;
    }
    // The script prints the line back even with echo off; only the text behind the prompt shows
    // that the terminal echoed the typing.
    if (!shows("after> echo")) {
        *why = "the typed line was not echoed:\n" + capture();
        return false;
    }
    return true;
}

}  // namespace host_test
