// --undo: the image and its backup exchange their contents in one step, so
// a second --undo puts them back. What changed is printed as --diff prints it.
#pragma once

#include <ostream>

#include "host/options.h"

namespace host {

// Runs --undo as the options say and returns the exit status.
int runUndo(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace host
