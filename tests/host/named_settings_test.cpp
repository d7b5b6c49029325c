// Settings by name: --set drives the items' own editors and commits, --show
// lists the menu's items from the image as found, on the three menus (no
// chipset, chipset on an 80286, chipset on an 80386).
#include "host/named_settings.h"
#include "portable/named_settings_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "control/startup.h"
#include "host/options.h"
#include "host/session.h"
#include "host_files.h"
#include "support/scripted_at.h"

namespace {

using host_test::folderState;
using host_test::readFile;
using host_test::TempDir;
using host_test::writeFile;

using Result = host_test::ProcessResult;

// The command line as main() takes it, run in this process.
Result atsetup(const std::vector<std::string>& args) {
    return host_test::runInProcess(args);
}

// The name doubles as a key: the menu listing test looks up its expected items by it. The options
// go on the command line, while cpu only picks the image validCmos() makes, so the two have to
// agree for each board.
struct Board {
    const char* name;
    std::vector<std::string> options;
    at::CpuModel cpu;
};
// This board passes no --cpu; its processor appears only in the image the tests write for it.
const Board kNoChipset{"no chipset", {"--chipset", "none"}, at::CpuModel::I80286};
const Board k286{"80286", {"--cpu", "286"}, at::CpuModel::I80286};
const Board k386{"80386", {"--cpu", "386"}, at::CpuModel::I80386};
const Board* const kBoards[] = {&kNoChipset, &k286, &k386};

// Splits at any white space and drops empty pieces, so a setting kept in one of the case strings
// cannot itself hold a blank.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

// Builds a whole command line: the board's options, then --cmos with the image, then the run's own
// arguments in their given order.
std::vector<std::string> withBoard(const Board& board, const std::string& cmos,
                                   std::vector<std::string> args) {
    std::vector<std::string> all = board.options;
    all.push_back("--cmos");
    all.push_back(cmos);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// "bank01=4 ems=1" becomes --set bank01=4 --set ems=1. The order is kept because it matters: a
// setting such as ems_io_base is refused until ems=1 has come before it.
std::vector<std::string> setArgs(const std::string& settings) {
    std::vector<std::string> args;
    for (const std::string& s : words(settings)) {
        args.push_back("--set");
        args.push_back(s);
    }
    return args;
}

// The clock of an image whose file was written in the future does not run on
// at the next start, so consecutive runs see the same time.
void stopClock(const std::string& path) {
    // One day ahead is far more than a test takes. Writing the file gives it a new modification
    // time, so this has to be called again after each run that saves if the next run must see the
    // same time.
    host_test::setModificationTime(path, std::time(nullptr) + 24 * 3600);
}

struct ShownItem {
    std::string value;
    std::string line;
};

// name=value  # line, from the text form of --show.
std::map<std::string, ShownItem> parseShow(const std::string& text) {
    // A name that comes twice keeps its last line.
    std::map<std::string, ShownItem> items;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The first "  # " ends the value. A disk type's geometry is a comment of its own before
        // the item's line, so for "fixed_disk_c=18  # 977 cyl, ...  # <H>  HARD ..." the line
        // member starts at "977 cyl".
        const std::size_t equals = line.find('='), hash = line.find("  # ");
        if (equals == std::string::npos || hash == std::string::npos) continue;
        // For "display=2  # <E>" the equals sign is at 7 and the comment mark at 9, so the value
        // is 9 - 7 - 1 = 1 character long and the line starts at 13, after the four characters of
        // the mark.
        items[line.substr(0, equals)] = {line.substr(equals + 1, hash - equals - 1),
                                         line.substr(hash + 4)};
    }
    return items;
}

// Settings that every menu has; each case is one run of --set.
const char* const kStandardCases[] = {
    "date=02-29-2000 time=23:59:58",
    "date=12-31-1999 time=00:00:00",
    "base_memory_kb=256 extended_memory_kb=0",
    "base_memory_kb=512 extended_memory_kb=15360",
    "base_memory_kb=640 extended_memory_kb=3000",
    "extended_memory_kb=65535 display=0",
    "extended_memory_kb=512 display=3",
    "display=1 diskette_a=0 diskette_b=3",
    "diskette_a=1 diskette_b=0",
    "fixed_disk_c=46 fixed_disk_d=14",
    "fixed_disk_c=16 fixed_disk_d=1",
    "fixed_disk_c=0 fixed_disk_d=45",
};

// The board is one of the constants above, held by pointer; the settings are split and applied
// from left to right.
struct BoardCase {
    const Board* board;
    const char* settings;
};
// The chipset items; the memory rules of the 80286 board want enough DRAM
// before shadow RAM and EMS.
const BoardCase kChipsetCases[] = {
    {&k286,
     "bank01=4 bank23=2 bios_shadow=1 video_shadow=1 ems=1 ems_io_base=6 ems_memory_base=8 "
     "ems_memory_size=7 wait_state=0"},
    {&k286, "bank01=1 bank23=4 ems=1 ems_io_base=2 ems_memory_base=0 ems_memory_size=1"},
    {&k286, "bank01=3 ems=1 ems_io_base=0 ems_memory_base=5 ems_memory_size=0 ems=0"},
    {&k286, "bank01=2 bank23=1 video_shadow=1 video_shadow=0 wait_state=1"},
    {&k286, "bank01=3 bank23=3 bios_shadow=1 bios_shadow=0"},
    {&k286, "bank01=1 ems=1 ems_io_base=5 ems=0 bank01=0 bank23=0"},
    {&k386, "bank01=2 bank23=1 bios_shadow=1 video_shadow=1"},
    {&k386, "bank01=0 bank23=2 bios_shadow=0 video_shadow=0"},
    {&k386, "bank01=1 bank23=0 video_shadow=1"},
};

// Runs --set, then --show, and expects each name's last value shown back.
void expectRoundTrip(const Board& board, const std::string& settings) {
    SCOPED_TRACE(std::string(board.name) + ": " + settings);
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, testing_at::validCmos(board.cpu));
    // Without this the case that sets 23:59:58 on 02-29-2000 could show the next day two seconds
    // later.
    stopClock(cmos);
    Result set = atsetup(withBoard(board, cmos, setArgs(settings)));
    ASSERT_EQ(set.status, 0) << set.err;
    // The --set run saved the image and so gave the file the present time; the clock has to be
    // stopped again before --show reads it.
    stopClock(cmos);
    Result show = atsetup(withBoard(board, cmos, {"--show"}));
    ASSERT_EQ(show.status, 0) << show.err;
    // A "would write" note would mean that the commit left an image whose start-up check fails and
    // calls for defaults.
    EXPECT_EQ(show.out.find("would write"), std::string::npos) << show.out;
    const auto shown = parseShow(show.out);
    std::map<std::string, std::string> expected;
    for (const std::string& s : words(settings)) {
        // A later value replaces an earlier one: "ems=1 ems_io_base=0 ... ems=0" expects ems 0,
        // and still expects the sub-settings typed while EMS was on to be shown.
        expected[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    }
    for (const auto& [name, value] : expected) {
        // Checked before at(), which would throw for a name that --show left out; this way the
        // failure prints the whole output.
        ASSERT_EQ(shown.count(name), 1U) << name << "\n" << show.out;
        EXPECT_EQ(shown.at(name).value, value) << name << "\n" << show.out;
    }
}

TEST(NamedSettings, StandardItemsRoundTripOnEveryMenu) {
    for (const Board* board : kBoards) {
        // A failed ASSERT returns only from expectRoundTrip(), so the remaining cases still run
        // and each failure carries its own trace.
        for (const char* settings : kStandardCases) expectRoundTrip(*board, settings);
    }
}

TEST(NamedSettings, ChipsetItemsRoundTrip) {
    for (const BoardCase& c : kChipsetCases) expectRoundTrip(*c.board, c.settings);
}

TEST(NamedSettings, ShowListsExactlyTheItemsOfEachMenuWithTheirLetters) {
    // The names stand in menu order, which differs between boards: the 80286 menu has the banks
    // before the shadow RAM items, the 80386 menu has them after.
    const std::map<std::string, std::string> expectedNames = {
        {"no chipset",
         "date time base_memory_kb extended_memory_kb display diskette_a diskette_b "
         "fixed_disk_c fixed_disk_d"},
        {"80286",
         "date time base_memory_kb extended_memory_kb display diskette_a diskette_b "
         "fixed_disk_c fixed_disk_d bank01 bank23 bios_shadow video_shadow ems ems_io_base "
         "ems_memory_base ems_memory_size wait_state"},
        {"80386",
         "date time base_memory_kb extended_memory_kb display diskette_a diskette_b "
         "fixed_disk_c fixed_disk_d bios_shadow video_shadow bank01 bank23"},
    };
    for (const Board* board : kBoards) {
        SCOPED_TRACE(board->name);
        TempDir dir;
        const std::string cmos = dir.file("cmos.bin");
        writeFile(cmos, testing_at::validCmos(board->cpu));
        Result show = atsetup(withBoard(*board, cmos, {"--show"}));
        ASSERT_EQ(show.status, 0) << show.err;
        std::string names;
        std::istringstream in(show.out);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            // Joining the names into one string lets a single comparison catch a missing item, an
            // extra one and a wrong order.
            names += (names.empty() ? "" : " ") + line.substr(0, line.find('='));
        }
        // at() throws if a board's name has no entry above, so a new board in kBoards needs one
        // here too.
        EXPECT_EQ(names, expectedNames.at(board->name));
    }
}

