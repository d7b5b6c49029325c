#include "portable/emulators.h"

namespace portable {

namespace {

// Bochs' BIOS boots from the devices of 3Dh (first in the low nibble, second in
// the high one) and 38h (third in the high nibble), and answers INT 15h 88h
// from 30h/31h; its 32-bit part sizes the memory from 34h/35h (64 KB units
// above 16 MB) when they are not 0. With a CMOS file Bochs itself writes none
// of them.
constexpr BiosRegister kBochsRegisters[] = {
    {.index = 0x30, .holds = BiosByte::ExtendedMemory},
    {.index = 0x31, .holds = BiosByte::ExtendedMemory},
    {.index = 0x34, .holds = BiosByte::MemoryAbove16M},
    {.index = 0x35, .holds = BiosByte::MemoryAbove16M},
    {.index = 0x38, .holds = BiosByte::BootOrder},
    {.index = 0x3D, .holds = BiosByte::BootOrder},
};

constexpr Emulator kEmulators[] = {
    {.format = EmulatorFormat::Bochs,
     .name = "Bochs",
     .configName = "bochsrc",
     .recognisedBy = "option lines of the form NAME: VALUE (floppya:, ata0-master:, megs:, ...)",
     .nvrFile = "the file of its cmosimage: line",
     .nvrSize = 128,
     .biosRegisters = kBochsRegisters,
     .rewrittenAtStart = "the clock (from the host), 14h, the century at 32h and the checksum at "
                         "2Eh/2Fh",
     .biosAsksDrive = true},
    {.format = EmulatorFormat::Box86,
     .name = "86Box",
     .configName = "86Box configuration",
     .recognisedBy = "INI sections such as [Machine] and [Floppy and CD-ROM drives]",
     .nvrFile = "nvr/MACHINE.nvr beside its configuration",
     .nvrSize = 128,
     .biosRegisters = {},
     .rewrittenAtStart = "the clock (with its time synchronisation on) and registers A and B",
     .biosAsksDrive = false},
    {.format = EmulatorFormat::PCem,
     .name = "PCem",
     .configName = "PCem configuration",
     .recognisedBy = "NAME = VALUE lines before any section, such as model = and drive_a_type =",
     .nvrFile = "CONFIG.ROM.nvr",
     .nvrSize = 128,
     .biosRegisters = {},
     .rewrittenAtStart = "nothing but what its emulated BIOS writes",
     .biosAsksDrive = false},
};

}  // namespace

std::span<const Emulator> emulators() {
    return kEmulators;
}

const Emulator& emulatorOf(EmulatorFormat format) {
    for (const Emulator& emulator : kEmulators) {
        if (emulator.format == format) return emulator;
    }
    return kEmulators[0];
}

}  // namespace portable
