#include "host/options.h"

#include <getopt.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "host/key_script_file.h"
#include "host/version.h"
#include "machine/calendar.h"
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
    return path == "-" ? "<stdin>" : printable(path);
}

// Where the keys of a batch run come from, if anywhere.
struct KeysGiven {
    bool keys;
    bool keysFile;
};

// Options given together that do not go together, in one line.
std::optional<std::string> combinationProblem(const Options& o, KeysGiven given) {
    const bool batch = given.keys || given.keysFile;
    const bool named = o.show || !o.settings.empty();
    if (o.json && !o.show && !o.diff) return "--json goes with --show or --diff";
    if (o.diffClock && !o.diff) return "--diff-clock goes with --diff";
    if (o.listSettings && (named || batch || o.diff)) return "--list-settings takes only the board options";
    if (o.diff && (named || batch || o.dryRun || !o.cmosPath.empty()))
        return "--diff compares the two images it names: no --cmos, --show, --set, --keys or --dry-run";
    if (o.show && !o.settings.empty()) return "--show and --set are separate runs";
    if (named && batch) return std::string(o.show ? "--show" : "--set") + " runs without --keys";
    if (given.keys && given.keysFile) return "--keys and --keys-file exclude each other";
    if (o.clock && !batch) return "--clock is for batch runs: it needs --keys or --keys-file";
    return std::nullopt;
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
};

// A problem with an option's argument, in one line.
using OptionProblem = std::optional<std::string>;

OptionProblem takeCpu(const std::string& arg, Options& o) {
    if (arg == "286") {
        o.cpu = at::CpuModel::I80286;
    } else if (arg == "386") {
        o.cpu = at::CpuModel::I80386;
    } else {
        return "--cpu takes 286 or 386, not '" + printable(arg) + "'";
    }
    return std::nullopt;
}

// Each board of --chipset: its name, whether it has the chipset registers,
// whether the bus floats at their ports.
struct ChipsetChoice {
    const char* name;
    bool extended;
    bool busFloats;
};
constexpr ChipsetChoice kChipsetChoices[] = {
    {.name = "extended", .extended = true, .busFloats = false},
    {.name = "none", .extended = false, .busFloats = false},
    {.name = "floating", .extended = false, .busFloats = true},
};

OptionProblem takeChipset(const std::string& arg, Options& o) {
    for (const ChipsetChoice& choice : kChipsetChoices) {
        if (arg != choice.name) continue;
        o.chipsetExtended = choice.extended;
        o.chipsetBusFloats = choice.busFloats;
        return std::nullopt;
    }
    return "--chipset takes extended, none or floating, not '" + printable(arg) + "'";
}

OptionProblem takeVideoMode(const std::string& arg, Options& o) {
    auto mode = parseNumber(arg);
    if (!mode || !knownVideoMode(*mode))
        return "--video-mode takes a video mode 0-7 or 0Dh-13h (decimal or 0x-hex), not '" +
               printable(arg) + "'";
    o.videoMode = static_cast<uint8_t>(*mode);
    return std::nullopt;
}

OptionProblem takeClock(const std::string& arg, Options& o) {
    o.clock = parseClockSetting(arg);
    if (!o.clock)
        return "--clock takes a date and time as YYYY-MM-DDTHH:MM:SS, not '" + printable(arg) + "'";
    return std::nullopt;
}

OptionProblem takeSetting(const std::string& arg, Options& o) {
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0)
        return "--set takes NAME=VALUE, not '" + printable(arg) + "'";
    o.settings.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
    return std::nullopt;
}

// A file name an option needs: not empty.
OptionProblem takeFileName(const std::string& arg, const char* problem, std::string& into) {
    if (arg.empty()) return std::string(problem);
    into = arg;
    return std::nullopt;
}

