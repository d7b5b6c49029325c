// The emulators whose machine configurations --match reads and whose CMOS
// files the program edits: one row each. QEMU and DOSBox keep no CMOS file
// and have no row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace portable {

enum class EmulatorFormat { Bochs, Box86, PCem };

// A register the emulator's BIOS reads that the program itself never writes.
enum class BiosByte { BootOrder, ExtendedMemory, MemoryAbove16M };

struct BiosRegister {
    uint8_t index;
    BiosByte holds;
};

struct Emulator {
    EmulatorFormat format;
    const char* name;          // "Bochs"
    const char* configName;    // "bochsrc"
    const char* recognisedBy;  // how its configuration is told from the others
    const char* nvrFile;       // where its CMOS file is
    std::size_t nvrSize;       // the size of a new CMOS file
    // What its BIOS needs beyond the program's own bytes; --match writes them.
    std::span<const BiosRegister> biosRegisters;
    // What the emulator or its BIOS writes at every start, whatever the file holds.
    const char* rewrittenAtStart;
    // Its BIOS asks the drive for the fixed disk's geometry rather than going by the type.
    bool biosAsksDrive;
};

std::span<const Emulator> emulators();
const Emulator& emulatorOf(EmulatorFormat format);

}  // namespace portable
