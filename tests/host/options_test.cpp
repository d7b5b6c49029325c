// The command line: what each option sets, what is refused with one line,
// the clock setting and the default image path.
#include "host/options.h"
#include "host/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using host::CommandAction;

// Runs the parser on the words after the program name. The vector is taken by value because the
// function adds to it and hands out writable pointers into its strings. Those strings end with the
// call.
host::CommandLine parse(std::vector<std::string> args) {
    // The program name takes argv[0], so the first real option is argv[1]. It has to go in before
    // the pointers are collected, since inserting moves the strings.
    args.insert(args.begin(), "atsetup");
    std::vector<char*> argv;
    // The loop variable must be a reference: data() of a copy would point to a string that is gone
    // after each pass.
    for (std::string& a : args) argv.push_back(a.data());
    // As in main(), a null pointer follows the last argument. The count passed below comes from
    // args, so it leaves the null out.
    argv.push_back(nullptr);
    return host::parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, NoOptionsIsAnInteractiveRunOnTheDefaultBoard) {
    auto c = parse({});
    ASSERT_EQ(c.action, CommandAction::Run);
    // The parser leaves the path empty when --cmos is absent; it does not fill in the default
    // image path itself.
    EXPECT_TRUE(c.options.cmosPath.empty());
    // This compares addresses, so the options must point to the one default board object, not to
    // an equal copy.
    EXPECT_EQ(c.options.board, &portable::defaultBoard());
    EXPECT_TRUE(c.options.romPath.empty());
    EXPECT_EQ(c.options.videoMode, 3);
    EXPECT_FALSE(c.options.batch);
    EXPECT_FALSE(c.options.clock.has_value());
    EXPECT_FALSE(c.options.dryRun);
}

TEST(CommandLine, EveryOptionReachesTheRun) {
    // A value may be the next word, as in "--cpu 386", or be joined with an equals sign, as in
    // "--chipset=none". Both forms are mixed here on purpose.
    auto c = parse({"--cmos", "board.nvr", "--cpu", "386", "--chipset=none", "--rom", "bios.bin",
                    "--video-mode", "0x13", "--keys", "A{Enter}", "--clock", "1999-12-31T23:59:58",
                    "--dry-run"});
    ASSERT_EQ(c.action, CommandAction::Run) << c.error;
    EXPECT_EQ(c.options.cmosPath, "board.nvr");
    EXPECT_EQ(c.options.board,
              portable::findBoard(at::CpuModel::I80386, at::ChipsetPorts::PulledLow));
    EXPECT_EQ(c.options.romPath, "bios.bin");
    EXPECT_EQ(c.options.videoMode, 0x13);
    // No option here asks for batch by name; giving --keys is what turns it on.
    EXPECT_TRUE(c.options.batch);
    // The key script is stored as text with its line breaks and read back through the reader. Each
    // key is a BIOS key word, scan code in the high byte and ASCII in the low one: "A" is 0x1E41
    // and Enter is 0x1C0D.
    portable::KeyScriptReader keys(c.options.keys.text, c.options.keys.lineBreaks);
    EXPECT_EQ(keys.next()->key, 0x1E41);
    EXPECT_EQ(keys.next()->key, 0x1C0D);
    EXPECT_FALSE(keys.next().has_value());
    // Running out of keys is not enough; this also checks that the reader recorded no error on the
    // way.
    EXPECT_FALSE(keys.mistake().has_value());
    // This must be an ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(c.options.clock.has_value());
    EXPECT_EQ(c.options.clock->year, 1999);
    EXPECT_EQ(c.options.clock->second, 58);
    EXPECT_TRUE(c.options.dryRun);
}

TEST(CommandLine, TheChipsetChoiceNamesTheBoard) {
    struct Case {
        const char* text;
        at::ChipsetPorts ports;
    };
    const Case cases[] = {{"extended", at::ChipsetPorts::Registers},
                          {"none", at::ChipsetPorts::PulledLow},
                          {"floating", at::ChipsetPorts::Floating}};
    for (const Case& c : cases) {
        for (const char* cpu : {"286", "386"}) {
            // The last of each wins, whichever comes first.
            auto r =
                parse({"--chipset", "floating", "--cpu", "386", "--chipset", c.text, "--cpu", cpu});
            ASSERT_EQ(r.action, CommandAction::Run) << c.text << ": " << r.error;
            const portable::Board& board = *r.options.board;
            EXPECT_EQ(board.chipsetPorts, c.ports) << c.text;
            EXPECT_EQ(board.cpu,
                      std::string(cpu) == "286" ? at::CpuModel::I80286 : at::CpuModel::I80386);
            EXPECT_EQ(portable::boardName(board), std::string(cpu) + "-" + c.text);
        }
    }
    EXPECT_EQ(parse({}).options.board->chipsetPorts, at::ChipsetPorts::Registers);
}