// The lines --show prints are the menu's rows of a --keys run on the same image.
TEST(NamedSettings, ShowLinesAreTheMenuRows) {
    for (const Board* board : kBoards) {
        SCOPED_TRACE(board->name);
        TempDir dir;
        const std::string cmos = dir.file("cmos.bin");
        writeFile(cmos, testing_at::validCmos(board->cpu));
        // The date and time are among the compared rows, so both runs must see the same clock.
        // Neither run saves, so stopping it once is enough.
        stopClock(cmos);
        Result show = atsetup(withBoard(*board, cmos, {"--show"}));
        ASSERT_EQ(show.status, 0) << show.err;
        // With an empty key string the program gets as far as the menu, finds no key to read and
        // ends with its own exit status, leaving the screen on standard output.
        Result menu = atsetup(withBoard(*board, cmos, {"--dry-run", "--keys", ""}));
        ASSERT_EQ(menu.status, portable::kExitKeysRanOut) << menu.err;
        std::vector<std::string> rows;
        std::istringstream in(menu.out);
        for (std::string row; std::getline(in, row);) rows.push_back(row);
        std::vector<std::string> menuLines;
        // The first three rows are skipped, and the item rows are taken to run on from there
        // without a gap: the first row that does not start with "<" ends the list.
        for (std::size_t r = 3; r < rows.size() && rows[r].rfind("<", 0) == 0; ++r) {
            // This row is a choice of the menu and not an item, so --show has no line to match it.
            if (rows[r].find("ALL OF THE ABOVE") == std::string::npos) menuLines.push_back(rows[r]);
        }
        std::vector<std::string> shownLines;
        std::istringstream shownIn(show.out);
        for (std::string line; std::getline(shownIn, line);) {
            // Looking for the mark together with "<" steps over a disk geometry comment, and
            // leaves out items without a letter, such as the EMS sub-settings, which have no menu
            // row.
            const std::size_t hash = line.find("  # <");
            // For an empty line, line[0] is the terminating null character, which is defined for
            // std::string; the line then drops out because the mark is not found. Adding 4 keeps
            // the "<" in the text.
            if (line[0] != '#' && hash != std::string::npos)
                shownLines.push_back(line.substr(hash + 4));
        }
        EXPECT_EQ(shownLines, menuLines) << show.out << menu.out;
    }
}

// In a case with several settings the last one is at fault. The ones before it are good, so the
// case also shows that a partly accepted run saves none of them.
struct RefusalCase {
    const Board* board;
    const char* settings;
    // 1 when an editor or a memory rule refuses the value, 2 when the name is unknown on this menu
    // or the value does not have the form the setting takes.
    int status;
    const char* message;  // a part of standard error
};
// A value of the right form is judged by its editor: display=7 gives status 1 and display=x gives
// 2. Some settings appear again further down because those cases check another part of the same
// message, the list of values in brackets.
const RefusalCase kRefusals[] = {
    // The editors.
    {&k286, "display=7", 1, "--set display=7: refused"},
    {&kNoChipset, "display=10", 1, "--set display=10: refused"},
    {&k286, "bank01=4 ems=1 ems_memory_base=12", 1, "--set ems_memory_base=12: refused"},
    {&k286, "display=2 diskette_a=9", 1, "--set diskette_a=9: refused"},
    {&k286, "date=02-30-2000", 1, "--set date=02-30-2000: refused: INVALID DATE"},
    {&kNoChipset, "date=01-01-2100", 1, "INVALID DATE"},
    {&k386, "time=24:00:00", 1, "--set time=24:00:00: refused: INVALID TIME"},
    {&k286, "fixed_disk_c=15", 1, "--set fixed_disk_c=15: refused"},
    {&k286, "fixed_disk_d=47", 1, "--set fixed_disk_d=47: refused"},
    {&k286, "fixed_disk_c=100", 1, "--set fixed_disk_c=100: refused"},
    {&k286, "base_memory_kb=384", 1, "--set base_memory_kb=384: refused"},
    {&k286, "extended_memory_kb=65536", 1, "--set extended_memory_kb=65536: refused"},
    {&k286, "extended_memory_kb=123456", 1, "--set extended_memory_kb=123456: refused"},
    {&k386, "bank01=3", 1, "--set bank01=3: refused"},
    {&k286, "ems=2", 1, "--set ems=2: refused"},
    {&k286, "ems_io_base=1", 1, "set ems=1 first"},
    {&k286, "bank01=4 ems=1 ems_memory_size=8", 1, "--set ems_memory_size=8: refused"},
    // The memory rules, with their own texts.
    {&k286, "bios_shadow=1", 1,
     "--set bios_shadow=1: refused:\n Your selection is not acceptable, if you want to enable\n"
     " BIOS SHADOW RAM, you have only one choice :\n"
     "   1. Expand your on_board memory size greater than\n      or equal to 1MB\n"},
    {&k286, "video_shadow=1", 1, " VIDEO SHADOW RAM, you have only one choice :"},
    {&k286, "ems=1", 1, " EMS, you have only one choice :"},
    {&k286, "bank01=3 bios_shadow=1 ems=1", 1, "   1. Disable SHADOW RAM , or"},
    {&k286, "bank01=3 ems=1 video_shadow=1", 1, " VIDEO SHADOW RAM, you have two choices :"},
    {&k286, "bank01=4 bios_shadow=1 ems=1 bank01=3", 1, "size  equal  to  1MB"},
    {&k286, "bank01=3 bios_shadow=1 bank01=0", 1,
     " Your selection causes the on_board memory size below 1MB"},
    // Names and forms.
    {&k286, "foo=1", 2,
     "unknown setting 'foo'; the settings here: date, time, base_memory_kb, "
     "extended_memory_kb, display, diskette_a, diskette_b, fixed_disk_c, fixed_disk_d, bank01, "
     "bank23, bios_shadow, video_shadow, ems, ems_io_base, ems_memory_base, ems_memory_size, "
     "wait_state"},
    {&kNoChipset, "display=2 bank01=1", 2,
     "'bank01' is not an item of the menu without the chipset items; the settings here: date, "
     "time, base_memory_kb, extended_memory_kb, display, diskette_a, diskette_b, fixed_disk_c, "
     "fixed_disk_d"},
    {&k386, "ems=1", 2, "'ems' is not an item of the menu of an 80386 board"},
    {&k386, "wait_state=0", 2, "'wait_state' is not an item"},
    {&k286, "date=1.2.89", 2, "date takes a date as MM-DD-YYYY"},
    {&k286, "time=1-2-3", 2, "time takes a time as HH:MM:SS"},
    {&k286, "display=x", 2, "display takes the digit of an entry of its list"},
    {&k286, "bank01=", 2, "bank01 takes the digit"},
    {&k286, "extended_memory_kb=4M", 2, "extended_memory_kb takes a size in KB"},
    // A value out of its list: the list of the board's menu, each entry with its meaning.
    {&k286, "diskette_a=1.44", 2,
     "atsetup: --set diskette_a=1.44: diskette_a takes the digit of an entry of its list: "
     "0 = NOT INSTALLED, 1 = 360KB  5.25 INCH DISK, 2 = 1.2MB  5.25 INCH DISK, "
     "3 = 720KB  3.5  INCH DISK, 4 = 1.4MB  3.5  INCH DISK\n"},
    {&k386, "bank01=one", 2,
     "bank01 takes the digit of an entry of its list: 0 = NOT EXIST, 1 = 256 KB, 2 = 1 MGB\n"},
    {&k286, "display=2 diskette_a=9", 1,
     "--set diskette_a=9: refused: the editor does not take it (diskette_a takes "
     "0 = NOT INSTALLED, 1 = 360KB  5.25 INCH DISK, 2 = 1.2MB  5.25 INCH DISK, "
     "3 = 720KB  3.5  INCH DISK, 4 = 1.4MB  3.5  INCH DISK)\n"},
    {&k386, "bank01=3", 1, "(bank01 takes 0 = NOT EXIST, 1 = 256 KB, 2 = 1 MGB)\n"},
    {&k286, "base_memory_kb=300", 1,
     "(base_memory_kb takes 256 = 0100H (256) KB, 512 = 0200H (512) KB, 640 = 0280H (640) KB)"},
    {&k286, "bank01=", 2,
     "bank01 takes the digit of an entry of its list: 0 = 256 KB / 000 KB, 1 = 001 MB / 000 KB, "},
    // A value of the list, refused for another reason: the values in a few words.
    {&k286, "ems_io_base=1", 1, "set ems=1 first (ems_io_base takes 0-6)\n"},
    {&k286, "fixed_disk_c=15", 1, "(fixed_disk_c takes 0-14 and 16-46)\n"},
};

