// The chipset settings page, CMOS 40h-7Fh. The BIOS reads it at every start,
// so its layout, defaults and checksum are those of the board's BIOS.
#include "chipset/chipset_page.h"

#include <cstddef>

#include "platform/cmos.h"
#include "platform/services.h"
#include "platform/setup_settings.h"

namespace {

// One register and the byte it gets by default. The order of rows matters little, because the
// checksum is taken only after the last row is written.
struct PageDefault {
    uint8_t index;
    uint8_t value;
};

// The whole of 40h-53h, zeros included; the BIOS sums 41h-53h (7Eh/7Fh = 02h/2Ch).
constexpr PageDefault kDefaults286[] = {
    {0x40, 0x80}, {0x41, 0xC0}, {0x42, 0x00}, {0x43, 0x00}, {0x44, 0x00},
    {0x45, 0x45}, {0x46, 0x3E}, {0x47, 0x00}, {0x48, 0x00}, {0x49, 0x0E},
    {0x4A, 0x00}, {0x4B, 0x00}, {0x4C, 0x00}, {0x4D, 0x00}, {0x4E, 0x80},
    {0x4F, 0x2B}, {0x50, 0x10}, {0x51, 0x20}, {0x52, 0x00}, {0x53, 0x00},
};

// Only the non-zero registers; the BIOS sums 41h-6Ah (7Eh/7Fh = 04h/DEh).
constexpr PageDefault kDefaults386[] = {
    {0x40, 0x80}, {0x41, 0x40}, {0x45, 0x05}, {0x46, 0x57}, {0x48, 0x03}, {0x49, 0xF1},
    {0x4D, 0xFF}, {0x4E, 0xFF}, {0x4F, 0xFF}, {0x50, 0x40}, {0x6A, 0x11},
};

// Value sets as bit masks: bit n stands for the value n.
constexpr uint8_t kFlagClear = 0x01;
constexpr uint8_t kFlagSet = 0x02;
constexpr uint8_t kAnyFlag = 0x03;
constexpr uint8_t kAnyType = 0x0F;
// typeSet(2) is 04h, and typeSet(1) | typeSet(2) is 06h, which matches type code 1 or 2. Codes are
// two bits wide, so a set never needs more than the low four bits.
constexpr uint8_t typeSet(uint8_t code) {
    return static_cast<uint8_t>(1u << code);
}

// One row of the DRAM configuration table; the first row that matches gives the class.
struct DramConfigRule {
    uint8_t flag01;
    uint8_t types23;
    uint8_t flags23;
    uint8_t types01;
    uint8_t dramClass;
};

// Order matters for the last row: it takes what the rows for type codes 2 and 3 above it leave
// over, such as bank 2/3 code 2 without its flag and bank 0/1 code 0. The first three rows ignore
// bank 2/3 altogether, because the bank 0/1 flag is clear there. With 80h in the bank 0/1 image,
// the flag is 0 and the code is 2, so the class is 2.
constexpr DramConfigRule kDramConfigRules[] = {
    {kFlagClear, kAnyType, kAnyFlag, typeSet(0), 1},
    {kFlagClear, kAnyType, kAnyFlag, typeSet(1) | typeSet(2), 2},
    {kFlagClear, kAnyType, kAnyFlag, typeSet(3), 3},
    {kFlagSet, typeSet(0), kAnyFlag, typeSet(0), 1},
    {kFlagSet, typeSet(0), kAnyFlag, typeSet(1), 4},
    {kFlagSet, typeSet(0), kAnyFlag, typeSet(2), 5},
    {kFlagSet, typeSet(0), kAnyFlag, typeSet(3), 6},
    {kFlagSet, typeSet(1), kAnyFlag, kAnyType, 16},
    {kFlagSet, typeSet(2), kFlagClear, typeSet(2), 7},
    {kFlagSet, typeSet(3), kFlagClear, typeSet(2), 8},
    {kFlagSet, typeSet(3), kFlagClear, typeSet(3), 9},
    {kFlagSet, typeSet(2), kFlagSet, typeSet(1), 10},
    {kFlagSet, typeSet(2), kFlagSet, typeSet(2), 11},
    {kFlagSet, typeSet(3), kFlagSet, typeSet(1), 12},
    {kFlagSet, typeSet(3), kFlagSet, typeSet(2), 13},
    {kFlagSet, typeSet(3), kFlagSet, typeSet(3), 14},
    {kFlagSet, typeSet(2) | typeSet(3), kAnyFlag, kAnyType, 15},
};

constexpr uint8_t kDramClassPairOf256Only = 5;  // bank 0/1 256 KB / 256 KB, bank 2/3 disabled

template <typename T, size_t N>
constexpr size_t countOf(const T (&)[N]) {
    return N;
}

// Storing and checking the sum both take their upper bound from here, so setup.cpuClass must be
// set before either runs. Any class other than Cpu386 gets the 53h bound.
uint8_t lastSummedRegister() {
    return setup.cpuClass == CpuClass::Cpu386 ? kPageChecksumLast386 : kPageChecksumLast286;
}

// A0h gives type code 2: the mask leaves 80h, and the shift by 6 brings it down to 2.
uint8_t bankType(uint8_t image) {
    return static_cast<uint8_t>((image & kBankTypeMask) >> kBankTypeShift);
}

uint8_t bankFlag(uint8_t image) {
    return (image & kBankSecondFlag) != 0 ? 1 : 0;
}

bool inSet(uint8_t set, uint8_t value) {
    return (set & (1u << value)) != 0;
}

}  // namespace

