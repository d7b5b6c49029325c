#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace host {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};

volatile sig_atomic_t g_pending = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kWatched)];

void noteSignal(int signal) {
    int saved = errno;
    if (g_pending == 0) g_pending = signal;
    if (g_pipe[1] >= 0) {
        char byte = 1;
        (void)!::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalWatch::SignalWatch() {
    g_pending = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns with EINTR and looks at the flag.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        ::sigaction(kWatched[i], &action, &g_previous[i]);
    }
}

SignalWatch::~SignalWatch() {
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        ::sigaction(kWatched[i], &g_previous[i], nullptr);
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

}  // namespace host
