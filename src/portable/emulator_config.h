// An emulator's machine configuration read into what the CMOS describes
// (portable/emulator_machine.h). The format is told by the content, never by
// the file's name. Files and the environment are reached only through the
// access the caller gives.
#pragma once

#include <string>
#include <string_view>

#include "portable/emulator_machine.h"
#include "portable/expected.h"

namespace portable {

// The machine, or one line that says why there is none: "FILE:3: ..." or
// "FILE: ...". name is how the lines name the file (as given, printable).
Expected<EmulatorMachine> readEmulatorConfig(const std::string& name, std::string_view text,
                                             const ConfigAccess& access);

}  // namespace portable