// Refused runs on fresh, damaged and healthy images: the status, the text,
// and a folder exactly as it was.
TEST(NamedSettings, RefusalsSaveNothing) {
    for (const RefusalCase& c : kRefusals) {
        // Image 0 is no file at all, image 1 a valid image for the board's processor.
        for (int image = 0; image < 2; ++image) {
            SCOPED_TRACE(std::string(c.board->name) + ": " + c.settings +
                         (image == 0 ? " (fresh image)" : " (healthy image)"));
            TempDir dir;
            const std::string cmos = dir.file("cmos.bin");
            if (image == 1) writeFile(cmos, testing_at::validCmos(c.board->cpu));
            // For image 0 this is the state of a folder without cmos.bin, so the comparison below
            // also fails if a refused run creates the image or leaves a temporary or backup file.
            const std::string before = folderState(dir.path());
            Result r = atsetup(withBoard(*c.board, cmos, setArgs(c.settings)));
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // The refusal belongs on standard error alone, so a script that reads standard output
            // gets nothing from a failed run.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(folderState(dir.path()), before);
        }
    }
}

TEST(NamedSettings, ARefusedMachineIsRefusedWithItsText) {
    TempDir dir;
    const std::string rom = dir.file("rom.bin"), cmos = dir.file("cmos.bin");
    writeFile(rom, std::vector<uint8_t>(0x10000, 0x00));  // model byte 00h
    writeFile(cmos, testing_at::validCmos());
    const std::string before = folderState(dir.path());
    // Both a changing and a reading run have to stop at the machine check, before the settings
    // count.
    for (const char* run : {"--set display=2", "--show"}) {
        std::vector<std::string> args = {"--rom", rom};
        for (const std::string& w : words(run)) args.push_back(w);
        Result r = atsetup(withBoard(k286, cmos, args));
        EXPECT_EQ(r.status, 1);
        // Compared as a whole and not searched, so no further line may follow the refusal.
        EXPECT_EQ(r.err, "atsetup: IMPROPER MACHINE TYPE !!!\n");
    }
    // One comparison serves both runs, since nothing in the loop is meant to touch the folder.
    EXPECT_EQ(folderState(dir.path()), before);
}

TEST(NamedSettings, ErrorLinesEscapeControlBytesOfArguments) {
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, testing_at::validCmos());
    // The escape sequence would clear a terminal if it were printed as it is. In the source, \x1b
    // ends at the bracket because that is no hexadecimal digit.
    Result unknown = atsetup(withBoard(k286, cmos, {"--set", "na\x1b[2Jme=1"}));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown setting 'na\\x1B[2Jme'"), std::string::npos) << unknown.err;
    // Both bytes are control characters, 7Fh included although it lies above the printable range;
    // the output uses capital hexadecimal digits, hence \x7F.
    Result form = atsetup(withBoard(k286, cmos, {"--set", "display=\x07\x7f"}));
    EXPECT_EQ(form.status, 2);
    EXPECT_NE(form.err.find("--set display=\\x07\\x7F: display takes"), std::string::npos)
        << form.err;
    // No board and no image are named here: the argument fails as it is split at its equals sign.
    Result syntax = atsetup({"--set", "\x01"});
    EXPECT_EQ(syntax.status, 2);
    EXPECT_NE(syntax.err.find("--set takes NAME=VALUE, not '\\x01'"), std::string::npos)
        << syntax.err;
    // The line feed in this name would break the heading of --show in two, and its second half
    // would no longer start with '#'.
    const std::string odd = dir.file("c\x1bmos\n.bin");
    writeFile(odd, testing_at::validCmos());
    Result shown = atsetup(withBoard(k286, odd, {"--show"}));
    EXPECT_EQ(shown.status, 0) << shown.err;
    // rfind() with position 0 tests whether the output starts with this text.
    EXPECT_EQ(shown.out.rfind("# " + dir.path() + "/c\\x1Bmos\\x0A.bin: ", 0), 0U) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
    for (const Result* r : {&unknown, &form, &syntax}) {
        // The cast matters where plain char is signed: a byte of 80h or more would be negative
        // there and fail the comparison. 7Fh would pass this loop, so the exact text checked above
        // covers it.
        for (char c : r->err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
    }
}

