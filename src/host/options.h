// The command line: the board, the image file, the front end and the run's
// options, as getopt_long reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "portable/clock_setting.h"
#include "portable/exit_codes.h"
#include "portable/key_script.h"

namespace host {

// One --set NAME=VALUE, as given.
struct SettingAssignment {
    std::string name;
    std::string value;
};

struct Options {
    std::string cmosPath;  // empty: the default path
    at::CpuModel cpu = at::CpuModel::I80286;
    bool chipsetExtended = true;
    bool chipsetBusFloats = false;  // --chipset floating: no chipset, 22h/23h read FFh
    std::string romPath;  // empty: the built-in ROM
    uint8_t videoMode = 3;
    bool batch = false;  // --keys or --keys-file given
    KeyScript keys;      // checked whole, read a step at a time by the run
    std::optional<ClockSetting> clock;
    bool dryRun = false;
    bool show = false;                        // --show
    bool json = false;                        // --json, with --show
    std::vector<SettingAssignment> settings;  // --set, in order
    bool listSettings = false;                // --list-settings (for shell completion)
    bool diff = false;       // --diff OLD NEW
    bool diffClock = false;  // --diff-clock: date and time are compared too
    std::string diffOld;
    std::string diffNew;
    bool undo = false;  // --undo: the image and its backup exchange contents
};

enum class CommandAction { Run, Help, Version, UsageError };

struct CommandLine {
    CommandAction action = CommandAction::Run;
    Options options;
    std::string error;  // one line, for UsageError
};

CommandLine parseCommandLine(int argc, char* const argv[]);
std::string helpText();
std::string versionText();

// The image used without --cmos: $XDG_STATE_HOME/atsetup/cmos.bin, or
// ~/.local/state/atsetup/cmos.bin; empty when neither variable helps.
std::string defaultCmosPath(const char* xdgStateHome, const char* home);
// How many folders of that path lie below XDG_STATE_HOME or HOME (atsetup,
// or .local/state/atsetup): the state folders, the running user's own.
int defaultStateFolders(const char* xdgStateHome, const char* home);

}  // namespace host
