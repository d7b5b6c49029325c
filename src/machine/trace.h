// What the program did to the machine, in order, for tests. It is off unless a
// test switches it on: a shipped run keeps no record, so its memory stays flat
// however long it runs.
#pragma once

#include <cstdint>
#include <vector>

namespace at {

enum class TraceKind : uint8_t {
    PortIn,     // port, value read
    PortOut,    // port, value written
    Service,    // service = interrupt << 8 | function (0x1A03 is INT 1Ah 03h)
    LoadFlags,  // value16 = the word loaded (POPF)
    DisableInterrupts,
    EnableInterrupts,
    CountDown,  // one busy countdown of 65,536 iterations
    ResetJump,  // far jump to F000:FFF0
};

struct TraceEvent {
    TraceKind kind;
    bool interruptsEnabled;  // IF when the event happened (before it, for CLI/STI/POPF)
    uint16_t port;
    uint8_t value;
    uint16_t service;
    uint16_t value16;  // LoadFlags: the word; Service: its main argument (see services_machine.cpp)
};

struct Trace {
    bool enabled = false;
    std::vector<TraceEvent> events;
    void add(const TraceEvent& event) {
        if (enabled) events.push_back(event);
    }
    void clear() { events.clear(); }
};

}  // namespace at
