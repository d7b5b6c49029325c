#include "machine/chipset.h"

namespace at {

// Without the chipset nothing drives the data port: a board with pull-downs
// reads 00h, one whose lines float high (most boards, PC emulators) FFh.
uint8_t Chipset::readData() {
    if (!present()) return ports_ == ChipsetPorts::Floating ? 0xFF : 0x00;
    if (index_ == kChipsetIdentityRegister) return kChipsetIdentity;
    return regs_[index_];
}

void Chipset::writeData(uint8_t value) {
    if (!present() || index_ == kChipsetIdentityRegister) return;
    regs_[index_] = value;
}

}  // namespace at
