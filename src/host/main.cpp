// atsetup on the host: the command line, then one run of the program on the
// virtual AT.
#include <iostream>

#include "control/startup.h"
#include "host/named_settings.h"
#include "host/options.h"
#include "host/session.h"
#include "host/signals.h"
#include "machine/cannot_happen.h"

int main(int argc, char** argv) {
    // A state that cannot happen gives the terminal back before its one line.
    at::setCannotHappenHandler(host::internalError);
    const host::CommandLine commandLine = host::parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case host::CommandAction::Help:
            std::cout << host::helpText();
            return std::cout.flush() ? host::kExitEnded : host::kExitError;
        case host::CommandAction::Version:
            std::cout << host::versionText();
            return std::cout.flush() ? host::kExitEnded : host::kExitError;
        case host::CommandAction::UsageError:
            std::cerr << "atsetup: " << commandLine.error << '\n';
            return host::kExitError;
        case host::CommandAction::Run:
            break;
    }
    const int status =
        commandLine.options.show || !commandLine.options.settings.empty()
            ? host::runNamedSettings(commandLine.options, std::cout, std::cerr)
            : host::runSession(commandLine.options, setupMain, std::cout, std::cerr);
    // A signal ended the run: the process ends by it too, as the shell expects.
    if (host::arrivedSignal() != 0) {
        std::cout.flush();
        std::cerr.flush();
        host::endBySignal(host::arrivedSignal());
    }
    return status;
}
