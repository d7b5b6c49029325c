// Chipset configuration registers at ports 22h (index) and 23h (data).
#pragma once

#include <array>
#include <cstdint>

namespace at {

inline constexpr uint8_t kChipsetIdentityRegister = 0x64;
inline constexpr uint8_t kChipsetIdentity =
    0x5A;  // what register 64h answers on a board with the chipset

// What answers at the chipset's ports: its registers, or without the chipset
// the data lines, pulled low by the board (00h) or left floating high (FFh).
enum class ChipsetPorts : uint8_t { Registers, PulledLow, Floating };

class Chipset {
public:
    explicit Chipset(ChipsetPorts ports) : ports_(ports) {}
    bool present() const { return ports_ == ChipsetPorts::Registers; }
    void writeIndex(uint8_t value) { index_ = value; }
    uint8_t readData();
    void writeData(uint8_t value);
    uint8_t reg(uint8_t index) const { return regs_[index]; }

private:
    ChipsetPorts ports_;
    uint8_t index_ = 0;
    std::array<uint8_t, 256> regs_{};
};

}  // namespace at
