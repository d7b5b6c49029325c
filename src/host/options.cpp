#include "host/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "host/key_script_file.h"
#include "host/version.h"
#include "machine/calendar.h"
#include "host/expected.h"
#include "portable/printable.h"

namespace host {

namespace {

enum OptionCode {
    kOptCmos = 256,
    kOptCpu,
    kOptChipset,
    kOptRom,
    kOptVideoMode,
    kOptKeys,
    kOptKeysFile,
    kOptClock,
    kOptDryRun,
    kOptShow,
    kOptJson,
    kOptSet,
    kOptDiff,
    kOptDiffClock,
    kOptHelp,
    kOptVersion,
    kOptListSettings,
    kOptMatch,
    kOptUndo,
};

const option kLongOptions[] = {
    {"cmos", required_argument, nullptr, kOptCmos},
    {"cpu", required_argument, nullptr, kOptCpu},
    {"chipset", required_argument, nullptr, kOptChipset},
    {"rom", required_argument, nullptr, kOptRom},
    {"video-mode", required_argument, nullptr, kOptVideoMode},
    {"keys", required_argument, nullptr, kOptKeys},
    {"keys-file", required_argument, nullptr, kOptKeysFile},
    {"clock", required_argument, nullptr, kOptClock},
    {"dry-run", no_argument, nullptr, kOptDryRun},
    {"show", no_argument, nullptr, kOptShow},
    {"json", no_argument, nullptr, kOptJson},
    {"set", required_argument, nullptr, kOptSet},
    {"diff", no_argument, nullptr, kOptDiff},
    {"diff-clock", no_argument, nullptr, kOptDiffClock},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"list-settings", no_argument, nullptr, kOptListSettings},
    {"match", required_argument, nullptr, kOptMatch},
    {"undo", no_argument, nullptr, kOptUndo},
    {nullptr, 0, nullptr, 0},
};

// Video modes a VGA BIOS sets: 0-7 and 0Dh-13h.
bool knownVideoMode(unsigned mode) {
    return mode <= 0x07 || (mode >= 0x0D && mode <= 0x13);
}

// Decimal, 0x-prefixed hexadecimal, or hexadecimal with a trailing h (13h).
std::optional<unsigned> parseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
        base = 16;
        text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    // Leading zeros change nothing (0003 is 3); the digits after them are few.
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

const char kTryHelp[] = "; try 'atsetup --help'";

// The key file as a mistake in it names it; standard input as compilers name it.
std::string shownKeyFile(const std::string& path) {
    return path == "-" ? "<stdin>" : portable::printable(path);
}

// Where the keys of a batch run come from, if anywhere.
struct KeysGiven {
    bool keys;
    bool keysFile;
};

// Options given together that do not go together, in one line.
Expected<void> checkCombination(const Options& o, KeysGiven given) {
    const bool batch = given.keys || given.keysFile;
    const bool named = o.show || !o.settings.empty() || !o.matchPath.empty();
    if (o.json && !o.show && !o.diff)
        return Unexpected("--json goes with --show or --diff");
    if (o.diffClock && !o.diff) return Unexpected("--diff-clock goes with --diff");
    if (o.listSettings && (named || batch || o.diff))
        return Unexpected("--list-settings takes only the board options");
    if (o.diff && (named || batch || o.dryRun || !o.cmosPath.empty()))
        return Unexpected(
            "--diff compares the two images it names: no --cmos, --show, --set, --keys or "
            "--dry-run");
    if (o.show && !o.settings.empty())
        return Unexpected("--show and --set are separate runs");
    if (!o.matchPath.empty() && (o.show || !o.settings.empty()))
        return Unexpected("--match is a run of its own: no --show or --set");
    if (named && batch)
        return Unexpected(std::string(o.show                 ? "--show"
                                                : !o.matchPath.empty() ? "--match"
                                                                       : "--set") +
                                    " runs without --keys");
    if (given.keys && given.keysFile)
        return Unexpected("--keys and --keys-file exclude each other");
    if (o.clock && !batch)
        return Unexpected("--clock is for batch runs: it needs --keys or --keys-file");
    return {};
}

}  // namespace

