// atsetup on the host: the command line, then one run of the program on the
// virtual AT.
#include <cerrno>
#include <csignal>
#include <iostream>

#include "control/startup.h"
#include "host/image_diff.h"
#include "host/named_settings.h"
#include "host/options.h"
#include "host/session.h"
#include "host/signals.h"
#include "host/undo.h"
#include "machine/cannot_happen.h"

int main(int argc, char** argv) {
    // A state that cannot happen gives the terminal back before its one line.
    at::setCannotHappenHandler(host::internalError);
    const host::CommandLine commandLine = host::parseCommandLine(argc, argv);
    // A closed pipe is a failed write, reported in one line, not a silent death.
    auto printText = [](const std::string& text) {
        std::signal(SIGPIPE, SIG_IGN);
        errno = 0;
        std::cout << text;
        if (std::cout.flush()) return host::kExitEnded;
        std::cerr << host::lostOutputLine(errno, "nothing was saved");
        return host::kExitError;
    };
    switch (commandLine.action) {
        case host::CommandAction::Help:
            return printText(host::helpText());
        case host::CommandAction::Version:
            return printText(host::versionText());
        case host::CommandAction::UsageError:
            std::cerr << "atsetup: " << commandLine.error << '\n';
            return host::kExitError;
        case host::CommandAction::Run:
            break;
    }
    if (commandLine.options.listSettings) {
        std::signal(SIGPIPE, SIG_IGN);
        return host::listSettings(commandLine.options, std::cout, std::cerr);
    }
    const host::Options& options = commandLine.options;
    const int status = options.undo   ? host::runUndo(options, std::cout, std::cerr)
                       : options.diff ? host::runDiff(options, std::cout, std::cerr)
                       : options.show || !options.settings.empty()
                           ? host::runNamedSettings(options, std::cout, std::cerr)
                           : host::runSession(options, setupMain, std::cout, std::cerr);
    // A signal ended the run: the process ends by it too, as the shell expects.
    if (host::arrivedSignal() != 0) {
        std::cout.flush();
        std::cerr.flush();
        host::endBySignal(host::arrivedSignal());
    }
    return status;
}
