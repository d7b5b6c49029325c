// Signals during a run. Every signal that would end the process is caught
// (but one that whoever started the run ignores stays ignored):
// one sent from outside (kill, the terminal hanging up) is only noted and
// wakes the key wait through a pipe; the run then ends at the next key wait,
// saves what was written, restores the terminal and ends by that signal.
// A fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, an abort) cannot go on: the terminal is restored on the spot and
// the signal goes on to the handler that was there before (the sanitizers'
// reports) or to the default action.
#pragma once

#include <termios.h>

#include <string_view>

namespace host {

class SignalWatch {
public:
    enum class BrokenPipe { Signal, WriteError };
    // Installs the handlers. With BrokenPipe::WriteError SIGPIPE is ignored,
    // so writing to a closed pipe fails with EPIPE instead.
    explicit SignalWatch(BrokenPipe brokenPipe = BrokenPipe::Signal);
    ~SignalWatch();  // puts the previous ones back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Becomes readable when a signal arrived.
    int wakeFd() const;
    // The first signal that arrived, 0 if none.
    int pending() const;
};

// The first signal a SignalWatch noted in this process, 0 if none.
int arrivedSignal();

// Ends the process by the signal with its default action, so the parent sees
// it; returns only when that did not end the process.
void endBySignal(int signal);

// What a fault must give back to the terminal on fd: its modes as they were
// before the run and the bytes that leave the full screen (normal screen,
// visible cursor, plain attributes). Only plain system calls are made with it.
void armTerminalRestore(int fd, const termios& modes, std::string_view leaveSequence);
void disarmTerminalRestore();

// For "cannot happen" states: restores the terminal, writes the one line
// "atsetup: internal error: WHAT" on standard error and aborts.
[[noreturn]] void internalError(const char* what);

}  // namespace host