// Register 40h lies outside the sum, so a change to the shadow bits alone leaves the checksum as
// it was. The 80286 defaults add up to 022Ch, stored as 02h in 7Eh and 2Ch in 7Fh.
uint16_t computeChipsetChecksum() {
    return sumOfRegisters(kPageChecksumFirst, lastSummedRegister(), readCmos);
}

// The sum is taken from CMOS, not from the images, so every register of the page must be written
// before this call. The callers here keep interrupts off around it.
void storeChipsetChecksum() {
    const uint16_t sum = computeChipsetChecksum();
    writeCmos(kPageChecksumHigh, static_cast<uint8_t>(sum >> 8));
    writeCmos(kPageChecksumLow, static_cast<uint8_t>(sum & 0xFF));
}

bool isChipsetPageValid() {
    // The valid bit needs its own test because the sum does not cover 40h. A page of zeros would
    // otherwise pass, as its sum of 0 equals its stored 0.
    if ((readCmos(kShadowRegister) & kPageValid) == 0) return false;
    const uint16_t computed = computeChipsetChecksum();
    const uint16_t stored =
        static_cast<uint16_t>(readCmos(kPageChecksumHigh) << 8 | readCmos(kPageChecksumLow));
    return computed == stored;
}

// Only CMOS changes here. The images in setup.settings keep their old values until
// loadChipsetImages runs.
void writeChipsetDefaults() {
    // Clearing the whole page first is what lets the 80386 table list only its non-zero registers;
    // without it, old bytes would stay in the gaps and enter the sum.
    for (uint16_t index = kPageFirst; index <= kPageLast; ++index) {
        writeCmos(static_cast<uint8_t>(index), 0x00);
    }
    const PageDefault* table = kDefaults286;
    size_t count = countOf(kDefaults286);
    if (setup.cpuClass == CpuClass::Cpu386) {
        table = kDefaults386;
        count = countOf(kDefaults386);
    }
    // The BIOS's own use of the RTC index port must not come between the
    // table and its checksum.
    cpuDisableInterrupts();
    for (size_t i = 0; i < count; ++i) writeCmos(table[i].index, table[i].value);
    storeChipsetChecksum();
    cpuEnableInterrupts();
}