TEST(NamedSettings, CommandLineCombinations) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each entry is a complete command line that should fail on its arguments alone, with status
    // 2; none names an image.
    const Case cases[] = {
        {{"--json"}, "--json goes with --show"},
        {{"--show", "--set", "display=1"}, "--show and --set are separate runs"},
        {{"--set", "display=1", "--keys", "Z"}, "--set runs without --keys"},
        {{"--show", "--keys", "Z"}, "--show runs without --keys"},
        {{"--set", "=1"}, "--set takes NAME=VALUE"},
        {{"--set", "display"}, "--set takes NAME=VALUE"},
    };
    for (const Case& c : cases) {
        Result r = atsetup(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// One set of settings in two spellings, for --set and for --keys, whose saved images are then
// compared byte by byte.
struct EquivalentRun {
    const Board* board;
    // True when no image file exists before the run, false when both files start from the same
    // valid image.
    bool fresh;
    const char* settings;
    const char* keys;  // what a user types for the same settings
};
// The letters follow the board's menu: J is bank01 on the 80286 menu but bios_shadow on the 80386
// menu, where L is bank01. The key strings for a fresh image start with one blank more than those
// for a valid one, and the last {Enter}{Enter} of each leaves the menu and saves.
const EquivalentRun kEquivalentRuns[] = {
    {&kNoChipset, true, "display=2 diskette_a=4 extended_memory_kb=3000 date=03-04-1995",
     " E2{Enter}F4{Enter}D{Esc}3000{Enter}A03-04-1995{Enter}{Enter}{Enter}"},
    {&kNoChipset, false, "base_memory_kb=256 fixed_disk_c=17 time=10:11:12",
     "C1{Enter}H17{Enter}B10:11:12{Enter}{Enter}{Enter}"},
    {&k286, true,
     "bank01=4 bios_shadow=1 ems=1 ems_memory_size=3 ems_io_base=1 wait_state=0 "
     "extended_memory_kb=15360",
     " J4{Enter}L1{Enter}N1{Enter}{Enter}N{Enter}2{Enter}3{Enter}{Enter}"
     "N{Enter}0{Enter}1{Enter}{Enter}O0{Enter}DU{Enter}{Enter}{Enter}"},
    {&k286, false, "bank23=3 video_shadow=1 ems=1 ems=0 fixed_disk_d=46",
     "K3{Enter}M1{Enter}N1{Enter}{Enter}N0{Enter}I46{Enter}{Enter}{Enter}"},
    {&k386, true, "bios_shadow=1 bank01=2 bank23=1 display=3",
     " J1{Enter}L2{Enter}M1{Enter}E3{Enter}{Enter}{Enter}"},
    {&k386, false, "video_shadow=1 bank23=2 diskette_b=1 date=02-29-1996",
     "K1{Enter}M2{Enter}G1{Enter}A02-29-1996{Enter}{Enter}{Enter}"},
};

TEST(NamedSettings, SetLeavesTheImageThatTheSameKeysLeave) {
    for (const EquivalentRun& run : kEquivalentRuns) {
        SCOPED_TRACE(std::string(run.board->name) + ": " + run.settings);
        TempDir dir;
        // Each way gets an image file of its own in one folder, so neither run sees what the other
        // saved.
        const std::string bySet = dir.file("set.bin"), byKeys = dir.file("keys.bin");
        if (!run.fresh) {
            for (const std::string& path : {bySet, byKeys}) {
                writeFile(path, testing_at::validCmos(run.board->cpu));
                // Both files need the same stopped clock, or the time registers could differ
                // between two runs that took the same settings.
                stopClock(path);
            }
        }
        Result set = atsetup(withBoard(*run.board, bySet, setArgs(run.settings)));
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, "atsetup: configuration saved to " + bySet + ".\n");
        Result keys = atsetup(withBoard(*run.board, byKeys, {"--keys", run.keys}));
        ASSERT_EQ(keys.status, 0) << keys.err << keys.out;
        auto a = readFile(bySet), b = readFile(byKeys);
        // Both files must exist before they are compared; two missing ones would otherwise count
        // as equal or be dereferenced while empty.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a, *b);
        // The backup holds the image that was replaced. A fresh run had none to replace, so the
        // .bak file must be there exactly when the image existed before.
        EXPECT_EQ(readFile(bySet + ".bak").has_value(), !run.fresh);
    }
}

// --show on missing, damaged and healthy images: nothing in the folder
// changes, and a start that would write defaults is reported with the values
// found. A missing image (a mistyped name) is no image to show.
TEST(NamedSettings, ShowWritesNothing) {
    std::vector<uint8_t> damaged = testing_at::validCmos();
    damaged[0x14] = 0x71;  // display code 3, two diskettes; the checksum no longer matches
    damaged[0x40] = 0x08;  // the page's valid bit clear, BIOS shadow bit set
    struct Case {
        const char* name;
        // No value means that no file is written, so --cmos names an image that does not exist.
        std::optional<std::vector<uint8_t>> image;
        const char* note;  // the start-up defaults the program would write, or none
        // Empty for the missing image, whose case leaves the loop body before this is read;
        // std::stoi would throw on it.
        const char* display;
    };
    const Case cases[] = {
        {"missing", std::nullopt, nullptr, ""},
        {"damaged", damaged, "the standard and the chipset defaults", "3"},
        {"healthy", testing_at::validCmos(), nullptr, "2"},
    };
    for (const Case& c : cases) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? " --json" : ""));
            TempDir dir;
            const std::string cmos = dir.file("cmos.bin");
            if (c.image) writeFile(cmos, *c.image);
            // Taken after the image is written and before the program runs, so that only the
            // program's own doing can make a difference.
            const std::string before = folderState(dir.path());
            std::vector<std::string> args = {"--show"};
            if (json) args.push_back("--json");
            Result r = atsetup(withBoard(k286, cmos, args));
            // Stands before the branches below so that it holds for the missing image too: --show
            // must not create the file it asks about.
            EXPECT_EQ(folderState(dir.path()), before);
            if (!c.image) {
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.err,
                          "atsetup: " + cmos + " does not exist; a run without --show makes it\n");
                EXPECT_EQ(r.out, "");
                continue;
            }
            ASSERT_EQ(r.status, 0) << r.err;
            if (json) {
                const auto shown = nlohmann::json::parse(r.out);
                // The JSON form gives a plain yes or no, so having a note in the case table is
                // enough to tell which is expected.
                EXPECT_EQ(shown["defaults_at_start"]["would_write"], c.note != nullptr) << r.out;
                EXPECT_EQ(shown["items"]["display"]["letter"], "E") << r.out;
                EXPECT_EQ(shown["items"]["display"]["value"], std::stoi(c.display)) << r.out;
                continue;
            }
            // Without a note this is just the fixed beginning of the sentence, so the check below
            // then fails on any mention of defaults; with one, the exact defaults have to be
            // named.
            const std::string note =
                std::string("# at start the program would write ") + (c.note ? c.note : "");
            EXPECT_EQ(r.out.find(note) != std::string::npos, c.note != nullptr) << r.out;
            EXPECT_EQ(parseShow(r.out)["display"].value, c.display) << r.out;
        }
    }
}