TEST(CommandLine, EmptyKeysAreABatchRunWithoutKeys) {
    // An empty value still counts as a value: batch follows from the option being present, not
    // from its text.
    auto c = parse({"--keys", ""});
    ASSERT_EQ(c.action, CommandAction::Run) << c.error;
    EXPECT_TRUE(c.options.batch);
    EXPECT_TRUE(c.options.keys.text.empty());
}

TEST(CommandLine, VideoModesAreNumbersInDecimalOrHex) {
    struct Case {
        const char* text;
        int mode;  // -1: refused
    };
    // The accepted modes here lie in 0 to 7 and 13 to 19, with 8, 12 and 20 as the refused
    // neighbours. Leading zeros do not mean octal: "0013" is 13, not 11, and "00020" is 20 and so
    // refused, where octal would give 16. "256" must not wrap to 0 in a byte, and "0x" and "h"
    // have no digits at all.
    const Case cases[] = {{"3", 3},      {"7", 7},     {"0", 0},    {"19", 19}, {"0x13", 0x13},
                          {"13h", 0x13}, {"0X0d", 13}, {"0x0", 0},  {"8", -1},  {"12", -1},
                          {"20", -1},    {"0x14", -1}, {"256", -1}, {"-1", -1}, {"", -1},
                          {"3x", -1},    {"0x", -1},   {"h", -1},   {"00003", 3},
                          {"0013", 13},  {"0x00013", 0x13}, {"000013h", 0x13}, {"00020", -1},
                          {"0x00014", -1}, {"0000", 0}};
    for (const Case& c : cases) {
        auto r = parse({"--video-mode", c.text});
        if (c.mode < 0) {
            EXPECT_EQ(r.action, CommandAction::UsageError) << c.text;
        } else {
            ASSERT_EQ(r.action, CommandAction::Run) << c.text << ": " << r.error;
            EXPECT_EQ(r.options.videoMode, c.mode) << c.text;
        }
    }
}

TEST(CommandLine, MistakesAreRefusedWithOneLineThatNamesThem) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // The second member is text the message must contain, often the bad word itself. Where options
    // conflict or one lacks its partner, it is an option involved: --clock without --keys must
    // mention --keys. "14h" is 20, just past the last mode, and its message must show the accepted
    // spellings. 1999 is not a leap year, so its 29 February is refused.
    const Case cases[] = {
        {{"--cpu", "486"}, "486"},
        {{"--cpu"}, "--cpu"},
        {{"--chipset", "basic"}, "basic"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"-x"}, "-x"},
        {{"board.nvr"}, "board.nvr"},
        {{"--clock", "1999-12-31T23:59:58"}, "--keys"},
        {{"--keys", "x", "--clock", "1999-02-29T00:00:00"}, "1999-02-29"},
        {{"--keys", "{Frob}"}, "Frob"},
        {{"--keys", "{Enter"}, "--keys"},
        {{"--keys", "x", "--keys-file", "script.keys"}, "--keys and --keys-file exclude"},
        {{"--keys-file", ""}, "--keys-file needs a file name"},
        {{"--cmos", ""}, "--cmos"},
        {{"--rom", ""}, "--rom"},
        {{"--video-mode", "nine"}, "nine"},
        {{"--video-mode", "14h"}, "(as 19, 0x13 or 13h)"},
        {{"--diff", "a.nvr"}, "two images"},
        {{"--diff", "a.nvr", "b.nvr", "c.nvr"}, "two images"},
        {{"--diff", "a.nvr", "b.nvr", "--cmos", "c.nvr"}, "--cmos"},
        {{"--diff", "a.nvr", "b.nvr", "--show"}, "--show"},
        {{"--diff", "a.nvr", "b.nvr", "--set", "display=1"}, "--set"},
        {{"--diff-clock"}, "--diff-clock goes with --diff"},
        {{"a.nvr", "b.nvr", "--json"}, "a.nvr"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.args);
        EXPECT_EQ(r.action, CommandAction::UsageError) << c.args[0];
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
        // Whatever the mistake, the message must also point to --help.
        EXPECT_NE(r.error.find("--help"), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

// The two images of --diff may stand anywhere among the options; after "--"
// a word is an image even when it starts with a dash.
TEST(CommandLine, DiffTakesTwoImagesAmongItsOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* old;
        const char* now;
        bool json;
        bool clock;
    };
    // The first image is the old one and the second the new one, wherever --diff stands. In the
    // third case old.nvr comes before --diff, and 386 belongs to --cpu, so it is not taken for an
    // image. In the last, "--" keeps "-old.nvr" and "--new.nvr" from being read as options.
    const Case cases[] = {
        {{"--diff", "a.nvr.bak", "a.nvr"}, "a.nvr.bak", "a.nvr", false, false},
        {{"--diff", "a.bak", "a.nvr", "--json"}, "a.bak", "a.nvr", true, false},
        {{"old.nvr", "--cpu", "386", "--diff", "new.nvr", "--diff-clock"}, "old.nvr", "new.nvr",
         false, true},
        {{"--diff", "--json", "--", "-old.nvr", "--new.nvr"}, "-old.nvr", "--new.nvr", true, false},
    };
    for (const Case& c : cases) {
        auto r = parse(c.args);
        // A comparison has no action of its own: it is an ordinary run with the diff flag set.
        ASSERT_EQ(r.action, CommandAction::Run) << c.args.back() << ": " << r.error;
        EXPECT_TRUE(r.options.diff);
        EXPECT_EQ(r.options.diffOld, c.old);
        EXPECT_EQ(r.options.diffNew, c.now);
        EXPECT_EQ(r.options.json, c.json);
        EXPECT_EQ(r.options.diffClock, c.clock);
    }
    // The board options still take effect in a comparison.
    EXPECT_EQ(parse({"old.nvr", "--cpu", "386", "--diff", "new.nvr"}).options.board->cpu,
              at::CpuModel::I80386);
}

