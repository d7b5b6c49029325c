// The CMOS check at start: diagnostic report, standard and chipset defaults,
// loading of the working copy.
#pragma once

#include <cstdint>

// Base memory sizes in KB and the codes of the working copy.
inline constexpr uint16_t kBaseMemorySize256Kb = 0x0100;
inline constexpr uint16_t kBaseMemorySize512Kb = 0x0200;
inline constexpr uint16_t kBaseMemorySize640Kb = 0x0280;
inline constexpr uint8_t kBaseCode256Kb = 1;
inline constexpr uint8_t kBaseCode512Kb = 2;
inline constexpr uint8_t kBaseCode640Kb = 3;
inline constexpr uint8_t kBaseCodeOtherSize = 0xFF;

// Nibbles of 10h and 12h: drive A or C high, drive B or D low.
inline constexpr uint8_t kDriveNibbleShift = 4;
inline constexpr uint8_t kDriveNibbleMask = 0x0F;
inline constexpr uint8_t kFixedDiskTypeInExtended = 0x0F;
inline constexpr uint8_t kExtendedTypeBitC = 0x01;  // bits of hardDiskExtendedTypes
inline constexpr uint8_t kExtendedTypeBitD = 0x02;

// The whole check; the working copy is ready for the main menu after it.
void runCmosCheck();
uint8_t reportDiagnosticStatus();
void writeStandardDefaults();
void loadSetupSettings();
