// An 86Box configuration read into the machine it describes: the drives of
// [Floppy and CD-ROM drives], the MFM, ESDI and IDE disks of [Hard disks] in
// channel order, the memory of [Machine].
#pragma once

#include <string>
#include <string_view>

#include "portable/emulator_machine.h"
#include "portable/expected.h"

namespace portable {

Expected<EmulatorMachine> read86Box(const std::string& name, std::string_view text);

}  // namespace portable