TEST(NamedSettings, ShowOfADamagedImageShowsWhatItHolds) {
    // The checksum is left alone on purpose here, unlike in the tests that call
    // fixStandardChecksum() after changing bytes.
    std::vector<uint8_t> image = testing_at::validCmos();
    image[0x17] = 0x00;  // 4096 KB extended memory; the standard checksum no longer matches
    // Register 18h is the high byte of the size: 10h and 00h make 1000h, which is 4096.
    image[0x18] = 0x10;
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, image);
    Result r = atsetup(withBoard(k286, cmos, {"--show"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The chipset page was not touched, so the note names the standard defaults alone and the page
    // is reported as valid further down.
    EXPECT_NE(r.out.find("# at start the program would write the standard defaults; nothing was "
                         "written: shown is what the image holds\n"),
              std::string::npos)
        << r.out;
    auto shown = parseShow(r.out);
    // The value comes from the image and not from the defaults the program would put in its place.
    EXPECT_EQ(shown["extended_memory_kb"].value, "4096");
    EXPECT_EQ(shown["extended_memory_kb"].line, "<D>  EXTENSION MEMORY IS 1000H (4096) KB");
    EXPECT_NE(r.out.find("# diagnostic status (0Eh): 40h checksum_mismatch\n"), std::string::npos);
    EXPECT_NE(r.out.find("# standard checksum (2Eh/2Fh): invalid\n"), std::string::npos);
    EXPECT_NE(r.out.find("# chipset page (40h-7Fh): valid\n"), std::string::npos);
}

// The JSON object read by a JSON parser: keys, numbers as numbers, lines.
TEST(NamedSettings, ShowJsonParses) {
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, testing_at::validCmos());
    Result r = atsetup(withBoard(k286, cmos, {"--show", "--json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = dir.file("show.json"), script = dir.file("check.py");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(json) << r.out;
    // Comparing the first three keys works because Python keeps an object's keys in file order.
    // The script checks the date but not the value of the time, since the clock is not stopped in
    // this test.
    std::ofstream(script) << R"(import json, sys
d = json.load(open(sys.argv[1]))
items = d["items"]
assert d["variant"] == "extended-286", d["variant"]
assert list(items)[:3] == ["date", "time", "base_memory_kb"]
assert items["date"] == {"letter": "A", "value": "06-15-1990",
                         "line": "<A>  CURRENT DATE IS 06-15-1990"}, items["date"]
assert items["extended_memory_kb"]["value"] == 3072
assert items["ems_io_base"]["value"] == 0
assert items["ems_memory_base"]["line"] == "EMS MEMORY BASE ADDRESS = <C8000H,CC000H>,<D0000H,D4000H>"
assert items["wait_state"]["value"] == 1
assert d["diagnostic_status"]["value"] == 0 and d["diagnostic_status"]["time_invalid"] is False
assert d["standard_checksum_valid"] is True and d["chipset_page_valid"] is True
assert d["defaults_at_start"] == {"would_write": False, "standard": False, "chipset": False}
)";
    // A failed assert gives python3 an exit status other than 0. The same happens if python3 is
    // not installed, so the test needs it on the path.
    EXPECT_EQ(std::system(("python3 " + script + " " + json).c_str()), 0) << r.out;
}

TEST(NamedSettings, DryRunListsTheRegistersThatWouldChange) {
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, testing_at::validCmos());
    const std::string before = folderState(dir.path());
    Result r = atsetup(withBoard(k286, cmos, {"--set", "display=3", "--dry-run"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Display code 3 in bits 5-4 of 14h, and the standard checksum's low byte.
    const std::vector<uint8_t> image = testing_at::validCmos();
    char expected[160];
    // Display code 2 becomes 3, which adds 10h to register 14h and therefore to the checksum: a
    // low byte of 35h would become 45h. The list has no line for the high byte 2Eh, which holds as
    // long as the addition does not carry out of the low byte.
    std::snprintf(expected, sizeof expected,
                  "atsetup: not saved to %s (--dry-run); the registers that would change:\n"
                  "  14h: 61h -> 71h\n  2Fh: %02Xh -> %02Xh\n",
                  cmos.c_str(), image[0x2F], (image[0x2F] + 0x10) & 0xFF);
    // Compared as a whole: a further register in the list, even a clock one, fails the test.
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(folderState(dir.path()), before);
}

// Every name is documented where users look: --help and the man page.
TEST(NamedSettings, NamesAreDocumented) {
    // If the page cannot be opened, the text stays empty and each name is reported as missing from
    // it.
    std::ifstream page(std::string(ATSETUP_SOURCE_DIR) + "/doc/atsetup.1");
    std::stringstream man;
    man << page.rdbuf();
    const std::string help = host::helpText();
    // The names come from the program's own list, so a setting added there fails this test until
    // both texts mention it.
    for (const std::string& name : host::settingNames()) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
        EXPECT_NE(man.str().find(name), std::string::npos) << name;
    }
    for (const char* option : {"--show", "--json", "--set NAME=VALUE"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// The binary itself takes the options to the named settings.
TEST(NamedSettings, TheBinarySetsAndShows) {
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    writeFile(cmos, testing_at::validCmos());
    // Runs the built program as a process of its own, where most other tests call it inside this
    // one.
    auto set = host_test::runAtsetup({"--cmos", cmos, "--set", "display=3"});
    EXPECT_EQ(set.status, 0) << set.err;
    auto show = host_test::runAtsetup({"--cmos", cmos, "--show"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(parseShow(show.out)["display"].line,
              "<E>  PRIMARY DISPLAY IS ATTACHED TO MONOCHROME ADAPTER.");
    // No board options are given, yet bios_shadow is known: the menu has the chipset items by
    // default. That is why the refusal is a memory rule with status 1 and not an unknown item with
    // status 2.
    auto refused = host_test::runAtsetup({"--cmos", cmos, "--set", "bios_shadow=1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("BIOS SHADOW RAM, you have only one choice"), std::string::npos);
}

// --set date= and time= take what the editors take, typed into them: every
// form a user's keys give (compared with the image the same keys leave), and
// nothing the editor refuses or passes over. YYYY-MM-DD and HH:MM are typed
// as the editor's MM-DD-YYYY and HH:MM:00, so the editor's rules hold for them.
TEST(NamedSettings, ClockSettingsTakeEveryFormTheirEditorsTake) {
    struct Form {
        const char* setting;
        bool taken;
        // For date=1992-03-15 this is 03-15-1992, the same day in the editor's order. A null
        // pointer means that the text after the equals sign is typed as it stands.
        const char* keys = nullptr;  // typed into the editor, if not the value
    };
    // A form marked as taken is not checked against a date written here but against what the
    // editor makes of the same keys, so even 1-5-19999 just has to come out the same both ways.
    const Form forms[] = {
        {"date=12/25/1999", true},  {"date=1-5-1999", true},   {"date=1/5/99", true},
        {"date=12-31-99", true},    {"date=2/29/2000", true},  {"date=1-2-2099", true},
        {"date=06/15-1990", true},  {"date=1-5-19999", true},  {"date=-1-5-1999", false},
        {"date=1--5-1999", false},  {"date=12251999", false},  {"date=01-05-199999", false},
        {"date=13/1/1999", false},  {"date=2-29-1999", false}, {"date=1-5", false},
        {"date=7/4/1776", false},   {"time=1:2:3", true},      {"time=23:59:59", true},
        {"time=9:05:0", true},      {"time=24:0:0", false},
        {"time=:1:2:3", false},     {"time=1:2:60", false},    {"time=123:4:5", false},
        {"time=01:02:03:4", false},
        // The forms of other tools, typed in the editor's.
        {"date=1992-03-15", true, "03-15-1992"}, {"date=2000-2-29", true, "2-29-2000"},
        {"date=2099-12-31", true, "12-31-2099"}, {"date=1999-02-29", false},
        {"date=1899-12-31", false},              {"date=1992-13-01", false},
        {"date=1992-003-15", false},             {"date=1992/03/15", false},
        {"date=19920-3-15", false},              {"time=12:30", true, "12:30:00"},
        {"time=9:5", true, "9:5:00"},            {"time=24:00", false},
        {"time=12:60", false},                   {"time=123:4", false},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.setting);
        TempDir dir;
        const std::string bySet = dir.file("set.bin"), byKeys = dir.file("keys.bin");
        for (const std::string& path : {bySet, byKeys}) {
            writeFile(path, testing_at::validCmos());
            stopClock(path);
        }
        // Covers both image files, although a refused form only runs on the first.
        const std::string before = folderState(dir.path());
        Result set = atsetup(withBoard(k286, bySet, {"--set", form.setting}));
        if (!form.taken) {
            // Status 1 and not 2: these values look enough like a date or a time to reach the
            // editor, which then refuses them. date=1.2.89 in the refusal table does not get that
            // far.
            EXPECT_EQ(set.status, 1) << set.err;
            EXPECT_NE(set.err.find(std::string("--set ") + form.setting + ": refused"),
                      std::string::npos)
                << set.err;
            EXPECT_EQ(folderState(dir.path()), before);
            continue;
        }
        ASSERT_EQ(set.status, 0) << set.err;
        const std::string setting = form.setting;
        // The two settings here differ in their first letter, and A and B are the menu letters of
        // the date and the time.
        const std::string letter = setting[0] == 'd' ? "A" : "B";
        // time=12:30 gives the keys B12:30:00{Enter}{Enter}{Enter}: the letter opens the editor,
        // the first {Enter} ends the entry and the other two leave the menu and save.
        Result keys = atsetup(withBoard(
            k286, byKeys,
            {"--keys", letter + (form.keys ? form.keys : setting.substr(setting.find('=') + 1)) +
                           "{Enter}{Enter}{Enter}"}));
        ASSERT_EQ(keys.status, 0) << keys.err << keys.out;
        EXPECT_EQ(readFile(bySet), readFile(byKeys));
    }
}

// Images whose items show what no entry gives, or what an editor would not
// take again: a saved --show fed back to --set passes as a whole, each
// setting already at its value being no change, and --show then shows the same.
TEST(NamedSettings, ASavedShowIsTakenBackAsAWhole) {
    struct Image {
        const char* name;
        const Board* board;
        // Pairs of register number and value. They are put in before the checksums are made again,
        // so a case lists nothing but the registers it is about.
        std::vector<std::pair<uint8_t, uint8_t>> bytes;  // on a valid image, checksums made again
        // Left out of the comparison at the end, because the commit itself replaces their values.
        std::vector<std::string> changedByCommit;        // items a commit writes anew
    };
    // In the case of illegal sizes, 16h and 15h make 0180h, a base memory of 384 KB, which the
    // editor refuses. 12h holds F0h, which sends drive C to the type in 19h, and 0Fh there is 15,
    // refused as well. They pass when fed back only because each is already the item's value.
    const Image images[] = {
        {"shadow RAM counts as in use (40h 81h)", &k286, {{0x40, 0x81}}, {}},
        {"EMS off, its sub-settings set", &k286, {{0x51, 0x6B}, {0x53, 0xE0}}, {}},
        {"an EMS page frame no entry gives", &k286, {{0x51, 0xC0}}, {}},
        {"illegal sizes and types",
         &k286,
         {{0x15, 0x80}, {0x16, 0x01}, {0x10, 0x74}, {0x12, 0xF0}, {0x19, 0x0F}},
         {"base_memory_kb"}},  // the commit writes 640 KB for a size the list does not have
        {"a bank type no entry gives", &k386, {{0x50, 0xC0}}, {}},
        {"the 80286 banks' undefined configuration", &k286, {{0x4E, 0x00}}, {}},
    };
    for (const Image& image : images) {
        SCOPED_TRACE(image.name);
        std::vector<uint8_t> bytes = testing_at::validCmos(image.board->cpu);
        for (const auto& [index, value] : image.bytes) bytes[index] = value;
        // Both checksums have to be made after the bytes are changed. With a wrong one the program
        // would treat the area as invalid at the start and bring in defaults, and the odd values
        // under test would be gone.
        testing_at::fixStandardChecksum(bytes);
        testing_at::fixChipsetChecksum(bytes, image.board->cpu);
        TempDir dir;
        const std::string cmos = dir.file("cmos.bin");
        writeFile(cmos, bytes);
        stopClock(cmos);
        Result shown = atsetup(withBoard(*image.board, cmos, {"--show"}));
        ASSERT_EQ(shown.status, 0) << shown.err;
        // Confirms that the repaired checksums were accepted, so what is shown is the image's own
        // content.
        EXPECT_EQ(shown.out.find("would write"), std::string::npos) << shown.out;
        std::vector<std::string> args;
        std::istringstream in(shown.out);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            args.push_back("--set");
            // Cuts the line at its first comment, leaving "name=value" just as --set takes it; for
            // a disk type this drops the geometry too.
            args.push_back(line.substr(0, line.find("  # ")));
        }
        // All items go into one run in menu order, so a single refused setting would make the
        // whole run fail.
        Result set = atsetup(withBoard(*image.board, cmos, args));
        ASSERT_EQ(set.status, 0) << set.err << shown.out;
        stopClock(cmos);
        Result again = atsetup(withBoard(*image.board, cmos, {"--show"}));
        ASSERT_EQ(again.status, 0) << again.err;
        auto before = parseShow(shown.out), after = parseShow(again.out);
        // The clock ran on while the run typed the time.
        for (const char* moved : {"time"}) before.erase(moved), after.erase(moved);
        // For the base memory, 384 before and 640 after are both expected, so the item is taken
        // out of both maps.
        for (const std::string& name : image.changedByCommit) before.erase(name), after.erase(name);
        for (const auto& [name, item] : before) {
            // An item missing from the second output is created empty by the index operator, and
            // then fails the comparison.
            EXPECT_EQ(after[name].value, item.value) << name << "\n" << again.out;
            EXPECT_EQ(after[name].line, item.line) << name;
        }
    }
}

// The JSON of image names that are not UTF-8, or hold controls and line
// separators, read by Python's strict parser: pure ASCII, every odd
// character a \u escape, bytes that are no UTF-8 as U+FFFD.
TEST(NamedSettings, ShowJsonOfOddNamesParses) {
    struct Name {
        const char* what;
        // Raw bytes that need not form valid text; a POSIX file name may hold any byte except the
        // slash and the null character.
        std::string name;
        const char* escape;  // what the JSON holds for the odd part
        const char* parsed;  // the odd part as Python reads it (UTF-8)
    };
    // Bytes that are no UTF-8 all come out as U+FFFD, whose own UTF-8 form is EF BF BD. The other
    // names are valid text, so each character keeps its value and is merely written as an escape.
    // The first name has 255 bytes, the usual limit for a file name on Linux.
    const Name names[] = {
        {"255 continuation bytes", std::string(255, '\x80'), "\\ufffd", "\xef\xbf\xbd"},
        {"not UTF-8", "a\xff\xfe.bin", "\\ufffd", "\xef\xbf\xbd"},
        {"a C1 control", "a\xc2\x85.bin", "\\u0085", "\xc2\x85"},
        {"the line separator", "a\xe2\x80\xa8.bin", "\\u2028", "\xe2\x80\xa8"},
        {"the paragraph separator", "a\xe2\x80\xa9.bin", "\\u2029", "\xe2\x80\xa9"},
        {"DEL and C0", "a\x7f\x01\x1b.bin", "\\u007f\\u0001\\u001b", "\x7f\x01\x1b"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.what);
        TempDir dir;
        const std::string cmos = dir.file(n.name);
        writeFile(cmos, testing_at::validCmos());
        Result r = atsetup(withBoard(k286, cmos, {"--show", "--json"}));
        ASSERT_EQ(r.status, 0) << r.err;
        // A byte of 80h or more fails whether char is signed or not: it is either below 20h as a
        // negative number or not below 7Fh.
        for (char c : r.out)
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
        EXPECT_NE(r.out.find(n.escape), std::string::npos) << r.out.substr(0, 200);
        const std::string json = dir.file("show.json"), script = dir.file("check.py");
        std::ofstream(json) << r.out;
        // Python reads the file as bytes and decodes them strictly, so a stray byte stops the
        // script in place of being replaced.
        std::ofstream(script) << "import json, sys\n"
                                 "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
                                 "part = bytes.fromhex(sys.argv[2]).decode('utf-8')\n"
                                 "assert part in d['image'], ascii(d['image'])\n"
                                 "assert d['items']['display']['value'] == 2\n";
        // The odd part travels as hexadecimal digits, U+0085 as c285, so neither the shell nor the
        // locale can change it on the way to the script.
        std::string hex;
        // Going through unsigned char keeps each number within 0 to 255; a negative char would
        // print as eight digits, of which the buffer keeps two wrong ones.
        for (unsigned char c : std::string(n.parsed)) {
            // Two digits and the terminating null character.
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        EXPECT_EQ(std::system(("python3 " + script + " " + json + " " + hex).c_str()), 0);
    }
}

// Standard output on a pipe closed early or on a full device: exit 2 and one
// line on standard error that says what became of the configuration.
TEST(NamedSettings, OutputThatCannotBeWrittenIsOneLineThatSaysWhatWasSaved) {
    TempDir dir;
    const std::string cmos = dir.file("cmos.bin");
    // An image whose date differs, for --diff to have a line to print.
    const std::string other = dir.file("other.bin");
    std::vector<uint8_t> otherBytes = testing_at::validCmos();
    // Flips the lowest bit of the day, so the 15th becomes the 14th: the images differ in one
    // register and the date is still a real one.
    otherBytes[kCmosDayOfMonth] ^= 0x01;
    writeFile(other, otherBytes);
    struct Case {
        std::vector<std::string> args;
        const char* says;
        // True for the plain --set run alone. It saves before it prints, so the configuration is
        // kept even though the run ends with status 2.
        bool saves;
    };
    const Case cases[] = {
        {{"--cmos", cmos, "--show"}, "nothing was saved (--show writes nothing)", false},
        {{"--cmos", cmos, "--show", "--json"}, "nothing was saved (--show writes nothing)", false},
        {{"--cmos", cmos, "--set", "display=3"}, "the configuration was saved to ", true},
        {{"--cmos", cmos, "--set", "display=3", "--dry-run"},
         "nothing was saved (--dry-run)",
         false},
        {{"--help"}, "nothing was saved", false},
        {{"--version"}, "nothing was saved", false},
        {{"--list-settings"}, "nothing was saved", false},
        {{"--diff", "--diff-clock", cmos, other}, "nothing was saved (--diff writes nothing)", false},
    };
    for (const Case& c : cases) {
        for (const char* output : {"closed pipe", "/dev/full"}) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + " " + output);
            // Written anew for each run, because the --set case does save; a later run would
            // otherwise start with display 3 already in the image.
            writeFile(cmos, testing_at::validCmos());
            const bool pipe = output[0] != '/';
            // The lambda runs in the child process: it replaces standard output there and then
            // turns the child into the program, while this process collects standard error and the
            // status.
            host_test::ProcessResult r = host_test::runChild([&] {
                int fds[2];
                if (pipe) {
                    // _exit() leaves without running the exit handlers or flushing the buffers the
                    // child inherited from this process. 126 cannot be mistaken for the expected
                    // status 2.
                    if (::pipe(fds) != 0) ::_exit(126);
                    ::close(fds[0]);
                } else {
                    // /dev/full can be opened for writing, but writes to it fail with "No space
                    // left on device".
                    fds[1] = ::open(output, O_WRONLY);
                }
                ::dup2(fds[1], STDOUT_FILENO);
                // execv() wants pointers to writable characters, so the arguments are copied. The
                // copies must stay alive until the call, since argv only points into them.
                std::vector<std::string> copies = c.args;
                std::string binary = ATSETUP_BINARY;
                std::vector<char*> argv{binary.data()};
                for (std::string& a : copies) argv.push_back(a.data());
                // execv() finds the end of the arguments by this null pointer.
                argv.push_back(nullptr);
                ::execv(binary.c_str(), argv.data());
            });
            // An ordinary exit is expected on the closed pipe as well, so the program must not be
            // ended by the SIGPIPE signal that such a write raises by default.
            EXPECT_EQ(r.status, 2) << r.err;
            const std::string reason = pipe ? "Broken pipe" : "No space left on device";
            EXPECT_EQ(r.err.rfind(
                          "atsetup: cannot write to standard output: " + reason + "; " + c.says, 0),
                      0u)
                << r.err;
            // One line feed means one line: no second message may follow, for instance from a
            // later flush.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            const auto saved = readFile(cmos);
            ASSERT_TRUE(saved.has_value());
            // The valid image holds 61h in this register and display=3 makes it 71h, so the
            // comparison checks both that the saving run saved and that the others did not.
            EXPECT_EQ((*saved)[0x14] == 0x71, c.saves);  // display code 3
        }
    }
}


// The table's values and meanings are the program's: each value (each end
// of a range) set through --set is shown back by --show with the table's
// words on the item's line, on both boards with the chipset.
TEST(NamedSettings, TheTableSaysWhatTheProgramShows) {
    // What a chipset item of the 80286 board needs first (the memory rules).
    auto prerequisite = [](const portable::NamedSetting& setting, MenuKind menu) -> std::string {
        // The 80386 board accepts its chipset items without any setting before them.
        if (menu != MenuKind::Extended286Menu) return "";
        // A sub-setting belongs to the EMS item but has an editor of its own. It needs EMS
        // switched on, and EMS in turn needs the larger memory, so both come first. The blank at
        // the end separates them from the setting under test.
        if (setting.item == WaitPoint::EmsEditor && setting.editor != WaitPoint::EmsEditor)
            return "bank01=4 ems=1 ";
        if (setting.item == WaitPoint::EmsEditor || setting.item == WaitPoint::BiosShadowEditor ||
            setting.item == WaitPoint::VideoShadowEditor)
            return "bank01=4 ";
        return "";
    };
    for (const auto& [board, menu] :
         {std::pair{&k286, MenuKind::Extended286Menu}, {&k386, MenuKind::Extended386Menu}}) {
        for (const portable::NamedSetting* setting : portable::settingsOfMenu(menu)) {
            for (const portable::SettingValue& value : portable::valuesOn(*setting, menu)) {
                // A range is tried at its two ends. Where both ends are the same number, the run
                // is simply done twice.
                for (long number : {value.low, value.high}) {
                    const std::string assignment =
                        std::string(setting->name) + "=" + std::to_string(number);
                    SCOPED_TRACE(std::string(board->name) + ": " + assignment);
                    TempDir dir;
                    const std::string cmos = dir.file("cmos.bin");
                    writeFile(cmos, testing_at::validCmos(board->cpu));
                    // Each value starts from a new folder and a valid image, so no run depends on
                    // what an earlier value left behind.
                    Result set = atsetup(
                        withBoard(*board, cmos, setArgs(prerequisite(*setting, menu) + assignment)));
                    ASSERT_EQ(set.status, 0) << set.err;
                    Result show = atsetup(withBoard(*board, cmos, {"--show"}));
                    const ShownItem shown = parseShow(show.out)[setting->name];
                    EXPECT_EQ(shown.value, std::to_string(number));
                    // Narrowed to the number that was set, so that meaningOf() words this one
                    // value and not the range it comes from.
                    portable::SettingValue one = value;
                    one.low = one.high = number;
                    const std::string meaning = portable::meaningOf(one);
                    EXPECT_NE(shown.line.find(meaning), std::string::npos) << shown.line;
                }
            }
        }
    }
}

// The README's table and the man page's SETTINGS are the table's, in full.
TEST(NamedSettings, TheDocumentedSettingsAreTheTables) {
    // Each document is paired with the text the settings table generates for it.
    for (const auto& [file, text] : {std::pair{"/README.md", portable::readmeSettingsTable()},
                                     std::pair{"/doc/atsetup.1", portable::manSettingsEntries()}}) {
        std::ifstream in(std::string(ATSETUP_SOURCE_DIR) + file);
        std::stringstream content;
        content << in.rdbuf();
        // The generated text must stand in the document in one piece, so a changed blank or line
        // break fails too. The message prints the text to paste in.
        EXPECT_NE(content.str().find(text), std::string::npos)
            << file << " should hold, as made from the names table:\n"
            << text;
    }
}

// --list-settings: the settings of the board's own menu, a line per value or
// range, for shell completion.
TEST(NamedSettings, ListSettingsFollowsTheBoard) {
    struct Case {
        std::vector<std::string> board;
        // Matched from the start of a line. One that ends in a line feed must be the whole line,
        // which shows that no geometry follows, and one with a line feed inside asks for two
        // neighbouring lines, such as 0 directly followed by 512.
        std::vector<std::string> lines;  // some of its lines
        // Names that must not appear, since --list-settings follows the menu of the board given by
        // the options.
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {{},
         {"display\t3\tMONOCHROME ADAPTER", "bank01\t4\t001 MB / 001 MB", "wait_state\t0\t",
          "fixed_disk_c\t0\tNOT INSTALLED\n", "date\tMM-DD-YYYY\t",
          "fixed_disk_c\t16\tTYPE 16\t612 cyl, 4 heads, precomp all, landing 663, 20.3 MB\n",
          "fixed_disk_d\t46\tTYPE 46\t925 cyl, 9 heads, precomp none, landing 925, 69.1 MB\n",
          "extended_memory_kb\t0\tDOES NOT EXIST\nextended_memory_kb\t512\t0200H (512) KB\n",
          "extended_memory_kb\t15360\t3C00H (15360) KB\nextended_memory_kb\t1-65535\t"},
         {}},
        {{"--cpu", "386"},
         {"bank01\t2\t1 MGB", "bios_shadow\t1\tENABLED",
          "fixed_disk_c\t24\tTYPE 24\t925 cyl, 7 heads, precomp all, landing 925, 53.7 MB\n",
          "fixed_disk_c\t46\tTYPE 46\n", "fixed_disk_c\t1\tTYPE 1\t306 cyl, 4 heads, precomp 128, "
          "landing 305, 10.2 MB\n"},
         {"ems", "wait_state"}},
        // Without the chipset the program keeps the 80286 pages, whatever the processor.
        {{"--cpu", "386", "--chipset", "none"},
         {"fixed_disk_c\t24\tTYPE 24\t1024 cyl, 7 heads, precomp none, landing 1023, 59.5 MB\n"},
         {"bank01"}},
        {{"--chipset", "floating"}, {"extended_memory_kb\t0\tDOES NOT EXIST"}, {"bank01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.board));
        std::vector<std::string> args = c.board;
        args.push_back("--list-settings");
        host_test::ProcessResult r = host_test::runAtsetup(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // With a line feed in front, the very first line can be found by the same search as the
        // others.
        r.out.insert(0, "\n");
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find("\n" + line), std::string::npos) << line << "\n" << r.out;
        // The tab after the name keeps "ems" from matching a longer name such as ems_io_base.
        for (const std::string& name : c.absent)
            EXPECT_EQ(r.out.find("\n" + name + "\t"), std::string::npos) << name;
    }
}

// A page line of the fixed disk editor, " 18    977        7      NONE            977",
// as --list-settings words its geometry, without the size.
std::optional<std::pair<long, std::string>> pageGeometry(const std::string& row) {
    std::istringstream in(row);
    std::string type, cylinders, heads, precomp, landing, more;
    // Exactly five fields make a geometry line; a sixth one, or fewer than five, marks the row as
    // something else on the screen.
    if (!(in >> type >> cylinders >> heads >> precomp >> landing) || (in >> more)) return {};
    // Drops headings and other rows that happen to have five words but no numbers in the first two
    // places.
    if (!portable::numberOf(type) || !portable::numberOf(cylinders)) return {};
    // The page prints NONE where the list says none.
    std::transform(precomp.begin(), precomp.end(), precomp.begin(), ::tolower);
    // The example row gives 18 and "977 cyl, 7 heads, precomp none, landing 977, ". The comma and
    // blank at the end are wanted: the size follows there in the list, and the caller compares
    // this text as a prefix.
    return std::make_pair(*portable::numberOf(type), cylinders + " cyl, " + heads +
                                                         " heads, precomp " + precomp +
                                                         ", landing " + landing + ", ");
}

// --list-settings gives each fixed disk type the geometry of the page the
// editor shows for it on that board (the pages differ by processor class,
// and a board without the chipset keeps the 80286 pages); a type whose line
// has none (reserved) is listed without.
TEST(NamedSettings, ListedDiskTypesAreThoseOfTheEditorsPages) {
    // Kept out of kBoards because it matters here alone: an 80386 whose disk pages should be those
    // of the 80286.
    const Board k386Alone{"80386 without the chipset", {"--cpu", "386", "--chipset", "none"},
                          at::CpuModel::I80386};
    for (const Board* board : {&kNoChipset, &k286, &k386, &k386Alone}) {
        SCOPED_TRACE(board->name);
        std::vector<std::string> args = board->options;
        args.push_back("--list-settings");
        const host_test::ProcessResult listed = host_test::runAtsetup(args);
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::map<long, std::string> details;  // by type: what follows the meaning
        std::istringstream list(listed.out);
        for (std::string line; std::getline(list, line);) {
            // Drive D's entries are read because the pages further down are opened with I, the
            // letter of drive D.
            if (line.rfind("fixed_disk_d\t", 0) != 0) continue;
            const std::vector<std::string> field = [&] {
                std::vector<std::string> parts;
                std::istringstream in(line);
                for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
                return parts;
            }();
            ASSERT_TRUE(portable::numberOf(field[1])) << line;
            // The fields are name, value, meaning and geometry. A type without the fourth is
            // stored with an empty text, which the last check of this test relies on.
            details[*portable::numberOf(field[1])] = field.size() > 3 ? field[3] : "";
        }
        TempDir dir;
        const std::string cmos = dir.file("cmos.bin");
        writeFile(cmos, testing_at::validCmos(board->cpu));
        std::size_t seen = 0;
        // The editor shows its types on three pages, reached with no, one or two {PgDn}. The keys
        // end inside the editor, so the page is what the run leaves on standard output.
        for (const char* pages : {"{Esc}I", "{Esc}I{PgDn}", "{Esc}I{PgDn}{PgDn}"}) {
            Result page = atsetup(withBoard(*board, cmos, {"--dry-run", "--keys", pages}));
            ASSERT_EQ(page.status, portable::kExitKeysRanOut) << page.err;
            std::istringstream rows(page.out);
            for (std::string row; std::getline(rows, row);) {
                const auto shown = pageGeometry(row);
                // Type 15 cannot be chosen, and the list leaves it out (0-14 and 16-46), so its
                // row on the page has nothing to be compared with.
                if (!shown || shown->first == 15) continue;
                ++seen;
                EXPECT_EQ(details[shown->first].rfind(shown->second, 0), 0u)
                    << "type " << shown->first << ": " << details[shown->first] << "\n" << row;
                // What has been matched is taken out, so only types without a page geometry are
                // left for the checks below. A type shown a second time would then find an empty
                // text and fail.
                details.erase(shown->first);
            }
        }
        // Types 1 to 46 without 15 are 45, and one of them may be reserved, which leaves 44.
        // Without this check, pages that could not be read would let the test pass with nothing
        // compared.
        EXPECT_GE(seen, 44u);
        // What is left: not installed, and a reserved type, without a geometry.
        for (const auto& [type, detail] : details) EXPECT_EQ(detail, "") << "type " << type;
        EXPECT_LE(details.size(), 2u);
    }
}

// --show names a fixed disk type with its geometry as a comment before the
// item's line, and --json as an object; a drive not installed, an illegal
// type and a reserved one have none.
TEST(NamedSettings, ShowGivesTheGeometryOfTheFixedDiskTypes) {
    struct Case {
        const Board* board;
        std::vector<std::pair<uint8_t, uint8_t>> bytes;  // on a valid image
        std::vector<std::string> lines;
        // The text Python would print for the sorted pairs of the geometry object, or None when
        // the value is null.
        const char* json;  // Python's view of fixed_disk_c's geometry
    };
    // In register 12h the high half is drive C and the low half drive D, and Fh refers to 19h or
    // 1Ah. F0h with 18 in 19h gives C type 18 and no D. A 5 in 19h is illegal, although type 5
    // exists, because the types below 16 are not given there. Type 46 is reserved on the 80386
    // page, so its line has no geometry.
    const Case cases[] = {
        {&k286,
         {{0x12, 0xF0}, {0x19, 18}},
         {"fixed_disk_c=18  # 977 cyl, 7 heads, precomp none, landing 977, 56.8 MB  # <H>  HARD "
          "DISK DRIVE C IS TYPE 18.",
          "fixed_disk_d=0  # <I>  HARD DISK DRIVE D IS NOT INSTALLED."},
         "[('cylinders', 977), ('heads', 7), ('landing_zone', 977), ('megabytes', 56.8), "
         "('precompensation', None)]"},
        {&k386,
         {{0x12, 0xFF}, {0x19, 24}, {0x1A, 46}},
         {"fixed_disk_c=24  # 925 cyl, 7 heads, precomp all, landing 925, 53.7 MB  # <H>  HARD "
          "DISK DRIVE C IS TYPE 24.",
          "fixed_disk_d=46  # <I>  HARD DISK DRIVE D IS TYPE 46."},
         "[('cylinders', 925), ('heads', 7), ('landing_zone', 925), ('megabytes', 53.7), "
         "('precompensation', 0)]"},
        {&kNoChipset,
         {{0x12, 0xF0}, {0x19, 5}},
         {"fixed_disk_c=5  # <H>  HARD DISK DRIVE C IS TYPE ILLEGAL TYPE."},
         "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        std::vector<uint8_t> bytes = testing_at::validCmos(c.board->cpu);
        for (const auto& [index, value] : c.bytes) bytes[index] = value;
        // The changed registers all belong to the standard area, so the chipset checksum still
        // holds.
        testing_at::fixStandardChecksum(bytes);
        TempDir dir;
        const std::string cmos = dir.file("cmos.bin");
        writeFile(cmos, bytes);
        Result shown = atsetup(withBoard(*c.board, cmos, {"--show"}));
        ASSERT_EQ(shown.status, 0) << shown.err;
        // The line feeds on both sides make this a match of a whole line, the first one of the
        // output included.
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + shown.out).find("\n" + line + "\n"), std::string::npos) << shown.out;
        Result json = atsetup(withBoard(*c.board, cmos, {"--show", "--json"}));
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json items = nlohmann::json::parse(json.out)["items"];
        // The items are a constant object, and reading a missing key from one is not allowed in
        // this library. The key therefore has to be present for a drive without a geometry too,
        // holding null.
        const nlohmann::json& geometry = items["fixed_disk_c"]["geometry"];
        std::string python = "None";
        if (!geometry.is_null()) {
            python = "[";
            // The library keeps an object's keys sorted, which is why the expected text lists them
            // alphabetically, whatever order the program printed them in.
            for (const auto& [key, value] : geometry.items()) {
                // A size above 1 means that a pair already follows the opening bracket, so a comma
                // is due. Null becomes None, the JSON form of "precomp none", while "precomp all"
                // is the number 0.
                python += (python.size() > 1 ? ", ('" : "('") + key + "', " +
                          (value.is_null() ? "None" : value.dump()) + ")";
            }
            python += "]";
        }
        EXPECT_EQ(python, c.json) << json.out;
        // Present on each fixed disk even when it is null, and absent from other items, so a
        // reader can tell a disk without a geometry from an item that has no such thing.
        EXPECT_TRUE(items["fixed_disk_d"].contains("geometry"));
        EXPECT_FALSE(items["display"].contains("geometry"));
    }
}

}  // namespace
