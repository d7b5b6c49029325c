#include "host/batch_frontend.h"

namespace host {

BatchFrontEnd::BatchFrontEnd(at::Machine& machine, at::VirtualTime& time,
                             const std::vector<ScriptStep>& steps, CmosKeeper& keeper,
                             const SignalWatch* signals)
    : machine_(machine),
      time_(time),
      steps_(steps),
      keeper_(keeper),
      signals_(signals) {}

bool BatchFrontEnd::waitForKey(bool) {
    if (signals_ != nullptr && signals_->pending() != 0) {
        stopSignal_ = signals_->pending();
        machine_.stop(at::RunEnd::Stopped);
        return false;
    }
    if (!keeper_.saveIfDirty()) {
        machine_.stop(at::RunEnd::HostError);
        return false;
    }
    if (next_ == steps_.size()) {
        machine_.stop(at::RunEnd::KeysRanOut);
        return false;
    }
    const ScriptStep& step = steps_[next_++];
    if (step.waitMicros != 0) {
        time_.advance(step.waitMicros);
    } else {
        machine_.keyboard.push(step.key);
    }
    return true;
}

void BatchFrontEnd::busyWait(int64_t micros) {
    time_.advance(micros);
}

}  // namespace host
