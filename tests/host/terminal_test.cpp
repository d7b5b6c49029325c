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
#include <string>
#include <thread>
#include <vector>

#include "host_files.h"
#include "support/menu_screens.h"
#include "tmux_pane.h"

namespace {

using host_test::cookedModes;
using host_test::eventually;
using host_test::kBanner286;
using host_test::Pane;
using host_test::readFile;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;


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

// Colours of each cell of a capture with its styles (capture-pane -e -N):
// foreground and background SGR numbers, 39 and 49 for the terminal's own.
struct CellColours {
    int foreground = 39, background = 49;
    bool blank = false;
    // A blank shows no foreground.
    bool greyOnBlack() const { return background == 40 && (blank || foreground == 37); }
};

std::vector<std::vector<CellColours>> cellColours(const std::string& styled) {
    std::vector<std::vector<CellColours>> rows(1);
    CellColours now;
    for (std::size_t i = 0; i < styled.size();) {
        if (styled.compare(i, 2, "\x1b[") == 0) {
            std::size_t end = styled.find_first_not_of("0123456789;", i + 2);
            if (end == std::string::npos) break;
            std::vector<int> codes;
            std::istringstream in(styled.substr(i + 2, end - i - 2));
            for (std::string code; std::getline(in, code, ';');)
                codes.push_back(code.empty() ? 0 : std::stoi(code));
            if (codes.empty()) codes.push_back(0);
            if (styled[end] == 'm') {
                for (std::size_t k = 0; k < codes.size(); ++k) {
                    const int c = codes[k];
                    if (c == 0) now = CellColours{};
                    if ((c >= 30 && c <= 37) || c == 39) now.foreground = c;
                    if ((c >= 40 && c <= 47) || c == 49) now.background = c;
                    if (c == 38 || c == 48) {
                        // 256 or direct colour: not one of the adapter's eight.
                        (c == 38 ? now.foreground : now.background) = -1;
                        k += k + 1 < codes.size() && codes[k + 1] == 5 ? 2 : 4;
                    }
                }
            }
            i = end + 1;
        } else if (styled[i] == '\n') {
            rows.emplace_back();
            ++i;
        } else {
            rows.back().push_back(now);
            rows.back().back().blank = styled[i] == ' ';
            // One cell per character, however many bytes UTF-8 needs.
            ++i;
            while (i < styled.size() && (static_cast<unsigned char>(styled[i]) & 0xC0) == 0x80) ++i;
        }
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Where the light grey on black fails, as "row,column", or "" when every
// cell of the 80x25 pane has it. Cells a terminal with back-colour erase has
// cleared are left out of tmux's capture; with allCells they must be there.
std::string firstCellNotGreyOnBlack(const Pane& pane, bool allCells) {
    const auto rows = cellColours(pane.tmux("capture-pane -e -N -p -t t"));
    if (rows.size() > 25 || (allCells && rows.size() != 25))
        return "the capture has " + std::to_string(rows.size()) + " rows";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() > 80 || (allCells && rows[r].size() != 80))
            return "row " + std::to_string(r) + " has " + std::to_string(rows[r].size()) + " cells";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (!rows[r][c].greyOnBlack())
                return std::to_string(r) + "," + std::to_string(c) + ": " +
                       std::to_string(rows[r][c].foreground) + "/" +
                       std::to_string(rows[r][c].background);
        }
    }
    return "";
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
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner286; }))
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
        return pane.shows("needs a terminal of at least 80 columns and 24 rows");
    })) << pane.tmux("capture-pane -p -t t");
    EXPECT_TRUE(pane.shows("this one has 60 columns and 20 rows"));
    pane.send("Z");  // ignored: the user cannot see what it would do
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pane.exitStatus().has_value());

    pane.tmux("resize-window -t t -x 80 -y 24");
    ASSERT_TRUE(eventually([&] { return pane.row(0) == kBanner286; }))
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