TEST(CommandLine, HelpAndVersionWinOverTheRest) {
    EXPECT_EQ(parse({"--help"}).action, CommandAction::Help);
    EXPECT_EQ(parse({"-h"}).action, CommandAction::Help);
    EXPECT_EQ(parse({"--cpu", "386", "--help"}).action, CommandAction::Help);
    EXPECT_EQ(parse({"--version"}).action, CommandAction::Version);
    EXPECT_EQ(host::versionText(), std::string("atsetup ") + host::kVersion + "\n");
}

// Splits the text at newlines and drops them. "a\n\nb\n" gives "a", "" and "b": blank lines are
// kept, but the final newline adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// --help covers the options, exit statuses and emulator files, and points to
// the manual page for the rest.
TEST(CommandLine, HelpCoversOptionsExitStatusesAndEmulatorFiles) {
    const std::string help = host::helpText();
    for (const char* needed : {"--cmos FILE",
                               "--cpu 286|386",
                               "--chipset extended|none|floating",
                               "--rom FILE",
                               "--video-mode N",
                               "--keys KEYS",
                               "--keys-file FILE",
                               "--clock YYYY-MM-DDTHH:MM:SS",
                               "--dry-run",
                               "--help",
                               "--version",
                               "{Enter}",
                               "{Wait N}",
                               "Exit status",
                               "128+N",
                               "64, 128 or 256",
                               ".bak",
                               "86Box",
                               "nvr/<machine>.nvr",
                               "PCem",
                               "Bochs",
                               "cmosimage",
                               "--match CONFIG",
                               "while the emulator is",
                               "~/.local/state/atsetup/cmos.bin",
                               "80x24",
                               "man atsetup"}) {
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
    }
    // Status 1 is also a refused --set and a --diff that found differences.
    const std::size_t statuses = help.find("Exit status:");
    ASSERT_NE(statuses, std::string::npos);
    // Cuts out the part from the heading up to the entry for status 2, which leaves statuses 0 and
    // 1. A mention of --set or --diff further down the help therefore does not count.
    const std::string one = help.substr(statuses, help.find(" 2 ", statuses) - statuses);
    EXPECT_NE(one.find("--set"), std::string::npos) << one;
    EXPECT_NE(one.find("--diff"), std::string::npos) << one;
}

