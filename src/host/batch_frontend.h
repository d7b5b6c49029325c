// The batch front end (--keys): no terminal, keys from the script, virtual
// time that moves only by the program's pauses and the script's waits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/cmos_keeper.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "portable/key_script.h"
#include "portable/screen_text.h"

namespace host {

class BatchFrontEnd : public at::HostHooks {
public:
    // The steps are read where they are, not copied: a long script is held once.
    BatchFrontEnd(at::Machine& machine, at::VirtualTime& time,
                  const std::vector<ScriptStep>& steps, CmosKeeper& keeper,
                  const SignalWatch* signals);

    bool waitForKey(bool mustHaveKey) override;
    void busyWait(int64_t micros) override;
    void bell() override {}

    // The signal that ended the run, 0 if none.
    int stopSignal() const { return stopSignal_; }

private:
    at::Machine& machine_;
    at::VirtualTime& time_;
    const std::vector<ScriptStep>& steps_;
    std::size_t next_ = 0;
    CmosKeeper& keeper_;
    const SignalWatch* signals_;
    int stopSignal_ = 0;
};

}  // namespace host
