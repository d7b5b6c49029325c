// The standard CMOS register map of the AT and the checksum its BIOS keeps:
// the one map the program, the virtual AT and the host all use. Constants
// and one routine only, so every layer can include it.
#pragma once

#include <cstdint>

inline constexpr uint16_t kCmosIndexPort = 0x70;
inline constexpr uint16_t kCmosDataPort = 0x71;

// Standard register map: the clock (packed BCD or binary, as register B says)...
inline constexpr uint8_t kCmosSeconds = 0x00;
inline constexpr uint8_t kCmosMinutes = 0x02;
inline constexpr uint8_t kCmosHours = 0x04;
inline constexpr uint8_t kCmosDayOfWeek = 0x06;
inline constexpr uint8_t kCmosDayOfMonth = 0x07;
inline constexpr uint8_t kCmosMonth = 0x08;
inline constexpr uint8_t kCmosYear = 0x09;
inline constexpr uint8_t kCmosStatusA = 0x0A;
inline constexpr uint8_t kCmosStatusB = 0x0B;
inline constexpr uint8_t kCmosStatusC = 0x0C;
inline constexpr uint8_t kCmosStatusD = 0x0D;
// ... and what the BIOS keeps.
inline constexpr uint8_t kCmosDiagnostic = 0x0E;
inline constexpr uint8_t kCmosDisketteTypes = 0x10;
inline constexpr uint8_t kCmosReserved11 = 0x11;
inline constexpr uint8_t kCmosFixedDiskTypes = 0x12;
inline constexpr uint8_t kCmosReserved13 = 0x13;
inline constexpr uint8_t kCmosEquipment = 0x14;
inline constexpr uint8_t kCmosBaseMemoryLow = 0x15;
inline constexpr uint8_t kCmosBaseMemoryHigh = 0x16;
inline constexpr uint8_t kCmosExtendedMemoryLow = 0x17;
inline constexpr uint8_t kCmosExtendedMemoryHigh = 0x18;
inline constexpr uint8_t kCmosFixedDiskTypeC = 0x19;
inline constexpr uint8_t kCmosFixedDiskTypeD = 0x1A;
inline constexpr uint8_t kCmosFirstUnused = 0x1B;
inline constexpr uint8_t kCmosLastUnused = 0x2D;
inline constexpr uint8_t kCmosChecksumHigh = 0x2E;
inline constexpr uint8_t kCmosChecksumLow = 0x2F;
inline constexpr uint8_t kCmosChecksumFirst = 0x10;  // the standard checksum covers 10h-2Dh
inline constexpr uint8_t kCmosChecksumLast = 0x2D;
inline constexpr uint8_t kCmosCentury = 0x32;  // BCD, read and set by the BIOS clock services

// Diagnostic status byte (0Eh).
inline constexpr uint8_t kDiagLostPower = 0x80;
inline constexpr uint8_t kDiagChecksumBad = 0x40;
inline constexpr uint8_t kDiagConfiguration = 0x20;
inline constexpr uint8_t kDiagMemorySize = 0x10;
inline constexpr uint8_t kDiagFixedDisk = 0x08;
inline constexpr uint8_t kDiagTimeInvalid = 0x04;

// Equipment byte (14h).
inline constexpr uint8_t kEquipDiskettes = 0x01;
inline constexpr uint8_t kEquipDisplayMask = 0x30;
inline constexpr uint8_t kEquipDisplayShift = 4;
inline constexpr uint8_t kEquipTwoDiskettes = 0x40;

// The BIOS's checksum: the 16-bit sum of the registers first..last, as read
// gives them (the ports, a copy of the RAM, the chip's own cells).
template <typename ReadRegister>
constexpr uint16_t sumOfRegisters(uint8_t first, uint8_t last, ReadRegister read) {
    uint16_t sum = 0;
    for (uint8_t index = first; index <= last; ++index) {
        sum = static_cast<uint16_t>(sum + read(index));
    }
    return sum;
}

// True when 2Eh/2Fh (high byte first) hold the sum of 10h-2Dh.
template <typename ReadRegister>
constexpr bool standardChecksumMatches(ReadRegister read) {
    const uint16_t stored =
        static_cast<uint16_t>(read(kCmosChecksumHigh) << 8 | read(kCmosChecksumLow));
    return sumOfRegisters(kCmosChecksumFirst, kCmosChecksumLast, read) == stored;
}
