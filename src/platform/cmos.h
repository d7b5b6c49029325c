// CMOS RAM of the real-time clock, the BIOS clock services and the standard
// CMOS register map.
#pragma once

#include <cstdint>

inline constexpr uint16_t kCmosIndexPort = 0x70;
inline constexpr uint16_t kCmosDataPort = 0x71;

// Standard register map.
inline constexpr uint8_t kCmosDayOfWeek = 0x06;
inline constexpr uint8_t kCmosStatusA = 0x0A;
inline constexpr uint8_t kCmosStatusB = 0x0B;
inline constexpr uint8_t kCmosStatusC = 0x0C;
inline constexpr uint8_t kCmosStatusD = 0x0D;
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

uint8_t readCmos(uint8_t index);
void writeCmos(uint8_t index, uint8_t value);

struct ClockDate {
    uint8_t century, year, month, day;  // packed BCD
};
struct ClockTime {
    uint8_t hours, minutes, seconds;    // packed BCD
};
ClockDate readClockDate();
void setClockDate(ClockDate date);
ClockTime readClockTime();
void setClockTime(ClockTime time);

uint16_t bcdToBinary(uint16_t bcd);
