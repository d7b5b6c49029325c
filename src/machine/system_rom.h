// The system ROM segment F000h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace at {

inline constexpr uint32_t kRomSize = 0x10000;
inline constexpr uint16_t kRomSegment = 0xF000;
inline constexpr uint16_t kModelByteOffset = 0xFFFE;
inline constexpr uint16_t kResetEntryOffset = 0xFFF0;
inline constexpr uint8_t kModelAt = 0xFC;

class SystemRom {
public:
    using Segment = std::array<uint8_t, kRomSize>;

    // image: exactly 64 KiB, or empty for the built-in ROM (model byte FCh, a
    // reset entry, no vendor text).
    explicit SystemRom(const std::vector<uint8_t>& image);
    uint8_t read(uint16_t segment, uint16_t offset) const;  // FFh outside F000h
    const Segment& bytes() const;

private:
    // A ROM file's segment; null for the built-in one, which every machine shares.
    std::unique_ptr<Segment> fromImage_;
};

}  // namespace at