// Terminals without back-colour erase clear to their own colours, so every
// blank must be written in grey on black, on the first drawing and after an
// editor has cleared the rows.
TEST_F(Terminal, EveryCellIsLightGreyOnBlackWithOrWithoutBackColourErase) {
    struct Case {
        const char* term;
        bool backColourErase;
    };
    for (const Case& t :
         {Case{"xterm-256color", true}, Case{"screen", false}, Case{"tmux-256color", false}}) {
        const char* term = t.term;
        const bool allCells = !t.backColourErase;
        SCOPED_TRACE(term);
        TempDir here;
        const std::string file = here.file("cmos.bin");
        writeFile(file, validImage());
        Pane pane(here, 80, 25, "--cmos " + file, std::string("TERM=") + term);
        ASSERT_TRUE(eventually([&] { return pane.shows(testing_at::kItemPrompt); }))
            << pane.capture();
        EXPECT_EQ(firstCellNotGreyOnBlack(pane, allCells), "") << "the menu";
        pane.send("C");
        ASSERT_TRUE(eventually([&] { return pane.shows(" BASE MEMORY SIZE ="); }))
            << pane.capture();
        EXPECT_EQ(firstCellNotGreyOnBlack(pane, allCells), "") << "the editor";
        pane.send("Enter");
        ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
        EXPECT_EQ(firstCellNotGreyOnBlack(pane, allCells), "") << "the menu again";
        pane.send("Z");
        ASSERT_TRUE(pane.waitForExit());
        EXPECT_EQ(pane.exitStatus(), 0);
    }
}

// vt100 has no way to hide the cursor: while the program keeps it hidden it
// stands where the next typed character goes, also after the live clock has
// been rewritten.
TEST_F(Terminal, ACursorThatCannotBeHiddenStandsWhereTheTypingGoes) {
    Pane pane(dir, 80, 25, "--cmos " + image + " --dry-run", "TERM=vt100");
    auto timeRow = [&] { return pane.row(4); };
    auto cursor = [&] { return pane.display("#{cursor_x},#{cursor_y}"); };
    auto afterATick = [&](const std::string& where) {
        const std::string before = timeRow();
        EXPECT_TRUE(eventually([&] { return timeRow() != before; })) << "the clock stood still";
        // The tick and the cursor's move come in one write; give tmux a moment.
        EXPECT_TRUE(eventually([&] { return cursor() == where; }, std::chrono::milliseconds(500)))
            << cursor() << " instead of " << where << "\n"
            << pane.capture();
    };
    ASSERT_TRUE(eventually([&] { return pane.shows(testing_at::kItemPrompt); })) << pane.capture();
    ASSERT_TRUE(eventually([&] { return timeRow().find("CURRENT TIME IS") != std::string::npos; }));
    // Behind the item prompt of a board with the chipset.
    const std::string behindPrompt =
        std::to_string(testing_at::kItemPromptCursorColumn) + "," +
        std::to_string(testing_at::itemPromptRow(testing_at::MenuVariant::Extended286));
    afterATick(behindPrompt);
    afterATick(behindPrompt);

    // The time entry: its live value ticks on row 2, the entry is on row 4.
    pane.send("B");
    ASSERT_TRUE(eventually([&] { return pane.shows("ENTER NEW TIME:"); })) << pane.capture();
    auto entryTick = [&](const std::string& where) {
        const std::string before = pane.row(2);
        EXPECT_TRUE(eventually([&] { return pane.row(2) != before; })) << "the clock stood still";
        EXPECT_TRUE(eventually([&] { return cursor() == where; }, std::chrono::milliseconds(500)))
            << cursor() << " instead of " << where << "\n"
            << pane.capture();
    };
    entryTick("21,4");
    pane.type("12");
    entryTick("23,4");  // behind what was typed
    pane.send("BSpace");
    entryTick("22,4");
    pane.send("BSpace BSpace Enter");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    pane.send("Z");
    ASSERT_TRUE(pane.waitForExit());
    EXPECT_EQ(pane.exitStatus(), 0);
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

// The screen the same keys leave in a batch run (25 rows, blanks removed).
std::vector<std::string> batchScreen(const std::string& image, const std::string& keys) {
    const host_test::ProcessResult r =
        host_test::runAtsetup({"--cmos", image, "--dry-run", "--keys", keys});
    std::vector<std::string> rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line) && rows.size() < 25;) rows.push_back(line);
    rows.resize(25);
    return rows;
}

