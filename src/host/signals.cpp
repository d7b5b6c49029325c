#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

// Present when the program is built with LeakSanitizer, whose check runs at
// exit: a process that ends by a signal does not exit, so it is run first.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace host {

namespace {

// Signals whose default action ends the process and that come from outside:
// noted, and the run ends at its next key wait. The real-time signals are
// such signals too.
constexpr int kNoted[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR,  SIGSTKFLT};
// Signals the processor or the program raises on a fault: the program cannot
// go on. Sent by another process they are noted like the others.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

constexpr std::size_t kLeaveBytes = 256;
// A stack overflow leaves no stack for the handler.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_arrived = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[NSIG];
bool g_caught[NSIG];

struct TerminalRestore {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    termios modes{};
    char leave[kLeaveBytes]{};
    std::size_t leaveLength = 0;
};
TerminalRestore g_terminal;

alignas(16) char g_alternateStack[kAlternateStackBytes];

void writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe calls: it runs in a fault handler.
void restoreTerminalNow() {
    if (!g_terminal.armed) return;
    g_terminal.armed = 0;
    writeAll(g_terminal.fd, g_terminal.leave, g_terminal.leaveLength);
    (void)::tcsetattr(g_terminal.fd, TCSADRAIN, &g_terminal.modes);
}

void noteSignal(int signal) {
    const int saved = errno;
    if (g_pending == 0) g_pending = signal;
    if (g_arrived == 0) g_arrived = signal;
    if (g_pipe[1] >= 0) {
        char byte = 1;
        (void)!::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

void onFault(int signal, siginfo_t* info, void* context) {
    // kill(1), sigqueue or tgkill from another process: the program is sound.
    const bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
    if (sent) {
        noteSignal(signal);
        return;
    }
    restoreTerminalNow();
    // The handler that was there before (a sanitizer's) gets the fault and
    // any that follows it.
    const struct sigaction& previous = g_previous[signal];
    ::sigaction(signal, &previous, nullptr);
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: a fault recurs when the handler returns; a raised
    // signal is raised again.
    ::signal(signal, SIG_DFL);
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

[[noreturn]] void onTerminate() {
    internalError("an unexpected C++ exception");
}

}  // namespace

SignalWatch::SignalWatch(BrokenPipe brokenPipe) {
    g_pending = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    // A stack another part of the process (a sanitizer) set up is kept.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t stack{};
        stack.ss_sp = g_alternateStack;
        stack.ss_size = sizeof g_alternateStack;
        (void)::sigaltstack(&stack, nullptr);
    }

    struct sigaction noted {};
    noted.sa_handler = noteSignal;
    sigemptyset(&noted.sa_mask);
    // No SA_RESTART: a blocking wait returns with EINTR and looks at the flag.
    noted.sa_flags = 0;
    auto catchSignal = [](int signal, const struct sigaction& action) {
        if (::sigaction(signal, &action, &g_previous[signal]) != 0) return;
        g_caught[signal] = true;
        // A signal ignored by whoever started us (nohup, a background job)
        // would not end the process: it stays ignored.
        if (action.sa_handler != SIG_IGN && (action.sa_flags & SA_SIGINFO) == 0 &&
            g_previous[signal].sa_handler == SIG_IGN)
            ::sigaction(signal, &g_previous[signal], nullptr);
    };
    for (int signal : kNoted) {
        if (signal == SIGPIPE && brokenPipe == BrokenPipe::WriteError) {
            struct sigaction ignored {};
            ignored.sa_handler = SIG_IGN;
            sigemptyset(&ignored.sa_mask);
            catchSignal(signal, ignored);
        } else {
            catchSignal(signal, noted);
        }
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchSignal(signal, noted);
    struct sigaction fault {};
    fault.sa_sigaction = onFault;
    sigemptyset(&fault.sa_mask);
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : kFaults) catchSignal(signal, fault);
    std::set_terminate(onTerminate);
}

SignalWatch::~SignalWatch() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!g_caught[signal]) continue;
        ::sigaction(signal, &g_previous[signal], nullptr);
        g_caught[signal] = false;
    }
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int SignalWatch::wakeFd() const {
    return g_pipe[0];
}

int SignalWatch::pending() const {
    return g_pending;
}

int arrivedSignal() {
    return g_arrived;
}

void endBySignal(int signal) {
    if (__lsan_do_recoverable_leak_check != nullptr) (void)__lsan_do_recoverable_leak_check();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

void armTerminalRestore(int fd, const termios& modes, std::string_view leaveSequence) {
    g_terminal.armed = 0;
    g_terminal.fd = fd;
    g_terminal.modes = modes;
    g_terminal.leaveLength = std::min(leaveSequence.size(), sizeof g_terminal.leave);
    std::memcpy(g_terminal.leave, leaveSequence.data(), g_terminal.leaveLength);
    g_terminal.armed = 1;
}

void disarmTerminalRestore() {
    g_terminal.armed = 0;
}

void internalError(const char* what) {
    restoreTerminalNow();
    static const char kPrefix[] = "atsetup: internal error: ";
    writeAll(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    writeAll(STDERR_FILENO, what, std::strlen(what));
    writeAll(STDERR_FILENO, "\n", 1);
    std::abort();
}

}  // namespace host
