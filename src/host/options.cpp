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

CommandLine parseCommandLine(int argc, char* const argv[]) {
    CommandLine result;
    Options& o = result.options;
    auto fail = [&](std::string message) {
        result.action = CommandAction::UsageError;
        result.error = message + kTryHelp;
        return result;
    };
    bool keysGiven = false;
    std::string keysText;
    std::optional<std::string> keysFile;
    std::vector<std::string> operands;

    opterr = 0;
    optind = 0;  // glibc: full reinitialisation, so the parser can run more than once
    for (;;) {
        const int before = optind;
        int code = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (code == -1) {
            if (optind >= argc) break;
            // Operands (the images of --diff) may stand between options; after
            // "--" every word is one.
            if (optind == before + 1 && std::strcmp(argv[before], "--") == 0) {
                while (optind < argc) operands.push_back(argv[optind++]);
                break;
            }
            operands.push_back(argv[optind++]);
            continue;
        }
        std::string arg = optarg != nullptr ? optarg : "";
        switch (code) {
            case kOptCmos:
                if (arg.empty()) return fail("--cmos needs a file name");
                o.cmosPath = arg;
                break;
            case kOptCpu:
                if (arg == "286") {
                    o.cpu = at::CpuModel::I80286;
                } else if (arg == "386") {
                    o.cpu = at::CpuModel::I80386;
                } else {
                    return fail("--cpu takes 286 or 386, not '" + printable(arg) + "'");
                }
                break;
            case kOptChipset:
                if (arg == "extended") {
                    o.chipsetExtended = true;
                    o.chipsetBusFloats = false;
                } else if (arg == "none") {
                    o.chipsetExtended = false;
                    o.chipsetBusFloats = false;
                } else if (arg == "floating") {
                    o.chipsetExtended = false;
                    o.chipsetBusFloats = true;
                } else {
                    return fail("--chipset takes extended, none or floating, not '" + printable(arg) +
                                "'");
                }
                break;
            case kOptRom:
                if (arg.empty()) return fail("--rom needs a file name");
                o.romPath = arg;
                break;
            case kOptVideoMode: {
                auto mode = parseNumber(arg);
                if (!mode || !knownVideoMode(*mode)) {
                    return fail(
                        "--video-mode takes a video mode 0-7 or 0Dh-13h (decimal or 0x-hex), not "
                        "'" +
                        printable(arg) + "'");
                }
                o.videoMode = static_cast<uint8_t>(*mode);
                break;
            }
            case kOptKeys:
                keysGiven = true;
                keysText = arg;
                break;
            case kOptKeysFile:
                if (arg.empty())
                    return fail("--keys-file needs a file name, or - for standard input");
                keysFile = arg;
                break;
            case kOptClock: {
                auto clock = parseClockSetting(arg);
                if (!clock)
                    return fail("--clock takes a date and time as YYYY-MM-DDTHH:MM:SS, not '" +
                                printable(arg) + "'");
                o.clock = clock;
                break;
            }
            case kOptDryRun:
                o.dryRun = true;
                break;
            case kOptShow:
                o.show = true;
                break;
            case kOptJson:
                o.json = true;
                break;
            case kOptDiff:
                o.diff = true;
                break;
            case kOptDiffClock:
                o.diffClock = true;
                break;
            case kOptSet: {
                const std::size_t equals = arg.find('=');
                if (equals == std::string::npos || equals == 0)
                    return fail("--set takes NAME=VALUE, not '" + printable(arg) + "'");
                o.settings.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
                break;
            }
            case 'h':
            case kOptHelp:
                result.action = CommandAction::Help;
                return result;
            case kOptVersion:
                result.action = CommandAction::Version;
                return result;
            case kOptListSettings:
                o.listSettings = true;
                break;
            case ':':
                return fail("option '" + printable(argv[optind - 1]) + "' needs an argument");
            default:
                if (optopt != 0 && optopt < 256) {
                    return fail("unknown option '-" +
                                printable(std::string(1, static_cast<char>(optopt))) + "'");
                }
                return fail("unknown option '" + printable(argv[optind - 1]) + "'");
        }
    }
    if (o.diff && operands.size() == 2) {
        o.diffOld = operands[0];
        o.diffNew = operands[1];
    } else if (o.diff) {
        return fail("--diff takes two images, OLD and NEW");
    } else if (!operands.empty()) {
        return fail("unexpected argument '" + printable(operands[0]) + "'");
    }
    if (auto problem = combinationProblem(o, {.keys = keysGiven, .keysFile = keysFile.has_value()}))
        return fail(*problem);
    if (keysFile) {
        auto text = readKeyScriptFile(*keysFile);
        if (!text) {
            // A file that cannot be read is no mistake in the command line.
            result.action = CommandAction::UsageError;
            result.error = text.error();
            return result;
        }
        keysText = std::move(*text);
    }
    if (keysGiven || keysFile) {
        o.keys.lineBreaks = keysFile ? LineBreaks::Ignored : LineBreaks::AreMistakes;
        if (auto mistake = findKeyScriptMistake(keysText, o.keys.lineBreaks)) {
            return fail(keysGiven ? "--keys: " + mistakeAtPosition(*mistake)
                                  : mistakeInFile(shownKeyFile(*keysFile), keysText, *mistake));
        }
        o.batch = true;
        o.keys.text = std::move(keysText);
    }
    return result;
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
  -h, --help   this text   --version   the version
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
