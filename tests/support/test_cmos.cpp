/*
 * Assembles a CMOS image from zeros: sparse tables of index and value are laid over it, then the
 * checksums are computed from the result. The order matters, as a summed byte changed afterwards
 * leaves the checksum stale until the matching fix function is called again. The chipset page is
 * added only when the image reaches index 7Fh.
 */
#include "support/test_cmos.h"

namespace testing_at {

namespace {

struct CmosByte {
    uint8_t index;
    uint8_t value;
};

// 1990-06-15 (a Friday) 12:00:00, BCD, 24-hour clock running.
constexpr CmosByte kClock[] = {
    {0x00, 0x00}, {0x02, 0x00}, {0x04, 0x12}, {0x06, 0x06}, {0x07, 0x15}, {0x08, 0x06},
    {0x09, 0x90}, {0x0A, 0x26}, {0x0B, 0x02}, {0x0D, 0x80}, {0x0E, 0x00}, {0x32, 0x19},
};
// A 1.2 MB and a 1.44 MB diskette, no fixed disk, two drives and display code 2,
// 640 KB base and 3072 KB extended memory.
constexpr CmosByte kStandard[] = {
    {0x10, 0x24}, {0x12, 0x00}, {0x14, 0x61}, {0x15, 0x80},
    {0x16, 0x02}, {0x17, 0x00}, {0x18, 0x0C},
};
constexpr CmosByte kChipset286[] = {
    {0x40, 0x80}, {0x41, 0xC0}, {0x45, 0x45}, {0x46, 0x3E}, {0x49, 0x0E},
    {0x4E, 0x80}, {0x4F, 0x2B}, {0x50, 0x10}, {0x51, 0x20},
};
constexpr CmosByte kChipset386[] = {
    {0x40, 0x80}, {0x41, 0x40}, {0x45, 0x05}, {0x46, 0x57}, {0x48, 0x03}, {0x49, 0xF1},
    {0x4D, 0xFF}, {0x4E, 0xFF}, {0x4F, 0xFF}, {0x50, 0x40}, {0x6A, 0x11},
};

constexpr uint8_t kStandardFirst = 0x10, kStandardLast = 0x2D, kStandardHigh = 0x2E;
// The sum starts at 41h, so byte 40h, though set in both chipset tables, is not covered; 6Ah
// counts on the 80386 only.
constexpr uint8_t kPageFirst = 0x41, kPageLast286 = 0x53, kPageLast386 = 0x6A, kPageHigh = 0x7E;

template <std::size_t N>
void put(std::vector<uint8_t>& cmos, const CmosByte (&bytes)[N]) {
    for (const CmosByte& b : bytes) {
        if (b.index < cmos.size()) cmos[b.index] = b.value;
    }
}

void storeSum(std::vector<uint8_t>& cmos, unsigned first, unsigned last, unsigned high) {
    // high lies above last in both uses, so this one check covers the summed range as well as the
    // two stored bytes.
    if (high + 1 >= cmos.size()) return;
    uint16_t sum = 0;
    for (unsigned i = first; i <= last; ++i) sum = static_cast<uint16_t>(sum + cmos[i]);
    // High byte first: the standard table sums to 0113h, so 2Eh gets 01h and 2Fh gets 13h.
    cmos[high] = static_cast<uint8_t>(sum >> 8);
    cmos[high + 1] = static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

std::vector<uint8_t> validCmos(at::CpuModel cpu, std::size_t size) {
    std::vector<uint8_t> cmos(size, 0x00);
    put(cmos, kClock);
    put(cmos, kStandard);
    fixStandardChecksum(cmos);
    if (size > kPageHigh + 1) {
        if (cpu == at::CpuModel::I80386)
            put(cmos, kChipset386);
        else
            put(cmos, kChipset286);
        fixChipsetChecksum(cmos, cpu);
    }
    return cmos;
}

void fixStandardChecksum(std::vector<uint8_t>& cmos) {
    storeSum(cmos, kStandardFirst, kStandardLast, kStandardHigh);
}

void fixChipsetChecksum(std::vector<uint8_t>& cmos, at::CpuModel cpu) {
    storeSum(cmos, kPageFirst, cpu == at::CpuModel::I80386 ? kPageLast386 : kPageLast286,
             kPageHigh);
}

}  // namespace testing_at
