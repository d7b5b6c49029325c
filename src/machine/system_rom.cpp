#include "machine/system_rom.h"

#include <algorithm>

namespace at {

namespace {
constexpr uint8_t kErasedByte = 0xFF;
// JMP FAR F000:E05B, the AT's power-on entry.
constexpr uint8_t kResetJump[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
constexpr uint16_t kDateOffset = 0xFFF5;
constexpr char kDate[] = "06/15/90";
constexpr uint16_t kChecksumOffset = 0xFFFF;

// The built-in ROM is erased below its last bytes, which are made when the
// program is built: the program carries 16 bytes, not the segment.
constexpr uint16_t kTailOffset = kResetEntryOffset;
using Tail = std::array<uint8_t, kRomSize - kTailOffset>;

constexpr Tail builtInTail() {
    Tail tail{};
    for (uint8_t& b : tail) b = kErasedByte;
    for (std::size_t i = 0; i < sizeof kResetJump; ++i)
        tail[kResetEntryOffset - kTailOffset + i] = kResetJump[i];
    for (std::size_t i = 0; i + 1 < sizeof kDate; ++i)
        tail[kDateOffset - kTailOffset + i] = static_cast<uint8_t>(kDate[i]);
    tail[kModelByteOffset - kTailOffset] = kModelAt;
    // The ROM bytes sum to 00h, as the BIOS's own ROM test expects.
    uint8_t sum = 0;
    for (uint32_t i = 0; i < kChecksumOffset; ++i)
        sum = static_cast<uint8_t>(sum + (i < kTailOffset ? kErasedByte : tail[i - kTailOffset]));
    tail[kChecksumOffset - kTailOffset] = static_cast<uint8_t>(-sum);
    return tail;
}

constexpr Tail kBuiltInTail = builtInTail();

uint8_t builtInByte(uint32_t offset) {
    return offset < kTailOffset ? kErasedByte : kBuiltInTail[offset - kTailOffset];
}

// The whole built-in segment, made on first use (only tests ask for it).
const SystemRom::Segment& builtInSegment() {
    static const SystemRom::Segment segment = [] {
        SystemRom::Segment bytes{};
        for (uint32_t i = 0; i < kRomSize; ++i) bytes[i] = builtInByte(i);
        return bytes;
    }();
    return segment;
}

}  // namespace

SystemRom::SystemRom(const std::vector<uint8_t>& image) {
    if (image.empty()) return;
    fromImage_ = std::make_unique<Segment>();
    fromImage_->fill(kErasedByte);
    // A larger file holds the segment at its end; a smaller one ends at FFFFh.
    std::size_t n = std::min<std::size_t>(image.size(), kRomSize);
    std::copy(image.end() - static_cast<std::ptrdiff_t>(n), image.end(),
              fromImage_->end() - static_cast<std::ptrdiff_t>(n));
}

const SystemRom::Segment& SystemRom::bytes() const {
    return fromImage_ ? *fromImage_ : builtInSegment();
}

uint8_t SystemRom::read(uint16_t segment, uint16_t offset) const {
    uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    uint32_t base = static_cast<uint32_t>(kRomSegment) << 4;
    if (linear < base || linear >= base + kRomSize) return 0xFF;
    return fromImage_ ? (*fromImage_)[linear - base] : builtInByte(linear - base);
}

}  // namespace at
