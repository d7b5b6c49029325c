// The CMOS content the tests and the fuzz target start from. Plain C++
// without the test framework, so the fuzz target links it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/cpu.h"

namespace testing_at {

// A CMOS of 64, 128 or 256 bytes that passes POST: valid clock (1990-06-15
// 12:00:00), register A 26h, B 02h, D 80h, the standard checksum right, 0Eh
// 00h, and where the image has room for it a valid chipset page of the given
// class (CPU class of the board).
std::vector<uint8_t> validCmos(at::CpuModel cpu = at::CpuModel::I80286, std::size_t size = 128);
// Sets the standard checksum of bytes 10h-2Dh into 2Eh/2Fh.
void fixStandardChecksum(std::vector<uint8_t>& cmos);
// Sets the chipset checksum (41h-53h or 41h-6Ah) into 7Eh/7Fh; a 64-byte
// image has no page and is left as it is.
void fixChipsetChecksum(std::vector<uint8_t>& cmos, at::CpuModel cpu);

}  // namespace testing_at