// --help in the form of GNU tools: each option on a line of its own, with its
// argument and then, two spaces on, what it does; the options in groups; every
// line within 80 columns; the last an example of --set.
TEST(CommandLine, HelpHasOneOptionALineInGroupsAndEndsWithAnExample) {
    const std::vector<std::string> lines = linesOf(host::helpText());
    const std::vector<std::string> groups = {"The board:", "Running:", "By name:", "Other:"};
    std::vector<std::string> groupsSeen;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
        // Only a line that equals a heading exactly is collected. Comparing the whole list at the
        // end catches a missing, repeated or reordered group.
        if (std::find(groups.begin(), groups.end(), line) != groups.end())
            groupsSeen.push_back(line);
        // rfind with position 0 tests only the start of the line. Lines that do not begin with two
        // spaces and a dash, such as headings and deeper indented continuations, are skipped.
        if (line.rfind("  -", 0) != 0) continue;
        std::string option = line.substr(2);
        // The short form is removed first, because "-h, --help" contains a space and a dash and
        // would look like two options to the check below.
        if (option.rfind("-h, ", 0) == 0) option.erase(0, 4);
        // The first double space ends the option and its argument. A single space, as in "--cpu
        // 286|386", stays inside the option.
        const std::size_t gap = option.find("  ");
        ASSERT_NE(gap, std::string::npos) << "no description: " << line;
        const std::string meaning = option.substr(option.find_first_not_of(' ', gap));
        // Shortening comes after the description is copied, since it cuts that text off.
        option.resize(gap);
        EXPECT_EQ(option.find(" -"), std::string::npos) << "two options on one line: " << line;
        EXPECT_EQ(meaning.find("  -"), std::string::npos) << "two options on one line: " << line;
        EXPECT_NE(meaning.front(), '-') << line;
    }
    EXPECT_EQ(groupsSeen, groups);
    // Two screens at most, however many options come.
    EXPECT_LE(lines.size(), 46u);
    // Calling back() on an empty vector is undefined, so this must stop the test.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  atsetup --cmos board.nvr --set diskette_a=4");
}

TEST(CommandLine, TheClockSettingIsARealDateAndTime) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The leap years follow the Gregorian rule: 2000 divides by 400 and has a 29 February, 1900
    // divides only by 100 and has none. Second 60 is refused, so leap seconds cannot be set. The
    // form is fixed too: two-digit fields, a "T" between date and time, and seconds present.
    const Case cases[] = {
        {"2024-02-29T15:04:05", true},
        {"2000-02-29T00:00:00", true},
        {"1900-02-28T23:59:59", true},
        {"1900-02-29T00:00:00", false},
        {"2023-02-29T00:00:00", false},
        {"2024-04-31T00:00:00", false},
        {"2024-13-01T00:00:00", false},
        {"2024-00-10T00:00:00", false},
        {"2024-01-00T00:00:00", false},
        {"2024-01-01T24:00:00", false},
        {"2024-01-01T00:60:00", false},
        {"2024-01-01T00:00:60", false},
        {"2024-01-01 00:00:00", false},
        {"2024-1-01T00:00:00", false},
        {"2024-01-01T00:00", false},
        {"2024-01-01T00:00:0a", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portable::parseClockSetting(c.text).has_value(), c.valid) << c.text;
    auto t = portable::parseClockSetting("2024-02-29T15:04:05");
    // Months count from 1, so February is 2, unlike tm_mon in the C library.
    EXPECT_EQ(t->month, 2);
    EXPECT_EQ(t->day, 29);
    EXPECT_EQ(t->hour, 15);
    EXPECT_EQ(t->minute, 4);
}

TEST(CommandLine, TheDefaultImageFollowsTheStateDirectory) {
    // A state directory that is set gets only "atsetup/cmos.bin" appended; ".local/state" is added
    // only when the path is built from the home directory.
    EXPECT_EQ(host::defaultCmosPath("/x/state", "/home/u"), "/x/state/atsetup/cmos.bin");
    EXPECT_EQ(host::defaultCmosPath(nullptr, "/home/u"), "/home/u/.local/state/atsetup/cmos.bin");
    // An empty state directory counts as unset and falls back to the home directory.
    EXPECT_EQ(host::defaultCmosPath("", "/home/u"), "/home/u/.local/state/atsetup/cmos.bin");
    // A relative state directory is to be ignored.
    EXPECT_EQ(host::defaultCmosPath("rel/state", "/home/u"),
              "/home/u/.local/state/atsetup/cmos.bin");
    // With neither directory usable the result is an empty string, which stands for no default
    // path.
    EXPECT_EQ(host::defaultCmosPath(nullptr, nullptr), "");
    // So is a relative HOME: the image would land wherever the run was started.
    EXPECT_EQ(host::defaultCmosPath(nullptr, "rel/home"), "");
    EXPECT_EQ(host::defaultCmosPath(nullptr, "."), "");
}

}  // namespace