// Where the pane's 24 rows differ from the program's rows first..first+23,
// "" when they do not; the live clock's row is left out.
std::string differsFrom(const Pane& pane, const std::vector<std::string>& program, int first,
                        int clockRow = -1) {
    const std::vector<std::string> shown = pane.screen();
    for (int r = 0; r < 24; ++r) {
        if (first + r == clockRow) continue;
        const std::string row = r < static_cast<int>(shown.size()) ? shown[r] : "";
        if (row != program[first + r])
            return "pane row " + std::to_string(r) + " is \"" + row + "\", not \"" +
                   program[first + r] + "\"\n" + pane.capture();
    }
    return "";
}

// A terminal of 24 rows shows 24 of the 25: the top ones at the menu and its
// prompts, rows 1-24 while the program works on its last row (the later
// tables of the fixed disk types, whose prompt is there).
TEST_F(Terminal, TwentyFourRowsShowTheRowsTheProgramWorksOn) {
    const int kTimeRow = 4;
    const auto patience = std::chrono::seconds(5);
    // The pane's run holds the image's lock: the batch runs read a copy.
    const std::string copy = dir.file("copy.bin");
    writeFile(copy, validImage());
    host_test::setModificationTime(copy, 1'000'000'000);
    Pane pane(dir, 80, 24, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    const std::vector<std::string> menu = batchScreen(copy, "");
    ASSERT_EQ(menu[0], kBanner286);
    EXPECT_TRUE(eventually([&] { return differsFrom(pane, menu, 0, kTimeRow).empty(); }, patience))
        << differsFrom(pane, menu, 0, kTimeRow);

    struct Step {
        const char* send;  // tmux keys
        const char* keys;  // the same keys for a batch run, from the start
        int firstRow;      // the program's row on the pane's first row
        int cursorRow;     // the pane's row of the cursor, -1: hidden
    };
    const Step steps[] = {
        {"H", "H", 0, 22},
        {"PgDn", "H{PgDn}", 1, 23},
        {"PgDn", "H{PgDn}{PgDn}", 1, 23},
        {"PgUp", "H{PgDn}{PgDn}{PgUp}", 0, 22},
        {"PgDn", "H{PgDn}{PgDn}{PgUp}{PgDn}", 1, 23},
        {"Enter", "H{PgDn}{PgDn}{PgUp}{PgDn}{Enter}", 0, -1},
        {"Enter", "H{PgDn}{PgDn}{PgUp}{PgDn}{Enter}{Enter}", 0, -1},  // the confirmation
        {"Escape", "H{PgDn}{PgDn}{PgUp}{PgDn}{Enter}{Enter}{Esc}", 0, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        const std::vector<std::string> program = batchScreen(copy, step.keys);
        pane.send(step.send);
        EXPECT_TRUE(eventually(
            [&] { return differsFrom(pane, program, step.firstRow, kTimeRow).empty(); },
            patience))
            << differsFrom(pane, program, step.firstRow, kTimeRow);
        if (step.cursorRow >= 0) {
            const std::string cursor = "1," + std::to_string(step.cursorRow);
            EXPECT_TRUE(eventually(
                [&] { return pane.display("#{cursor_flag},#{cursor_y}") == cursor; }, patience))
                << pane.display("#{cursor_flag},#{cursor_y}");
        }
    }
    pane.send("Z");
    ASSERT_TRUE(pane.waitForExit());
    EXPECT_EQ(pane.exitStatus(), 0);
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
    EXPECT_EQ(readFile(image), validImage());
}

// The pane's text with its lines joined by one space: a message the terminal
// cut at its edge inside a word shows the word split.
std::string joinedLines(const Pane& pane) {
    std::istringstream rows(pane.capture());
    std::string joined;
    for (std::string row; std::getline(rows, row);) {
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) continue;
        joined += (joined.empty() ? "" : " ") + row;
    }
    return joined;
}

// Smaller than 80x24: Ctrl-C, q and Esc leave at the size message with status
// 2 (the messages broken at words where the terminal is narrower than their
// lines), and the writes the program made before its screen was ever seen (the
// chipset defaults over a page that is none) do not reach the image.
TEST_F(Terminal, ATooSmallTerminalIsLeftWithCtrlCQOrEscWithoutWriting) {
    struct Case {
        int width, height;
        const char* key;
    };
    auto foreign = validImage();
    for (int i = 0x40; i < 0x80; ++i) foreign[i] = static_cast<uint8_t>(0x3C ^ (i * 5));
    for (const Case& c : {Case{80, 23, "q"}, Case{79, 24, "Escape"}, Case{40, 10, "C-c"},
                          Case{79, 30, "Q"}, Case{70, 20, "q"}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.key);
        TempDir here;
        const std::string file = here.file("cmos.bin");
        writeFile(file, foreign);
        Pane pane(here, c.width, c.height, "--cmos " + file);
        ASSERT_TRUE(eventually([&] { return pane.shows("needs a terminal of at least 80"); }))
            << pane.capture();
        EXPECT_NE(joinedLines(pane).find(
                      "atsetup needs a terminal of at least 80 columns and 24 rows; this one has " +
                      std::to_string(c.width) + " columns and " + std::to_string(c.height) +
                      " rows. Enlarge it to go on; q, Esc or Ctrl-C leaves and writes nothing."),
                  std::string::npos)
            << pane.capture();
        pane.send(c.key);
        ASSERT_TRUE(pane.waitForExit()) << pane.capture();
        EXPECT_EQ(pane.exitStatus(), 2);
        EXPECT_NE(joinedLines(pane).find("atsetup: the terminal has " + std::to_string(c.width) +
                                         " columns and " + std::to_string(c.height) +
                                         " rows, fewer than the 80 and 24 atsetup needs; left "
                                         "without writing anything"),
                  std::string::npos)
            << pane.capture();
        std::string why;
        EXPECT_TRUE(pane.backToShell(&why)) << why;
        EXPECT_EQ(readFile(file), foreign);
        EXPECT_EQ(here.names(), (std::vector<std::string>{"cmos.bin", "pane.sh", "pid", "status",
                                                          "stty", "stty-after", "stty-before",
                                                          "tmux.socket"}));
    }
}

// NO_COLOR set to anything but "" takes the colour codes away and nothing else.
TEST_F(Terminal, NoColorSendsNoColourCodes) {
    struct Case {
        const char* environment;
        bool colours;
    };
    for (const Case& c : {Case{"NO_COLOR=1", false}, Case{"NO_COLOR=no", false},
                          Case{"NO_COLOR=", true}, Case{"", true}}) {
        SCOPED_TRACE(c.environment);
        TempDir here;
        const std::string file = here.file("cmos.bin");
        writeFile(file, validImage());
        Pane pane(here, 80, 25, "--cmos " + file + " --dry-run",
                  std::string("TERM=xterm-256color ") + c.environment);
        ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
        pane.send("C");
        ASSERT_TRUE(eventually([&] { return pane.shows(" BASE MEMORY SIZE ="); }))
            << pane.capture();
        const std::string styled = pane.tmux("capture-pane -e -p -t t");
        bool colour = false;
        for (int code : sgrCodes(styled))
            colour = colour || (code >= 30 && code <= 49) || (code >= 90 && code <= 107);
        EXPECT_EQ(colour, c.colours) << styled;
        EXPECT_TRUE(pane.shows(" BASE MEMORY SIZE =")) << "the text is there either way";
        pane.send("Enter Z");
        ASSERT_TRUE(pane.waitForExit());
        EXPECT_EQ(pane.exitStatus(), 0);
    }
}

}  // namespace
