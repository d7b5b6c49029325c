#include "machine/cpu.h"

namespace at {

namespace {
constexpr uint16_t kFlagsBit15 = 0x8000;
}

void Cpu::loadFlags(uint16_t value) {
    // Real mode: the 80286 forces IOPL, NT and bit 15 to 0; the 80386 keeps
    // IOPL and NT but bit 15 is always 0.
    uint16_t cleared = model_ == CpuModel::I80286 ? (kFlagsIoplNt | kFlagsBit15) : kFlagsBit15;
    flags_ = static_cast<uint16_t>((value & ~cleared) | kFlagsAlwaysOne);
}

void Cpu::setInterrupts(bool enabled) {
    flags_ = enabled ? static_cast<uint16_t>(flags_ | kFlagInterrupt)
                     : static_cast<uint16_t>(flags_ & ~kFlagInterrupt);
}

}  // namespace at
