// The program's CMOS accesses as the machine's trace records them: each
// access of the data port with the index last written to the index port.
#pragma once

#include <cstdint>
#include <vector>

#include "support/scripted_at.h"

namespace testing_at {

struct CmosAccess {
    bool write;
    uint8_t index;  // as written to 70h, the NMI mask bit included
    uint8_t value;
    bool interruptsEnabled;
};

// Every CMOS register access of the run, in order.
std::vector<CmosAccess> cmosAccesses(const ScriptedAt& at);
// The indexes of the CMOS writes of the run, in order.
std::vector<uint8_t> cmosWrites(const ScriptedAt& at);

}  // namespace testing_at
