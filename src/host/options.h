// The command line: the board, the image file, the front end and the run's
// options, as getopt_long reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portable/boards.h"
#include "portable/clock_setting.h"
#include "portable/exit_codes.h"
#include "portable/key_script.h"
#include "portable/setting_assignment.h"

namespace host {

struct Options {
    std::string cmosPath;                  // empty: the default path
    const portable::Board* board = &portable::defaultBoard();  // --cpu and --chipset
    bool chipsetGiven = false;  // --chipset was given: the board stands whatever the image
    std::string romPath;        // empty: the built-in ROM
    uint8_t videoMode = 3;
    bool batch = false;  // --keys or --keys-file given
    portable::KeyScript keys;  // checked whole, read a step at a time by the run
    std::optional<portable::ClockSetting> clock;
    bool dryRun = false;
    bool show = false;                        // --show
    bool json = false;                        // --json, with --show
    std::vector<portable::SettingAssignment> settings;  // --set, in order
    std::string matchPath;                    // --match: an emulator's machine configuration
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
    // The error begins FILE:LINE:COLUMN: error: (a mistake in a key file) and
    // stands as it is, as compilers give theirs, for editors to jump to.
    bool errorHasPlace = false;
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
