// A bochsrc read into the machine it describes: its option lines (a backslash
// joins the next line), $VARIABLE and ${VARIABLE} from the environment, and
// #include'd files through the caller's access.
#pragma once

#include <string>
#include <string_view>

#include "portable/emulator_machine.h"
#include "portable/expected.h"

namespace portable {

Expected<EmulatorMachine> readBochs(const std::string& name, std::string_view text,
                                    const ConfigAccess& access);

// Whether a line (trimmed) is a Bochs option line, NAME: VALUE, by which a bochsrc is told.
bool isBochsOptionLine(std::string_view line);

}  // namespace portable