std::string defaultCmosPath(const char* xdgStateHome, const char* home) {
    // XDG base directory rules: a relative value is ignored, and so is a relative HOME.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
        return std::string(xdgStateHome) + "/atsetup/cmos.bin";
    }
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/atsetup/cmos.bin";
    return {};
}

int defaultStateFolders(const char* xdgStateHome, const char* home) {
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return 1;
    return home != nullptr && home[0] == '/' ? 3 : 0;
}

namespace {

// What the words of a command line add up to before the keys are read.
struct Parsing {
    CommandLine result;
    bool keysGiven = false;
    std::string keysText;
    std::optional<std::string> keysFile;
    std::vector<std::string> operands;
    std::string cpuName = portable::defaultBoard().cpuName;
    std::string chipsetName = portable::defaultBoard().chipsetName;
};

// One board name of the command line: one the table has.
Expected<void> takeBoardName(const std::string& arg, const char* option,
                             const std::vector<std::string>& names, std::string& into) {
    if (std::find(names.begin(), names.end(), arg) == names.end())
        return Unexpected(std::string(option) + " takes " +
                                    portable::namesInWords(names) + ", not '" +
                                    portable::printable(arg) + "'");
    into = arg;
    return {};
}

// The board of --cpu and --chipset, once both are read.
Expected<void> takeBoard(const std::string& cpuName, const std::string& chipsetName, Options& o) {
    o.board = portable::findBoard(cpuName, chipsetName);
    if (o.board == nullptr)
        return Unexpected("no board has --cpu " + cpuName + " with --chipset " +
                                    chipsetName);
    return {};
}

Expected<void> takeVideoMode(const std::string& arg, Options& o) {
    auto mode = parseNumber(arg);
    if (!mode || !knownVideoMode(*mode))
        return Unexpected(
            "--video-mode takes a video mode 0-7 or 0Dh-13h (as 19, 0x13 or 13h), not '" +
            portable::printable(arg) + "'");
    o.videoMode = static_cast<uint8_t>(*mode);
    return {};
}

Expected<void> takeClock(const std::string& arg, Options& o) {
    o.clock = portable::parseClockSetting(arg);
    if (!o.clock)
        return Unexpected("--clock takes a date and time as YYYY-MM-DDTHH:MM:SS, not '" +
                                    portable::printable(arg) + "'");
    return {};
}

Expected<void> takeSetting(const std::string& arg, Options& o) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0)
        return Unexpected("--set takes NAME=VALUE, not '" + portable::printable(arg) +
                                    "'");
    o.settings.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
    return {};
}

// A file name an option needs: not empty.
Expected<void> takeFileName(const std::string& arg, const char* problem, std::string& into) {
    if (arg.empty()) return Unexpected(std::string(problem));
    into = arg;
    return {};
}

// The options that take an argument.
Expected<void> takeArgument(int code, const std::string& arg, Parsing& p) {
    Options& o = p.result.options;
    switch (code) {
        case kOptCmos: return takeFileName(arg, "--cmos needs a file name", o.cmosPath);
        case kOptCpu:
            return takeBoardName(arg, "--cpu", portable::cpuNames(), p.cpuName);
        case kOptChipset:
            o.chipsetGiven = true;
            return takeBoardName(arg, "--chipset", portable::chipsetNames(), p.chipsetName);
        case kOptRom: return takeFileName(arg, "--rom needs a file name", o.romPath);
        case kOptVideoMode: return takeVideoMode(arg, o);
        case kOptClock: return takeClock(arg, o);
        case kOptSet: return takeSetting(arg, o);
        case kOptMatch:
            return takeFileName(arg, "--match needs an emulator's configuration file", o.matchPath);
        case kOptKeys:
            p.keysGiven = true;
            p.keysText = arg;
            return {};
        case kOptKeysFile:
            if (arg.empty())
                return Unexpected(
                    "--keys-file needs a file name, or - for standard input");
            p.keysFile = arg;
            return {};
        default:
            return Unexpected("unknown option");
    }
}

// The switches; false for a code that is none of them.
bool takeSwitch(int code, Options& o) {
    switch (code) {
        case kOptDryRun: o.dryRun = true; return true;
        case kOptUndo: o.undo = true; return true;
        case kOptShow: o.show = true; return true;
        case kOptJson: o.json = true; return true;
        case kOptDiff: o.diff = true; return true;
        case kOptDiffClock: o.diffClock = true; return true;
        case kOptListSettings: o.listSettings = true; return true;
        default: return false;
    }
}

