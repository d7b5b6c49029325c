/*
 * Answers each wait for a key with one script step, and stops the machine once a signal is pending
 * or the script has run out.
 */
#include "host/batch_frontend.h"

#include "machine/cannot_happen.h"

namespace host {

BatchFrontEnd::BatchFrontEnd(at::Machine& machine, at::VirtualTime& time,
                             const portable::KeyScript& keys, const SignalWatch* signals)
    : machine_(machine), time_(time), keys_(keys.text, keys.lineBreaks), signals_(signals) {}

bool BatchFrontEnd::waitForKey(bool) {
    // Looked at before the script moves on, so a pending signal uses up no step.
    if (signals_ != nullptr && signals_->pending() != 0) {
        stopSignal_ = signals_->pending();
        machine_.stop(at::RunEnd::Stopped);
        return false;
    }
    const std::optional<portable::ScriptStep> step = keys_.next();
    if (!step) {
        if (keys_.mistake()) at::cannotHappen("a mistake in a key script checked before the run");
        machine_.stop(at::RunEnd::KeysRanOut);
        return false;
    }
    // A wait step returns true with no key pushed; only the time has moved.
    if (step->waitMicros != 0) {
        time_.advance(step->waitMicros);
    } else {
        machine_.keyboard.push(step->key);
    }
    return true;
}

void BatchFrontEnd::busyWait(int64_t micros) {
    time_.advance(micros);
}

}  // namespace host