// The options that take an argument.
OptionProblem takeArgument(int code, const std::string& arg, Parsing& p) {
    Options& o = p.result.options;
    switch (code) {
        case kOptCmos: return takeFileName(arg, "--cmos needs a file name", o.cmosPath);
        case kOptCpu: return takeCpu(arg, o);
        case kOptChipset: return takeChipset(arg, o);
        case kOptRom: return takeFileName(arg, "--rom needs a file name", o.romPath);
        case kOptVideoMode: return takeVideoMode(arg, o);
        case kOptClock: return takeClock(arg, o);
        case kOptSet: return takeSetting(arg, o);
        case kOptKeys:
            p.keysGiven = true;
            p.keysText = arg;
            return std::nullopt;
        case kOptKeysFile:
            if (arg.empty()) return "--keys-file needs a file name, or - for standard input";
            p.keysFile = arg;
            return std::nullopt;
        default: return "unknown option";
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
    if (code == ':') return "option '" + printable(argv[optind - 1]) + "' needs an argument";
    if (optopt != 0 && optopt < 256)
        return "unknown option '-" + printable(std::string(1, static_cast<char>(optopt))) + "'";
    return "unknown option '" + printable(argv[optind - 1]) + "'";
}

// Reads the options and operands; a problem in one line, or nothing.
OptionProblem readWords(int argc, char* const argv[], Parsing& p) {
    opterr = 0;
    optind = 0;  // glibc: full reinitialisation, so the parser can run more than once
    for (;;) {
        const int before = optind;
        const int code = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (code == -1) {
            if (optind >= argc) return std::nullopt;
            // Operands (the images of --diff) may stand between options; after
            // "--" every word is one.
            if (optind == before + 1 && std::strcmp(argv[before], "--") == 0) {
                while (optind < argc) p.operands.push_back(argv[optind++]);
                return std::nullopt;
            }
            p.operands.push_back(argv[optind++]);
            continue;
        }
        if (code == 'h' || code == kOptHelp || code == kOptVersion) {
            p.result.action = code == kOptVersion ? CommandAction::Version : CommandAction::Help;
            return std::nullopt;
        }
        if (takeSwitch(code, p.result.options)) continue;
        if (code == ':' || code == '?') return unknownOption(code, argv);
        if (auto problem = takeArgument(code, optarg != nullptr ? optarg : "", p)) return problem;
    }
}

// The images of --diff, the only operands there are.
OptionProblem takeOperands(Parsing& p) {
    Options& o = p.result.options;
    if (o.diff && p.operands.size() == 2) {
        if (p.operands[0].empty() || p.operands[1].empty())
            return "--diff needs two file names, OLD and NEW";
        o.diffOld = p.operands[0];
        o.diffNew = p.operands[1];
    } else if (o.diff) {
        return "--diff takes two images, OLD and NEW";
    } else if (!p.operands.empty()) {
        return "unexpected argument '" + printable(p.operands[0]) + "'";
    }
    return std::nullopt;
}

// The keys of a batch run, checked whole before the run: a mistake in a key
// file is named by its line and column.
OptionProblem takeKeys(Parsing& p) {
    Options& o = p.result.options;
    o.keys.lineBreaks = p.keysFile ? LineBreaks::Ignored : LineBreaks::AreMistakes;
    if (auto mistake = findKeyScriptMistake(p.keysText, o.keys.lineBreaks)) {
        return p.keysGiven ? "--keys: " + mistakeAtPosition(*mistake)
                           : mistakeInFile(shownKeyFile(*p.keysFile), p.keysText, *mistake);
    }
    o.batch = true;
    o.keys.text = std::move(p.keysText);
    return std::nullopt;
}

CommandLine usageError(std::string line) {
    CommandLine result;
    result.action = CommandAction::UsageError;
    result.error = std::move(line);
    return result;
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const argv[]) {
    Parsing p;
    if (auto problem = readWords(argc, argv, p)) return usageError(*problem + kTryHelp);
    if (p.result.action != CommandAction::Run) return p.result;
    if (auto problem = takeOperands(p)) return usageError(*problem + kTryHelp);
    const KeysGiven given{.keys = p.keysGiven, .keysFile = p.keysFile.has_value()};
    if (auto problem = combinationProblem(p.result.options, given))
        return usageError(*problem + kTryHelp);
    if (p.keysFile) {
        auto text = readKeyScriptFile(*p.keysFile);
        // A file that cannot be read is no mistake in the command line.
        if (!text) return usageError(text.error());
        p.keysText = std::move(*text);
    }
    if (p.keysGiven || p.keysFile) {
        if (auto problem = takeKeys(p)) return usageError(*problem + kTryHelp);
    }
    return p.result;
}

std::string versionText() {
    return std::string("atsetup ") + kVersion + "\n";
}

// One screen (at most 23 lines of 80 columns, with the command that asked);
// the manual page has the rest. The completions read the option lines (two
// spaces, then "-"): on them an option and its description, and each further
// option, stand apart by at least two spaces.
std::string helpText() {
    return R"(Usage: atsetup [OPTION]... [--keys KEYS | --show [--json] | --set NAME=VALUE...]
       atsetup --diff OLD NEW | --list-settings | --help | --version
Edits the CMOS setup of a PC/AT 286/386 board kept in an image file, full-screen
on a terminal of 80x24 or more: a letter picks an item, a digit and Enter answer
it, Z leaves, Enter and Enter save and restart. More: man atsetup.
  --cmos FILE       a raw image of 64, 128 or 256 bytes (the previous content
                    goes to FILE.bak); default ~/.local/state/atsetup/cmos.bin
  --cpu 286|386   --chipset extended|none|floating   the board (286, extended)
  --rom FILE   a system ROM image   --video-mode N   the mode at start (3)
  --keys KEYS       batch run: the keys typed, {Enter} {Esc} {PgDn} {Wait N}...
  --keys-file FILE   keys from a file   --clock YYYY-MM-DDTHH:MM:SS   the clock
  --dry-run   never write the image   --show   every setting   --json   as JSON
  --set NAME=VALUE   type it and save   --diff OLD NEW   the settings differing
  --diff-clock   with --diff: the clocks too   --list-settings   their values
  --undo   swap FILE and FILE.bak (again: redo)   -h, --help   --version
Settings: date time base_memory_kb extended_memory_kb display diskette_a
  diskette_b fixed_disk_c fixed_disk_d bank01 bank23 bios_shadow video_shadow
  ems ems_io_base ems_memory_base ems_memory_size wait_state
Emulator files (86Box nvr/<machine>.nvr, PCem, Bochs cmosimage): edit them
  while the emulator is stopped, with --chipset floating to keep 40h-7Fh.
Exit status 0 ended, 1 refused, 2 usage/file error, 3 out of keys, 128+N signal
N (man atsetup: EXIT STATUS). Diskette A to 1.44 MB, then save and restart:
  atsetup --cmos board.nvr --keys '{Esc}F4{Enter}{Enter}{Enter}'
)";
}

}  // namespace host