// On an 80386 board only the shadow and bank images are loaded, and the 80286-only images keep
// whatever they held. The bank registers sit at different addresses in the two layouts, while 40h
// is shared.
void loadChipsetImages() {
    SetupSettings& s = setup.settings;
    s.shadowImage = readCmos(kShadowRegister);
    if (setup.cpuClass == CpuClass::Cpu386) {
        s.bank01Image = readCmos(kBank01Register386);
        s.bank23Image = readCmos(kBank23Register386);
        return;
    }
    s.bank01Image = readCmos(kBank01Register286);
    s.bank23Image = readCmos(kBank23Register286);
    // Bits 6-0 are dropped here, so storeChipsetImages later writes them back as zero unless the
    // image is changed in between.
    s.cmos4AImage = readCmos(kCmos4A) & kCmos4AKept;
    s.memoryControlImage = readCmos(kMemoryControlRegister);
    s.emsAddressImage = readCmos(kEmsAddressRegister);
    s.emsSizeImage = readCmos(kEmsSizeRegister);
    s.cmos4DImage = readCmos(kCmos4D);
}

// Works on the images, so it sees edits that are not yet in CMOS. With bank images A0h and 10h,
// the bank 0/1 flag is 1 and its code 2, while the bank 2/3 code is 0, which gives class 5.
uint8_t classifyDramConfig() {
    const uint8_t flag01 = bankFlag(setup.settings.bank01Image);
    const uint8_t type01 = bankType(setup.settings.bank01Image);
    const uint8_t flag23 = bankFlag(setup.settings.bank23Image);
    const uint8_t type23 = bankType(setup.settings.bank23Image);
    for (const DramConfigRule& rule : kDramConfigRules) {
        if (inSet(rule.flag01, flag01) && inSet(rule.types23, type23) &&
            inSet(rule.flags23, flag23) && inSet(rule.types01, type01)) {
            return rule.dramClass;
        }
    }
    // The rows cover every combination of the four fields; 0 is no class.
    return 0;
}

// On an 80286 board this also changes two images before writing them, so the settings in memory
// match what CMOS receives. An 80386 board has its three registers written as they stand.
void storeChipsetImages() {
    SetupSettings& s = setup.settings;
    if (setup.cpuClass == CpuClass::Cpu386) {
        cpuDisableInterrupts();
        writeCmos(kShadowRegister, s.shadowImage);
        writeCmos(kBank01Register386, s.bank01Image);
        writeCmos(kBank23Register386, s.bank23Image);
        storeChipsetChecksum();
        cpuEnableInterrupts();
        return;
    }
    // Bit 6 of 4Fh is worked out afresh at each store, so a value loaded from CMOS does not
    // survive by itself. It is set only for a shadow image of exactly 80h with class 5; a shadow
    // image of 88h clears it.
    if (s.shadowImage == kShadowNotInUse && classifyDramConfig() == kDramClassPairOf256Only) {
        s.memoryControlImage |= kDerivedBit6;
    } else {
        s.memoryControlImage &= static_cast<uint8_t>(~kDerivedBit6);
    }
    // A bank 2/3 image of A0h becomes B0h. The bit is only added here, never removed, and the bank
    // editor leaves it alone because it replaces bits 7-5 at most.
    if ((s.bank23Image & kBankSecondFlag) != 0) s.bank23Image |= kBank23CommitFlag;

    cpuDisableInterrupts();
    writeCmos(kShadowRegister, s.shadowImage);
    writeCmos(kBank01Register286, s.bank01Image);
    writeCmos(kBank23Register286, s.bank23Image);
    writeCmos(kCmos4A, s.cmos4AImage);
    writeCmos(kMemoryControlRegister, s.memoryControlImage);
    writeCmos(kCmos4D, s.cmos4DImage);
    writeCmos(kEmsAddressRegister, s.emsAddressImage);
    writeCmos(kEmsSizeRegister, s.emsSizeImage);
    // This must stay the last write, since it reads the registers above back from CMOS to form the
    // sum.
    storeChipsetChecksum();
    cpuEnableInterrupts();
}
