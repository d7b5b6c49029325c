// A system ROM image given with --rom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/expected.h"

namespace host {

// The ROM segment F000h from a ROM image file: its last 64 KiB. The file is
// found under walkPath's rule on symbolic links; a refusal is one line that
// names the file.
Expected<std::vector<uint8_t>> loadRomImage(const std::string& path);

}  // namespace host
