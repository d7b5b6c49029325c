// Writing the working copy back to CMOS and restarting the machine, so that
// the BIOS applies the new configuration during its power-on self test.
#include "control/commit.h"

#include "chipset/chipset_page.h"
#include "control/cmos_check.h"
#include "platform/cmos.h"
#include "platform/services.h"
#include "platform/setup_settings.h"

namespace {

constexpr uint8_t kDisplayFieldClear = static_cast<uint8_t>(~kEquipDisplayMask);
constexpr uint8_t kHighNibbleMask = 0xF0;
constexpr uint8_t kLowNibbleMask = 0x0F;

// Base memory registers 15h/16h for each code of the working copy.
constexpr uint8_t kBase256High = 0x01;  // 0100h
constexpr uint8_t kBase512High = 0x02;  // 0200h
constexpr uint8_t kBase640Low = 0x80;   // 0280h
constexpr uint8_t kBase640High = 0x02;

void writeBaseMemory(uint8_t code) {
    writeCmos(kCmosBaseMemoryLow, 0x00);
    if (code == kBaseCode256Kb) {
        writeCmos(kCmosBaseMemoryHigh, kBase256High);
    } else if (code == kBaseCode512Kb) {
        writeCmos(kCmosBaseMemoryHigh, kBase512High);
    } else {
        // 640 KB, also for a size that was not one of the three when loaded.
        writeCmos(kCmosBaseMemoryHigh, kBase640High);
        writeCmos(kCmosBaseMemoryLow, kBase640Low);
    }
}

uint8_t disketteEquipmentBits(const SetupSettings& s) {
    const int drives = (s.floppyTypeA != 0 ? 1 : 0) + (s.floppyTypeB != 0 ? 1 : 0);
    if (drives == 0) return 0;
    if (drives == 1) return kEquipDiskettes;
    return kEquipDiskettes | kEquipTwoDiskettes;
}

// A type in the nibble itself, or nibble Fh with the type in its own register.
void writeFixedDisk(uint8_t type, bool extended, bool highNibble, uint8_t extendedRegister) {
    const uint8_t nibble = extended ? kFixedDiskTypeInExtended : (type & kDriveNibbleMask);
    const uint8_t types = readCmos(kCmosFixedDiskTypes);
    uint8_t updated;
    if (highNibble) {
        updated = static_cast<uint8_t>((types & kLowNibbleMask) | (nibble << kDriveNibbleShift));
    } else {
        updated = static_cast<uint8_t>((types & kHighNibbleMask) | nibble);
    }
    writeCmos(kCmosFixedDiskTypes, updated);
    writeCmos(extendedRegister, extended ? type : 0x00);
}

void storeStandardChecksum() {
    const uint16_t sum = sumOfRegisters(kCmosChecksumFirst, kCmosChecksumLast, readCmos);
    writeCmos(kCmosChecksumHigh, static_cast<uint8_t>(sum >> 8));
    writeCmos(kCmosChecksumLow, static_cast<uint8_t>(sum & 0xFF));
}

}  // namespace

void commitAndRestart() {
    const SetupSettings& s = setup.settings;
    writeCmos(kCmosDiagnostic, 0x00);
    // The equipment byte is rebuilt from nothing: bits 3-1 (the coprocessor
    // bit among them) are left for the BIOS to find again.
    writeCmos(kCmosEquipment, 0x00);
    writeBaseMemory(s.baseMemoryCode);
    writeCmos(kCmosExtendedMemoryLow, static_cast<uint8_t>(s.extendedMemoryKb & 0xFF));
    writeCmos(kCmosExtendedMemoryHigh, static_cast<uint8_t>(s.extendedMemoryKb >> 8));
    writeCmos(kCmosEquipment, static_cast<uint8_t>((readCmos(kCmosEquipment) & kDisplayFieldClear) |
                                                   (s.displayType << kEquipDisplayShift)));
    writeCmos(kCmosDisketteTypes, static_cast<uint8_t>(s.floppyTypeA << kDriveNibbleShift));
    writeCmos(
        kCmosDisketteTypes,
        static_cast<uint8_t>((readCmos(kCmosDisketteTypes) & kHighNibbleMask) | s.floppyTypeB));
    writeCmos(kCmosEquipment,
              static_cast<uint8_t>(readCmos(kCmosEquipment) | disketteEquipmentBits(s)));
    writeFixedDisk(s.hardDiskTypeC, (s.hardDiskExtendedTypes & kExtendedTypeBitC) != 0, true,
                   kCmosFixedDiskTypeC);
    writeFixedDisk(s.hardDiskTypeD, (s.hardDiskExtendedTypes & kExtendedTypeBitD) != 0, false,
                   kCmosFixedDiskTypeD);
    writeCmos(kCmosReserved11, 0x00);
    writeCmos(kCmosReserved13, 0x00);
    for (uint8_t index = kCmosFirstUnused; index <= kCmosLastUnused; ++index) {
        writeCmos(index, 0x00);
    }
    storeStandardChecksum();
    if (setup.chipsetMode == ChipsetMode::Extended) storeChipsetImages();
    jumpToResetEntry();
}
