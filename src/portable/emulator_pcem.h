// A PCem configuration read into the machine it describes: the drive
// indexes, the hdc_ and hdd_ geometries and the memory of its NAME = VALUE
// lines before any section.
#pragma once

#include <string>
#include <string_view>

#include "portable/emulator_machine.h"
#include "portable/expected.h"

namespace portable {

Expected<EmulatorMachine> readPcem(const std::string& name, std::string_view text);

}  // namespace portable
