// What the editor tests look at besides the screen: service calls in the
// trace and the screen as it stood during the program's short pauses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_at.h"

namespace editor_checks {

inline constexpr uint16_t kSetClockTime = 0x1A03;
inline constexpr uint16_t kSetClockDate = 0x1A05;
inline constexpr uint16_t kScrollDown = 0x1007;
inline constexpr uint16_t kVisibleCursor = 0x0607;  // the shape runEditor starts with

inline int serviceCalls(const at::Machine& machine, uint16_t service) {
    int calls = 0;
    for (const at::TraceEvent& e : machine.trace.events) {
        if (e.kind == at::TraceKind::Service && e.service == service) ++calls;
    }
    return calls;
}

// Rows first..last of the screen, trailing blanks removed.
inline std::vector<std::string> rows(const testing_at::ScriptedAt& at, int first, int last) {
    std::vector<std::string> result;
    for (int r = first; r <= last; ++r) result.push_back(at.row(r));
    return result;
}

// Records one screen row each time the program makes the machine wait in a
// busy loop, so a message that is cleared after the short pause can be seen.
class PauseWatch : public at::HostHooks {
public:
    PauseWatch(testing_at::ScriptedAt& at, int row)
        : at_(at), inner_(at.machine.hooks()), row_(row) {
        at_.machine.setHooks(this);
    }
    ~PauseWatch() override { at_.machine.setHooks(inner_); }

    bool waitForKey(bool mustHaveKey) override { return inner_->waitForKey(mustHaveKey); }
    void busyWait(int64_t micros) override {
        shown.push_back(at_.row(row_));
        inner_->busyWait(micros);
    }
    void bell() override { inner_->bell(); }

    std::vector<std::string> shown;

private:
    testing_at::ScriptedAt& at_;
    at::HostHooks* inner_;
    int row_;
};

}  // namespace editor_checks
