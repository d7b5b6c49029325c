// The atsetup binary on a real terminal: a tmux pane on a private server,
// read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "host_files.h"

namespace {

using host_test::readFile;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

const std::string kBanner =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)";
constexpr auto kPatience = std::chrono::seconds(30);

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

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

bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// One tmux server of our own with one pane running atsetup; when atsetup
// ends its exit status and the terminal modes are written next to the image.
class Pane {
public:
    Pane(const TempDir& dir, int width, int height, const std::string& arguments) : dir_(dir) {
        static int count = 0;
        tmux_ = "LC_ALL=C.UTF-8 tmux -L atsetup-test-" + std::to_string(::getpid()) + "-" +
                std::to_string(++count) + " -f /dev/null";
        const std::string command =
            "env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + std::string(ATSETUP_BINARY) + " " + arguments +
            "; echo $? > " + statusFile() + "; stty -a > " + dir.file("stty") + "; sleep 600";
        run("new-session -d -s t -x " + std::to_string(width) + " -y " + std::to_string(height) +
            " '" + command + "'");
    }
    ~Pane() { run("kill-server"); }

    std::string run(const std::string& arguments) const {
        return shellOutput(tmux_ + " " + arguments + " 2>&1");
    }
    std::vector<std::string> screen() const {
        std::vector<std::string> rows;
        std::istringstream in(run("capture-pane -p -t t"));
        for (std::string line; std::getline(in, line);) rows.push_back(trimRight(line));
        return rows;
    }
    std::string row(std::size_t r) const {
        auto rows = screen();
        return r < rows.size() ? rows[r] : "";
    }
    bool shows(const std::string& text) const {
        return run("capture-pane -p -t t").find(text) != std::string::npos;
    }
    std::string display(const std::string& format) const {
        return trimRight(run("display -p -t t '" + format + "'"));
    }
    void send(const std::string& keys) const { run("send-keys -t t " + keys); }
    std::string statusFile() const { return dir_.file("status"); }
    // atsetup's exit status once it has ended.
    std::optional<int> exitStatus() const {
        auto text = readFile(statusFile());
        if (!text || text->empty() || text->back() != '\n') return std::nullopt;
        return std::stoi(std::string(text->begin(), text->end()));
    }
    std::string terminalModes() const {
        auto text = readFile(dir_.file("stty"));
        return text ? std::string(text->begin(), text->end()) : "";
    }
    int pid() const { return std::stoi(display("#{pane_pid}")); }

private:
    const TempDir& dir_;
    std::string tmux_;
};

// The parameters of every select-graphic-rendition sequence in the text.
std::set<int> sgrCodes(const std::string& text) {
    std::set<int> codes;
    for (std::size_t at = text.find("\x1b["); at != std::string::npos;
         at = text.find("\x1b[", at + 1)) {
        std::size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || text[end] != 'm') continue;
        std::istringstream in(text.substr(at + 2, end - at - 2));
        for (std::string code; std::getline(in, code, ';');) {
            if (!code.empty()) codes.insert(std::stoi(code));
        }
    }
    return codes;
}

// Line editing, echo and the signal keys are back on.
bool cookedModes(const std::string& stty) {
    std::set<std::string> flags;
    std::istringstream in(stty);
    for (std::string word; in >> word;) flags.insert(word);
    return flags.count("icanon") && flags.count("echo") && flags.count("isig") &&
           flags.count("icrnl");
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
        writeFile(image, validImage());
        host_test::setModificationTime(image, 1'000'000'000);
    }
    TempDir dir;
    std::string image = dir.file("cmos.bin");
};

TEST_F(Terminal, ShowsTheMenuWithARunningClockAndGivesTheTerminalBackOnZ) {
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner; }))
        << pane.run("capture-pane -p -t t");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); }));
    // The item list is shown with the cursor off.
    EXPECT_EQ(pane.display("#{cursor_flag}"), "0");
    // Light grey on black.
    std::string styled = pane.run("capture-pane -e -p -t t -S 0 -E 0");
    const auto codes = sgrCodes(styled);
    EXPECT_TRUE(codes.count(37) && codes.count(40)) << styled;

    auto timeRow = [&] {
        for (const std::string& r : pane.screen()) {
            if (r.find("CURRENT TIME IS") != std::string::npos) return r;
        }
        return std::string();
    };
    const std::string first = timeRow();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(eventually([&] { return timeRow() != first && !timeRow().empty(); }))
        << "the clock stood still at " << first;

    pane.send("Z");
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 0);
    EXPECT_TRUE(eventually([&] { return cookedModes(pane.terminalModes()); }))
        << pane.terminalModes();
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Terminal, ASmallTerminalGetsAMessageUntilItIsLargeEnough) {
    Pane pane(dir, 60, 20, "--cmos " + image);
    ASSERT_TRUE(eventually([&] {
        return pane.shows("needs a terminal of at least 80 columns and 25 rows");
    })) << pane.run("capture-pane -p -t t");
    EXPECT_TRUE(pane.shows("this one has 60 columns and 20 rows"));
    pane.send("Z");  // ignored: the user cannot see what it would do
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.exitStatus().has_value());

    pane.run("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner; }))
        << pane.run("capture-pane -p -t t");
    pane.send("Z");
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 0);
}

TEST_F(Terminal, CtrlCIsAKeyAndSigtermKeepsTheWritesAndRestoresTheTerminal) {
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); }))
        << pane.run("capture-pane -p -t t");
    pane.send("C-c");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.exitStatus().has_value()) << "Ctrl-C ended the run";

    pane.send("A");
    ASSERT_TRUE(eventually([&] { return pane.shows("ENTER NEW DATE"); }))
        << pane.run("capture-pane -p -t t");
    pane.send("12-31-1989 Enter");
    ASSERT_TRUE(eventually([&] { return pane.shows("CURRENT DATE IS 12-31-1989"); }))
        << pane.run("capture-pane -p -t t");

    const std::string pid =
        trimRight(shellOutput("pgrep -P " + std::to_string(pane.pid()) + " -x atsetup"));
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 128 + 15);
    EXPECT_TRUE(eventually([&] { return cookedModes(pane.terminalModes()); }))
        << pane.terminalModes();
    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)[0x09], 0x89);
    EXPECT_EQ((*saved)[0x08], 0x12);
    EXPECT_EQ((*saved)[0x07], 0x31);
}

TEST_F(Terminal, ARefusalStaysReadableAfterTheTerminalIsGivenBack) {
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0xFFFE] = 0xFE;
    const std::string romFile = dir.file("bios.rom");
    writeFile(romFile, rom);
    Pane pane(dir, 80, 25, "--cmos " + image + " --rom " + romFile);
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 1);
    EXPECT_TRUE(pane.shows("IMPROPER MACHINE TYPE !!!")) << pane.run("capture-pane -p -t t");
    EXPECT_EQ(pane.display("#{window_bell_flag}"), "1") << "the refusal's BEL did not ring";
    EXPECT_TRUE(cookedModes(pane.terminalModes())) << pane.terminalModes();
    EXPECT_EQ(readFile(image), validImage());
}

}  // namespace
