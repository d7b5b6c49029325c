// The batch front end (--keys): no terminal, keys from the script, virtual
// time that moves only by the program's pauses and the script's waits. The
// CMOS is saved once, when the run ends: nobody is at the keyboard whose work
// a killed batch run could lose.
#pragma once

#include "host/signals.h"
#include "machine/machine.h"
#include "portable/key_script.h"

namespace host {

class BatchFrontEnd : public at::HostHooks {
public:
    // The script is read where it is, a step at a time; it was checked whole before.
    BatchFrontEnd(at::Machine& machine, at::VirtualTime& time, const portable::KeyScript& keys,
                  const SignalWatch* signals);

    bool waitForKey(bool mustHaveKey) override;
    void busyWait(int64_t micros) override;
    void bell() override {}

    // The signal that ended the run, 0 if none.
    int stopSignal() const { return stopSignal_; }

private:
    at::Machine& machine_;
    at::VirtualTime& time_;
    portable::KeyScriptReader keys_;
    const SignalWatch* signals_;
    int stopSignal_ = 0;
};

}  // namespace host
