// States the machine can never reach when it is used as designed (a service
// called outside a run, a DOS text without its end mark). They end the
// process; the host may first give the terminal back and say so in one line.
#pragma once

namespace at {

using CannotHappenHandler = void (*)(const char* what);

// The handler must not return; without one the line goes to standard error
// and the process aborts.
void setCannotHappenHandler(CannotHappenHandler handler);
[[noreturn]] void cannotHappen(const char* what);

}  // namespace at
