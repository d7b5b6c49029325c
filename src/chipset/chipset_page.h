// The chipset settings page, CMOS 40h-7Fh: its layouts, images, defaults,
// checksum and validity.
#pragma once

#include <cstdint>

inline constexpr uint8_t kPageFirst = 0x40;
inline constexpr uint8_t kPageLast = 0x7F;
inline constexpr uint8_t kPageChecksumFirst = 0x41;
inline constexpr uint8_t kPageChecksumLast286 = 0x53;
inline constexpr uint8_t kPageChecksumLast386 = 0x6A;
inline constexpr uint8_t kPageChecksumHigh = 0x7E;
inline constexpr uint8_t kPageChecksumLow = 0x7F;

inline constexpr uint8_t kShadowRegister = 0x40;
inline constexpr uint8_t kPageValid = 0x80;       // bit 7 of 40h
inline constexpr uint8_t kShadowBios = 0x08;
inline constexpr uint8_t kShadowVideo = 0x04;
inline constexpr uint8_t kShadowKeptMask = 0x8C;
inline constexpr uint8_t kShadowNotInUse = 0x80;  // the only value of 40h that means no shadow RAM

// Cpu286 layout.
inline constexpr uint8_t kCmos4A = 0x4A;
inline constexpr uint8_t kCmos4D = 0x4D;
inline constexpr uint8_t kBank01Register286 = 0x4E;
inline constexpr uint8_t kMemoryControlRegister = 0x4F;
inline constexpr uint8_t kBank23Register286 = 0x50;
inline constexpr uint8_t kEmsAddressRegister = 0x51;
inline constexpr uint8_t kEmsSizeRegister = 0x53;
// Cpu386 layout.
inline constexpr uint8_t kBank01Register386 = 0x50;
inline constexpr uint8_t kBank23Register386 = 0x52;

// Bank registers.
inline constexpr uint8_t kBankTypeMask = 0xC0;   // bits 7-6: type code
inline constexpr uint8_t kBankTypeShift = 6;
inline constexpr uint8_t kBankSecondFlag = 0x20; // bit 5 (Cpu286)
inline constexpr uint8_t kBank23CommitFlag = 0x10; // bit 4 of 50h (Cpu286)
inline constexpr uint8_t kCmos4AKept = 0x80;

// Memory control register 4Fh (Cpu286).
inline constexpr uint8_t kPageMode = 0x80;
inline constexpr uint8_t kDerivedBit6 = 0x40;
inline constexpr uint8_t kOneWaitState = 0x20;
inline constexpr uint8_t kEmsEnabled = 0x10;

uint16_t computeChipsetChecksum();
void storeChipsetChecksum();
bool isChipsetPageValid();
void writeChipsetDefaults();
void loadChipsetImages();
uint8_t classifyDramConfig();   // DramConfigClass 1..16
void storeChipsetImages();
