// --match: an emulator's machine configuration read from its file and
// applied to the image as --set applies settings, with one line for each
// setting it makes and for the registers the emulator's BIOS needs.
#pragma once

#include "host/output.h"
#include <string>

#include "host/options.h"
#include "portable/emulator_match.h"

namespace host {

int runMatch(const Options& options, Output& out, Output& err);

}  // namespace host
