// Chipset configuration registers at ports 22h (index) and 23h (data).
#pragma once

#include <array>
#include <cstdint>

namespace at {

inline constexpr uint8_t kChipsetIdentityRegister = 0x64;
inline constexpr uint8_t kChipsetIdentity =
    0x5A;  // what register 64h answers on a board with the chipset

class Chipset {
public:
    // Without the chipset, busFloats says nothing drives the data lines (FFh);
    // otherwise the board pulls them low (00h).
    explicit Chipset(bool present, bool busFloats = false)
        : present_(present), busFloats_(busFloats) {}
    bool present() const { return present_; }
    void writeIndex(uint8_t value) { index_ = value; }
    uint8_t readData();
    void writeData(uint8_t value);
    uint8_t reg(uint8_t index) const { return regs_[index]; }

private:
    bool present_;
    bool busFloats_;
    uint8_t index_ = 0;
    std::array<uint8_t, 256> regs_{};
};

}  // namespace at
