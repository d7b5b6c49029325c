// Settings by name for scripts. --show runs the program on a copy of the
// image and lists every item of the board's menu with its value and its menu
// line; --set types each value into its item's own editor, as a user would,
// and commits, so that the memory rules, the checksums and the chipset page
// are exactly those of an interactive run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"

namespace host {

// The names, in menu order, for --help and for error lines.
const std::vector<std::string>& settingNames();

// Runs --show or --set as the options say and returns the exit status.
int runNamedSettings(const Options& options, std::ostream& out, std::ostream& err);


}  // namespace host
