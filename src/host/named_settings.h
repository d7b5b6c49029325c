// Settings by name for scripts. --show runs the program on a copy of the
// image and lists every item of the board's menu with its value and its menu
// line; --set types each value into its item's own editor, as a user would,
// and commits, so that the memory rules, the checksums and the chipset page
// are exactly those of an interactive run. The names are in
// named_settings_table.h, the driving in named_settings_driver.h, the
// printing in named_settings_output.h.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/output.h"
#include "machine/machine.h"
#include "portable/exit_codes.h"

namespace host {

struct ShowReport;
class SignalWatch;

// What --match adds to a run of --set: lines on standard output before its
// result, and registers no item writes, set after the commit.
struct SetExtras {
    std::vector<std::string> lines;
    std::vector<std::pair<uint8_t, uint8_t>> registers;  // index, value
};

// Makes the settings of a run once the board and image are prepared (the
// board's size for a missing image may be changed): 0, or the exit status
// after one line on err.
using SetPlanner =
    std::function<int(at::BoardConfig* board, bool imageExists,
                      std::vector<portable::SettingAssignment>* settings, SetExtras* extras)>;

// A run of --set whose settings the planner makes.
int runPlannedSet(const Options& options, const SetPlanner& planner, Output& out,
                  Output& err);

// The names, in menu order, for --help and for error lines.
const std::vector<std::string>& settingNames();

// Runs --show or --set as the options say and returns the exit status.
int runNamedSettings(const Options& options, Output& out, Output& err);

// What --show prints for the image the options name, read without writing
// anything while signals watches; the exit status, with one line on err when
// it is not 0.
int readShowReport(const Options& options, SignalWatch& signals, ShowReport* report,
                   Output& err);

// --list-settings: every setting of the board's menu, one value or range a
// line as NAME TAB VALUE TAB MEANING, for shell completion and scripts.
int listSettings(const Options& options, Output& out, Output& err);

// The line for standard output that could not be written (errno error, 0 if
// unknown), with what became of the configuration.
std::string lostOutputLine(int error, const std::string& state);

// Runs write, then flushes standard output: 0, or the line that says it
// could not be written and what became of the configuration (state), and 2.
template <typename Write>
int writeOutput(Output& out, Output& err, const std::string& state, Write write) {
    errno = 0;
    write();
    out.flush();
    if (out) return portable::kExitEnded;
    err << lostOutputLine(errno, state);
    return portable::kExitError;
}

}  // namespace host
