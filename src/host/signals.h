// SIGTERM, SIGHUP and SIGINT during a run: the handler only notes the signal
// and wakes the key wait through a pipe; the run then ends at the next key
// wait, saves what was written and restores the terminal.
#pragma once

namespace host {

class SignalWatch {
public:
    SignalWatch();   // installs the handlers
    ~SignalWatch();  // puts the previous ones back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Becomes readable when a signal arrived.
    int wakeFd() const;
    // The first signal that arrived, 0 if none.
    int pending() const;
};

}  // namespace host
