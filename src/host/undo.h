// --undo: the image and its backup exchange their contents in one step, so
// a second --undo puts them back. What changed is printed as --diff prints it.
#pragma once

#include "host/options.h"
#include "host/output.h"

namespace host {

// Runs --undo as the options say and returns the exit status.
int runUndo(const Options& options, Output& out, Output& err);

}  // namespace host