// The line for what getopt could not take.
std::string unknownOption(int code, char* const argv[]) {
    if (code == ':')
        return "option '" + portable::printable(argv[optind - 1]) + "' needs an argument";
    if (optopt != 0 && optopt < 256)
        return "unknown option '-" +
               portable::printable(std::string(1, static_cast<char>(optopt))) + "'";
    return "unknown option '" + portable::printable(argv[optind - 1]) + "'";
}

// Reads the options and operands, or says in one line what is wrong with them.
Expected<void> readWords(int argc, char* const argv[], Parsing& p) {
    opterr = 0;
    optind = 0;  // glibc: full reinitialisation, so the parser can run more than once
    for (;;) {
        const int before = optind;
        const int code = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (code == -1) {
            if (optind >= argc) return {};
            // Operands (the images of --diff) may stand between options; after
            // "--" every word is one.
            if (optind == before + 1 && std::strcmp(argv[before], "--") == 0) {
                while (optind < argc) p.operands.push_back(argv[optind++]);
                return {};
            }
            p.operands.push_back(argv[optind++]);
            continue;
        }
        if (code == 'h' || code == kOptHelp || code == kOptVersion) {
            p.result.action = code == kOptVersion ? CommandAction::Version : CommandAction::Help;
            return {};
        }
        if (takeSwitch(code, p.result.options)) continue;
        if (code == ':' || code == '?') return Unexpected(unknownOption(code, argv));
        ATSETUP_TRY(takeArgument(code, optarg != nullptr ? optarg : "", p));
    }
}

// The images of --diff, the only operands there are.
Expected<void> takeOperands(Parsing& p) {
    Options& o = p.result.options;
    if (o.diff && p.operands.size() == 2) {
        if (p.operands[0].empty() || p.operands[1].empty())
            return Unexpected("--diff needs two file names, OLD and NEW");
        o.diffOld = p.operands[0];
        o.diffNew = p.operands[1];
    } else if (o.diff) {
        return Unexpected("--diff takes two images, OLD and NEW");
    } else if (!p.operands.empty()) {
        return Unexpected("unexpected argument '" + portable::printable(p.operands[0]) +
                                    "'");
    }
    return {};
}

// The keys of a batch run, checked whole before the run: a mistake in a key
// file is named by its line and column.
Expected<void> takeKeys(Parsing& p) {
    Options& o = p.result.options;
    o.keys.lineBreaks =
        p.keysFile ? portable::LineBreaks::Ignored : portable::LineBreaks::AreMistakes;
    if (auto checked = portable::checkKeyScript(p.keysText, o.keys.lineBreaks); !checked) {
        const portable::KeyScriptMistake& mistake = checked.error();
        return Unexpected(
            p.keysGiven ? "--keys: " + portable::mistakeAtPosition(mistake)
                        : portable::mistakeInFile(shownKeyFile(*p.keysFile), p.keysText, mistake));
    }
    o.batch = true;
    o.keys.text = std::move(p.keysText);
    return {};
}

CommandLine usageError(std::string line) {
    CommandLine result;
    result.action = CommandAction::UsageError;
    result.error = std::move(line);
    return result;
}

struct KeysSource {
    bool inFile;
};

// A mistake in the keys: in a key file a line of its own that begins with
// its place; in --keys a usage error.
CommandLine keysError(const std::string& problem, KeysSource source) {
    if (!source.inFile) return usageError(problem + kTryHelp);
    CommandLine result = usageError(problem);
    result.errorHasPlace = true;
    return result;
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const argv[]) {
    Parsing p;
    if (auto read = readWords(argc, argv, p); !read) return usageError(read.error() + kTryHelp);
    if (p.result.action != CommandAction::Run) return p.result;
    if (auto taken = takeBoard(p.cpuName, p.chipsetName, p.result.options); !taken)
        return usageError(taken.error() + kTryHelp);
    if (auto taken = takeOperands(p); !taken) return usageError(taken.error() + kTryHelp);
    const KeysGiven given{.keys = p.keysGiven, .keysFile = p.keysFile.has_value()};
    if (auto together = checkCombination(p.result.options, given); !together)
        return usageError(together.error() + kTryHelp);
    if (p.keysFile) {
        auto text = readKeyScriptFile(*p.keysFile);
        // A file that cannot be read is no mistake in the command line.
        if (!text) return usageError(text.error());
        p.keysText = std::move(*text);
    }
    if (p.keysGiven || p.keysFile) {
        if (auto taken = takeKeys(p); !taken)
            return keysError(taken.error(), {.inFile = p.keysFile.has_value()});
    }
    // Moved, not copied: the options hold the whole key text.
    return std::move(p.result);
}

