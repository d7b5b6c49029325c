#include "host/batch_frontend.h"

#include "host/cp437.h"

namespace host {

std::vector<std::string> screenRows(const at::VideoBios& video) {
    std::vector<std::string> rows;
    for (int r = 0; r < at::kTextRows; ++r) {
        std::string bytes;
        if (video.isText()) {
            for (int c = 0; c < video.columns() && c < at::kTextColumns; ++c) {
                bytes += static_cast<char>(video.cell(video.activePage(), r, c).character);
            }
        }
        // 00h shows as a blank cell too.
        while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
        rows.push_back(cp437ToUtf8(bytes));
    }
    return rows;
}

BatchFrontEnd::BatchFrontEnd(at::Machine& machine, at::VirtualTime& time,
                             std::vector<ScriptStep> steps, CmosKeeper& keeper,
                             const SignalWatch* signals)
    : machine_(machine),
      time_(time),
      steps_(std::move(steps)),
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
