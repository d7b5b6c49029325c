// The atsetup binary on a real terminal: a tmux pane on a private server,
// read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::cookedModes;
using host_test::eventually;
using host_test::Pane;
using host_test::readFile;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

const std::string kBanner =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)";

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

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
        writeFile(image, validImage());
        host_test::setModificationTime(image, 1'000'000'000);
    }
    TempDir dir;
    std::string image = dir.file("cmos.bin");
};

TEST_F(Terminal, ShowsTheMenuWithARunningClockAndGivesTheTerminalBackOnZ) {
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner; }))
        << pane.tmux("capture-pane -p -t t");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); }));
    // The item list is shown with the cursor off.
    EXPECT_EQ(pane.display("#{cursor_flag}"), "0");
    // Light grey on black.
    std::string styled = pane.tmux("capture-pane -e -p -t t -S 0 -E 0");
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
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Terminal, ASmallTerminalGetsAMessageUntilItIsLargeEnough) {
    Pane pane(dir, 60, 20, "--cmos " + image);
    ASSERT_TRUE(eventually([&] {
        return pane.shows("needs a terminal of at least 80 columns and 25 rows");
    })) << pane.tmux("capture-pane -p -t t");
    EXPECT_TRUE(pane.shows("this one has 60 columns and 20 rows"));
    pane.send("Z");  // ignored: the user cannot see what it would do
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.exitStatus().has_value());

    pane.tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner; }))
        << pane.tmux("capture-pane -p -t t");
    pane.send("Z");
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 0);
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
}

TEST_F(Terminal, CtrlCIsAKeyAndSigtermKeepsTheWritesAndRestoresTheTerminal) {
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); }))
        << pane.tmux("capture-pane -p -t t");
    pane.send("C-c");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.exitStatus().has_value()) << "Ctrl-C ended the run";

    pane.send("A");
    ASSERT_TRUE(eventually([&] { return pane.shows("ENTER NEW DATE"); }))
        << pane.tmux("capture-pane -p -t t");
    pane.send("12-31-1989 Enter");
    ASSERT_TRUE(eventually([&] { return pane.shows("CURRENT DATE IS 12-31-1989"); }))
        << pane.tmux("capture-pane -p -t t");

    ASSERT_EQ(::kill(pane.atsetupPid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return pane.exitStatus().has_value(); }));
    EXPECT_EQ(pane.exitStatus(), 128 + 15);
    EXPECT_TRUE(eventually([&] { return cookedModes(pane.terminalModes()); }))
        << pane.terminalModes();
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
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
    EXPECT_TRUE(pane.shows("IMPROPER MACHINE TYPE !!!")) << pane.tmux("capture-pane -p -t t");
    EXPECT_EQ(pane.display("#{window_bell_flag}"), "1") << "the refusal's BEL did not ring";
    EXPECT_TRUE(cookedModes(pane.terminalModes())) << pane.terminalModes();
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
    EXPECT_EQ(readFile(image), validImage());
}

// Interactive runs where the terminal cannot serve: one clear line, status 2,
// the terminal as the shell had it, the image untouched.
TEST_F(Terminal, AnUnusableTerminalIsRefusedWithOneLine) {
    struct Case {
        const char* name;
        std::string environment;
        std::string redirection;
        std::string says;
    };
    const Case cases[] = {
        {"standard input not a terminal", "", "< /dev/null", "needs a terminal"},
        {"standard output not a terminal", "", "> /dev/null", "needs a terminal"},
        {"no cursor addressing", "TERM=dumb", "", "(TERM=dumb) cannot place the cursor"},
        // The terminal library keeps what it allocated when it cannot start.
        {"unknown terminal type", "TERM=no-such-terminal ASAN_OPTIONS=detect_leaks=0", "",
         "cannot use the terminal (TERM=no-such-terminal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const std::string file = here.file("cmos.bin");
        writeFile(file, validImage());
        host_test::setModificationTime(file, 1'000'000'000);
        Pane pane(here, 80, 25, "--cmos " + file + " " + c.redirection, c.environment);
        ASSERT_TRUE(pane.waitForExit()) << pane.capture();
        EXPECT_EQ(pane.exitStatus(), 2);
        EXPECT_EQ(pane.row(0).rfind("atsetup: ", 0), 0u) << pane.capture();
        EXPECT_TRUE(pane.shows(c.says)) << pane.capture();
        EXPECT_TRUE(cookedModes(pane.terminalModes())) << pane.terminalModes();
        std::string why;
        EXPECT_TRUE(pane.backToShell(&why)) << why;
        EXPECT_EQ(readFile(file), validImage());
        EXPECT_EQ(host_test::modificationTime(file).tv_sec, 1'000'000'000);
    }
}

}  // namespace