std::string versionText() {
    return std::string("atsetup ") + kVersion + "\n";
}

namespace {

// One line of the help: the option with its argument, then its meaning from
// the 23rd column on (or two spaces further when the option is longer).
std::string optionLine(const std::string& option, const std::string& meaning) {
    constexpr std::size_t kMeaningColumn = 22;
    std::string line = "  " + option;
    line.append(line.size() + 2 <= kMeaningColumn ? kMeaningColumn - line.size() : 2, ' ');
    return line + meaning + "\n";
}

}  // namespace

// In the form of GNU tools: one option a line with its argument and what it
// does, grouped, within 80 columns; the manual page has the rest. The
// completions read the option lines (two spaces, then "-"): the option with
// its argument, then at least two spaces and the description.
std::string helpText() {
    const portable::Board& board = portable::defaultBoard();
    return R"(Usage: atsetup [OPTION]...
  or:  atsetup [BOARD OPTION]... --diff OLD NEW
Edit the CMOS setup of a PC/AT 286/386 board kept in an image file, full-screen
on a terminal of 80x24 or more: a letter picks an item, a digit and Enter answer
it, Z leaves, Enter and Enter save and restart. More: man atsetup.

The board:
  --cmos FILE         the image (default ~/.local/state/atsetup/cmos.bin)
                      of 64, 128 or 256 bytes; a save keeps the old in FILE.bak
)" +
           optionLine("--cpu " + portable::namesAsChoice(portable::cpuNames()),
                      std::string("the processor (default ") + board.cpuName + ")") +
           optionLine("--chipset " + portable::namesAsChoice(portable::chipsetNames()),
                      std::string("its chipset page (default ") + board.chipsetName + ")") +
           R"(  --rom FILE          a system ROM image instead of the built-in one
  --video-mode N      the video mode at start (default 3)
Running:
  --keys KEYS         a batch run typing KEYS: {Enter} {Esc} {PgDn} {Wait N}...
  --keys-file FILE    a batch run typing the keys of FILE (- standard input)
  --clock YYYY-MM-DDTHH:MM:SS  the clock at the start of a batch run
  --dry-run           never write the image
  --undo              swap FILE and FILE.bak, the backup becoming the image
                      (again: redo)
By name:
  --show              print every setting as name=value with its menu line
  --json              with --show or --diff: print JSON
  --set NAME=VALUE    type VALUE into the setting's editor and save
  --list-settings     print the board's settings and their values
  --diff OLD NEW      print the settings that differ between two images
  --diff-clock        with --diff: compare the clocks too
  --match CONFIG      set the drives and memory of a Bochs, 86Box or PCem
                      configuration (a missing image is made for it)
Other:
  -h, --help          print this help and exit
  --version           print the version and exit

Settings: date time base_memory_kb extended_memory_kb display diskette_a
  diskette_b fixed_disk_c fixed_disk_d bank01 bank23 bios_shadow video_shadow
  ems ems_io_base ems_memory_base ems_memory_size wait_state
Emulator files (86Box nvr/<machine>.nvr, PCem, Bochs cmosimage): edit them
  while the emulator is stopped; without a chipset page one opens on --chipset
  )" + portable::chipsetNameOf(at::ChipsetPorts::Floating) +
           R"( by itself, keeping 40h-7Fh; --match makes or fixes one.
Exit status: 0 ended, 1 machine or --set refused or --diff images differ,
  2 usage or file error, 3 out of keys, 128+N signal N
  (man atsetup: EXIT STATUS).

Diskette A to 1.44 MB, saved as at the menu:
  atsetup --cmos board.nvr --set diskette_a=4
)";
}

}  // namespace host
