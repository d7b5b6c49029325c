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

std::string helpText() {
    return R"(Usage: atsetup [OPTION]...
Shows and edits the CMOS configuration of a PC/AT-class 286 or 386 board: date
and time, memory, display, diskette and fixed disk types, and the chipset page.
The board is a virtual one whose CMOS lives in an image file. Without --keys
atsetup runs full-screen on the terminal (80x25 or larger); with --keys it runs
a script and prints the final screen.

Options:
  --cmos FILE            the CMOS image file (default
                         $XDG_STATE_HOME/atsetup/cmos.bin, or
                         ~/.local/state/atsetup/cmos.bin); a missing file is
                         created on the first write, with the default folder
  --cpu 286|386          the board's processor (default 286)
  --chipset extended|none|floating
                         a board with the chipset registers (default) or
                         without: none reads 00h at ports 22h/23h, floating
                         FFh (nothing answers, as on PC emulators)
  --rom FILE             system ROM image: its last 64 KiB are segment F000h
                         (default: a built-in AT ROM, model byte FCh)
  --video-mode N         the video mode at start: 0-7 or 13-19 (0Dh-13h), in
                         decimal, 0x-hex or 13h-style (default 3)
  --keys KEYS            batch run: no terminal, keys from KEYS, virtual time;
                         the final screen goes to standard output
  --keys-file FILE       the same with the keys from FILE (- for standard
                         input), in the --keys syntax; line breaks in it are
                         ignored, so a long script can be wrapped (at most
                         4 MiB)
  --clock YYYY-MM-DDTHH:MM:SS
                         with --keys or --keys-file: the clock's date and time
                         at power-on
  --dry-run              work on a copy; the image file is never written;
                         with --set: list the registers that would change
  --show                 list every item of the board's menu as NAME=VALUE
                         with its menu line, the diagnostic status and the
                         validity of the checksum and the chipset page;
                         writes nothing, not even the start-up defaults
  --json                 with --show or --diff: the same as one JSON object
  --diff OLD NEW         compare two images read as --show reads them (the
                         board options apply to both): one line for each
                         setting that differs, with both values and menu
                         lines, then the diagnostic status and checksums when
                         they differ; writes nothing. What the last save
                         changed: atsetup --diff FILE.bak FILE
  --diff-clock           with --diff: compare the date and time too (the
                         clock's own running is otherwise no difference)
  --set NAME=VALUE       type VALUE into the item's own editor, as a user
                         would; repeatable, applied in order, then committed.
                         A refusal exits 1 with nothing saved
  -h, --help             show this text
  --version              show the version

Keys (--keys):
  Characters stand for themselves. Named keys: {Enter} {Esc} {Bksp} {Tab}
  {PgUp} {PgDn} {Home} {End} {Up} {Down} {Left} {Right} {Ins} {Del}
  {F1}...{F12} {Ctrl-C} {Alt-A}...{Alt-Z}. {Wait N} lets N seconds pass before
  the next key; {{ is a literal {.
  Start with {Esc}: it ends the report a fresh image shows and is ignored at
  the menu. Diskette A to 1.44 MB, then save and restart (Enter, Enter):
    atsetup --cmos board.nvr --keys '{Esc}F4{Enter}{Enter}{Enter}'

Settings (--show, --set):
  date                 MM-DD-YYYY          time                 HH:MM:SS
  base_memory_kb       256, 512 or 640     extended_memory_kb   0-65535
  display              0-3                 diskette_a, diskette_b  0-4
  fixed_disk_c, fixed_disk_d  0-14, 16-46 (the type number)
  with the chipset:    bank01, bank23 (0-4 on a 286, 0-2 on a 386),
                       bios_shadow, video_shadow (0 off, 1 on)
  80286 only:          ems (0 off, 1 on), ems_io_base (0-6),
                       ems_memory_base (0-8), ems_memory_size (0-7),
                       wait_state (0 or 1)
  Digits are the entries of the item's list on its screen; sizes are in KB.
  The EMS sub-settings need EMS enabled (ems=1 first, in the same run).
  Example: atsetup --cmos board.nvr --set display=2 --set diskette_a=4

On the terminal: pick an item by its letter, answer with a digit and Enter.
Enter at the item prompt and Enter again write the configuration and restart
the machine; Z leaves without writing the changes made at the menu. Saved all
the same: defaults the start wrote after a power loss, a checksum mismatch or
an invalid chipset page (atsetup says so on standard error), and a date or
time typed at A or B, which goes to the clock at once (in batch mode the
virtual time of --clock and {Wait N}).

Image files:
  Raw CMOS dumps: byte N of the file is CMOS register N; 64, 128 or 256 bytes
  (a 64-byte image has no chipset page: use --chipset none). The clock runs on
  from the file's modification time. The file is written only when the run
  writes to CMOS: whole, atomically, through a symbolic link to its target,
  keeping its owner, mode and ACLs; before the first change the previous
  content is kept next to it as FILE.bak. A run locks its image: a second run
  on it is refused. See the manual on editing other users' images as root.

Emulator NVR files are such images. Edit them only while the emulator is
stopped: it rewrites its file when it exits.
  86Box   <machine folder>/nvr/<machine>.nvr
  PCem    <config>.<machine>.nvr (128 bytes)
  Bochs   the file of its cmosimage: option (64, 128 or 256 bytes; Bochs 2.7
          sets the clock from the host at power-on; let Bochs make the file)
Emulators with a BIOS of their own keep its data at 40h-7Fh: use
--chipset floating for their files.

Exit status:
  0       the program ended (Z, or the configuration was saved and the machine
          restarts)
  1       the machine was refused, or --set: the program refused a value,
          or --diff: the images differ (0: they are the same)
  2       usage error, an image or ROM file could not be read or written, or
          standard output could not be written (the line says whether the
          configuration was saved)
  3       --keys ran out while the program waited for a key
  128+N   ended by signal N (SIGTERM, SIGHUP, SIGINT, SIGQUIT, ...); CMOS writes
          made so far are saved and the terminal is restored
)";
}

}  // namespace host
