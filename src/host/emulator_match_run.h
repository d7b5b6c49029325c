// --match: an emulator's machine configuration read from its file and
// applied to the image as --set applies settings, with one line for each
// setting it makes and for the registers the emulator's BIOS needs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "portable/named_settings_table.h"
#include "host/options.h"
#include "portable/emulator_match.h"

namespace host {

int runMatch(const Options& options, std::ostream& out, std::ostream& err);

// The lines --match prints for a match on the board of this menu; file is
// the configuration's name as the lines give it.
std::vector<std::string> matchLines(const EmulatorMatch& match, MenuKind menu,
                                    const std::string& file);

}  // namespace host
