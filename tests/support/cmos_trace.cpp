/*
 * Walks the machine's recorded events once, carrying the index along, to pair data port accesses
 * with their register; the write list is filtered from that result.
 */
#include "support/cmos_trace.h"

#include "platform/cmos_map.h"

namespace testing_at {

std::vector<CmosAccess> cmosAccesses(const ScriptedAt& at) {
    std::vector<CmosAccess> out;
    uint8_t index = 0;
    for (const at::TraceEvent& e : at.machine.trace.events) {
        const bool write = e.kind == at::TraceKind::PortOut;
        // The index outlives a data access, so two data accesses after one index write both report
        // it.
        if (write && e.port == kCmosIndexPort) index = e.value;
        if ((write || e.kind == at::TraceKind::PortIn) && e.port == kCmosDataPort)
            out.push_back({write, index, e.value, e.interruptsEnabled});
    }
    return out;
}

std::vector<uint8_t> cmosWrites(const ScriptedAt& at) {
    std::vector<uint8_t> out;
    for (const CmosAccess& access : cmosAccesses(at)) {
        if (access.write) out.push_back(access.index);
    }
    return out;
}

}  // namespace testing_at
