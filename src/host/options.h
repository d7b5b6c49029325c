// The command line: the board, the image file, the front end and the run's
// options, as getopt_long reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "machine/cpu.h"

namespace host {

inline constexpr const char kVersion[] = "0.1.0";

// Exit statuses of atsetup.
inline constexpr int kExitEnded = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitKeysRanOut = 3;
inline constexpr int kExitSignalBase = 128;

struct ClockSetting {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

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
    std::vector<ScriptStep> keys;
    std::optional<ClockSetting> clock;
    bool dryRun = false;
    bool show = false;                        // --show
    bool json = false;                        // --json, with --show
    std::vector<SettingAssignment> settings;  // --set, in order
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

// YYYY-MM-DDTHH:MM:SS, a real date and time of day.
std::optional<ClockSetting> parseClockSetting(const std::string& text);
// The image used without --cmos: $XDG_STATE_HOME/atsetup/cmos.bin, or
// ~/.local/state/atsetup/cmos.bin; empty when neither variable helps.
std::string defaultCmosPath(const char* xdgStateHome, const char* home);

}  // namespace host
