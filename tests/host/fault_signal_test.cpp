// A fault of the program itself cannot wait for the next key: the terminal
// is given back on the spot (modes as before, normal screen, cursor) and the
// process ends by the signal, or through the handler that was there before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/signals.h"
#include "machine/cannot_happen.h"

namespace {

constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Terminal {
    int master = -1;
    int slave = -1;
    termios cooked{};
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave >= 0) ::tcgetattr(slave, &cooked);
    }
    ~Terminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

struct Ending {
    int status = 0;
    std::string terminal;
    std::string err;
    termios modes{};
};

// A child takes the terminal into raw mode as the front end does, arms the
// restore and then meets the fault.
Ending faultInChild(Terminal& terminal, void (*fault)()) {
    int errPipe[2];
    EXPECT_EQ(::pipe(errPipe), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        host::SignalWatch watch;
        termios raw = terminal.cooked;
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal.slave, TCSANOW, &raw);
        host::armTerminalRestore(terminal.slave, terminal.cooked, kLeave);
        fault();
        ::_exit(0);
    }
    ::close(errPipe[1]);
    Ending ending;
    ending.err = readAll(errPipe[0]);
    ::close(errPipe[0]);
    ::waitpid(child, &ending.status, 0);
    ::fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    ending.terminal = readAll(terminal.master);
    ::tcgetattr(terminal.slave, &ending.modes);
    return ending;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

TEST(FaultSignal, AnInternalErrorRestoresTheTerminalSaysSoInOneLineAndAborts) {
    Terminal terminal;
    if (terminal.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
    // As the binary sets it up: the machine's impossible states end through the host.
    Ending e = faultInChild(terminal, [] {
        at::setCannotHappenHandler(host::internalError);
        at::cannotHappen("Machine::endRun outside Machine::run");
    });
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGABRT) << e.status;
    EXPECT_EQ(e.err, "atsetup: internal error: Machine::endRun outside Machine::run\n");
    EXPECT_NE(e.terminal.find(kLeave), std::string::npos);
    EXPECT_TRUE(sameModes(e.modes, terminal.cooked));
}

TEST(FaultSignal, AFaultRestoresTheTerminalAndStillEndsTheProcess) {
    Terminal terminal;
    if (terminal.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
    // Raised by the process itself, so it counts as the program's own fault.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(signal);
        static int current;
        current = signal;
        Ending e = faultInChild(terminal, [] { ::raise(current); });
        EXPECT_NE(e.terminal.find(kLeave), std::string::npos);
        EXPECT_TRUE(sameModes(e.modes, terminal.cooked));
        // Ended by the signal, or by the sanitizer that reported it.
        EXPECT_TRUE((WIFSIGNALED(e.status) && WTERMSIG(e.status) == signal) ||
                    (WIFEXITED(e.status) && WEXITSTATUS(e.status) != 0 &&
                     e.err.find("Sanitizer") != std::string::npos))
            << e.status << " " << e.err;
    }
}

// nohup and shells starting background jobs ignore some signals for the
// program: those would not end it, so they stay ignored.
TEST(FaultSignal, ASignalIgnoredAtStartStaysIgnoredAndOthersAreNoted) {
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGUSR1, SIG_IGN);
        ::signal(SIGUSR2, SIG_DFL);
        host::SignalWatch watch;
        ::raise(SIGUSR1);
        if (watch.pending() != 0) ::_exit(1);
        ::raise(SIGUSR2);
        ::_exit(watch.pending() == SIGUSR2 && host::arrivedSignal() == SIGUSR2 ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
