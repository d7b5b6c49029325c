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

// Made when the program is built: a run only maps the pages it reads.
constexpr SystemRom::Segment builtInRom() {
    SystemRom::Segment bytes{};
    for (uint8_t& b : bytes) b = kErasedByte;
    for (std::size_t i = 0; i < sizeof kResetJump; ++i) bytes[kResetEntryOffset + i] = kResetJump[i];
    for (std::size_t i = 0; i + 1 < sizeof kDate; ++i)
        bytes[kDateOffset + i] = static_cast<uint8_t>(kDate[i]);
    bytes[kModelByteOffset] = kModelAt;
    // The ROM bytes sum to 00h, as the BIOS's own ROM test expects.
    uint8_t sum = 0;
    for (uint32_t i = 0; i < kChecksumOffset; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    bytes[kChecksumOffset] = static_cast<uint8_t>(-sum);
    return bytes;
}

constexpr SystemRom::Segment kBuiltInRom = builtInRom();
}  // namespace

SystemRom::SystemRom(const std::vector<uint8_t>& image) : bytes_(&kBuiltInRom) {
    if (image.empty()) return;
    fromImage_ = std::make_unique<Segment>();
    fromImage_->fill(kErasedByte);
    // A larger file holds the segment at its end; a smaller one ends at FFFFh.
    std::size_t n = std::min<std::size_t>(image.size(), kRomSize);
    std::copy(image.end() - static_cast<std::ptrdiff_t>(n), image.end(),
              fromImage_->end() - static_cast<std::ptrdiff_t>(n));
    bytes_ = fromImage_.get();
}

uint8_t SystemRom::read(uint16_t segment, uint16_t offset) const {
    uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    uint32_t base = static_cast<uint32_t>(kRomSegment) << 4;
    if (linear < base || linear >= base + kRomSize) return 0xFF;
    return (*bytes_)[linear - base];
}

}  // namespace at
