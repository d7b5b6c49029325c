// atsetup on the host: the command line, then one run of the program on the
// virtual AT.
#include <cerrno>
#include <csignal>
#include <exception>

#include "control/startup.h"
#include "host/emulator_match_run.h"
#include "host/image_diff.h"
#include "host/named_settings.h"
#include "host/options.h"
#include "host/output.h"
#include "host/session.h"
#include "host/signals.h"
#include "host/undo.h"
#include "machine/cannot_happen.h"

#if defined(ATSETUP_RUNTIME_LINKED_IN)
// With the C++ runtime linked into the program, this is the runtime's default
// handler of an uncaught exception: the line the program gives once its
// signals are watched (host/signals.cpp), from the first instruction on. The
// runtime's own handler would bring its name demangler, 47 KB, for a line no
// run prints.
namespace __gnu_cxx {
void __verbose_terminate_handler() { host::internalError("an unexpected C++ exception"); }
}  // namespace __gnu_cxx
#endif

int main(int argc, char** argv) {
    host::Output& out = host::standardOutput();
    host::Output& err = host::standardError();
    // A state that cannot happen gives the terminal back before its one line.
    at::setCannotHappenHandler(host::internalError);
    const host::CommandLine commandLine = host::parseCommandLine(argc, argv);
    // A closed pipe is a failed write, reported in one line, not a silent death.
    auto printText = [&](const std::string& text) {
        std::signal(SIGPIPE, SIG_IGN);
        errno = 0;
        out << text;
        if (out.flush()) return portable::kExitEnded;
        err << host::lostOutputLine(errno, "nothing was saved");
        return portable::kExitError;
    };
    switch (commandLine.action) {
        case host::CommandAction::Help:
            return printText(host::helpText());
        case host::CommandAction::Version:
            return printText(host::versionText());
        case host::CommandAction::UsageError:
            err << (commandLine.errorHasPlace ? "" : "atsetup: ") << commandLine.error << '\n';
            return portable::kExitError;
        case host::CommandAction::Run:
            break;
    }
    if (commandLine.options.listSettings) {
        std::signal(SIGPIPE, SIG_IGN);
        return host::listSettings(commandLine.options, out, err);
    }
    const host::Options& options = commandLine.options;
    const int status = options.undo   ? host::runUndo(options, out, err)
                       : options.diff ? host::runDiff(options, out, err)
                       : !options.matchPath.empty() ? host::runMatch(options, out, err)
                       : options.show || !options.settings.empty()
                           ? host::runNamedSettings(options, out, err)
                           : host::runSession(options, setupMain, out, err);
    // A signal ended the run: the process ends by it too, as the shell expects.
    if (host::arrivedSignal() != 0) {
        out.flush();
        err.flush();
        host::endBySignal(host::arrivedSignal());
    }
    return status;
}
