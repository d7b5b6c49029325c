#include "machine/chipset.h"

namespace at {

// Without the chipset nothing drives the data port's bus lines on this board: 00h.
uint8_t Chipset::readData() {
    if (!present_) return 0x00;
    if (index_ == kChipsetIdentityRegister) return kChipsetIdentity;
    return regs_[index_];
}

void Chipset::writeData(uint8_t value) {
    if (!present_ || index_ == kChipsetIdentityRegister) return;
    regs_[index_] = value;
}

}  // namespace at
