#include "host/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/batch_frontend.h"
#include "host/cmos_keeper.h"
#include "host/rom_file.h"
#include "host/save_notice.h"
#include "host/signals.h"
#include "host/terminal_frontend.h"
#include "host/waiting_place.h"
#include "host/word_wrap.h"
#include "machine/machine.h"
#include "platform/setup_settings.h"
#include "portable/image_board.h"
#include "portable/power_on.h"
#include "portable/printable.h"
#include "portable/screen_text.h"

namespace host {

namespace {

// The default image below HOME is refused when HOME is not the running
// user's own: folders made there (root with another user's HOME, as after
// sudo -E) would belong to the wrong user. HOME itself is never made.
Expected<void> checkHome(const char* xdgStateHome, const char* home) {
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return {};
    struct stat st;
    const std::string advice = "; give --cmos FILE or set XDG_STATE_HOME";
    if (::stat(home, &st) != 0 || !S_ISDIR(st.st_mode))
        return Unexpected("HOME (" + portable::printable(home) + ") is no folder" +
                                    advice);
    if (st.st_uid != ::geteuid())
        return Unexpected("HOME (" + portable::printable(home) +
                                    ") belongs to another user" + advice);
    return {};
}

}  // namespace

Expected<PreparedBoard> prepareBoard(const Options& options, const FileOps& fileOps) {
    PreparedBoard prepared;
    prepared.board = portable::boardConfig(*options.board);
    prepared.board.videoMode = options.videoMode;
    if (!options.romPath.empty()) prepared.board.rom = ATSETUP_TRY(loadRomImage(options.romPath));

    const bool defaultPath = options.cmosPath.empty();
    prepared.path = options.cmosPath;
    const char* xdgStateHome = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (defaultPath) {
        prepared.path = defaultCmosPath(xdgStateHome, home);
        if (prepared.path.empty()) {
            return Unexpected(
                "no place for the CMOS image (HOME is not set, or not an absolute path); give "
                "--cmos FILE");
        }
        ATSETUP_TRY(checkHome(xdgStateHome, home));
    }
    prepared.image = std::make_unique<CmosImage>(fileOps);
    const CmosImage& image = *prepared.image;
    ATSETUP_TRY(prepared.image->open(
        prepared.path,
        {.stateFolders = defaultPath ? defaultStateFolders(xdgStateHome, home) : 0}));
    const portable::ImageOpening opening{.image = image.existed() ? &image.content() : nullptr,
                                         .chipsetGiven = options.chipsetGiven,
                                         .defaultImage = defaultPath,
                                         .matching = !options.matchPath.empty(),
                                         .cpu = options.board->cpu};
    if (portable::opensOnFloatingBoard(opening)) {
        prepared.board.chipsetPorts = at::ChipsetPorts::Floating;
        prepared.boardNotice =
            portable::floatingBoardNotice(portable::printable(prepared.path), opening.matching);
    }
    if (image.existed()) {
        auto fits = portable::checkChipsetPage(image.content().size(), prepared.board.hasChipset());
        if (!fits)
            return Unexpected(portable::printable(prepared.path) + ": " + fits.error() +
                                        "; use --chipset " +
                                        portable::chipsetNameOf(at::ChipsetPorts::PulledLow));
    }
    prepared.board.cmosSize =
        image.existed() ? image.content().size() : portable::kMissingImageSize;
    return prepared;
}

namespace {

// The front end of one run: batch (keys from the script) or the terminal.
struct FrontEnd {
    std::unique_ptr<BatchFrontEnd> batch;
    std::unique_ptr<TerminalFrontEnd> terminal;

    // The signal that stopped the run, 0 if none; a lost terminal counts as a hang-up.
    int stopSignal() const {
        if (batch) return batch->stopSignal();
        int signal = terminal->stopSignal();
        if (signal == 0 && terminal->terminalLost()) signal = SIGHUP;
        return signal;
    }
};

Expected<FrontEnd> startFrontEnd(const Options& options, at::Machine& machine,
                                 at::VirtualTime& virtualTime, CmosKeeper& keeper,
                                 SignalWatch& signals) {
    FrontEnd frontEnd;
    if (options.batch) {
        frontEnd.batch =
            std::make_unique<BatchFrontEnd>(machine, virtualTime, options.keys, &signals);
        machine.setHooks(frontEnd.batch.get());
        return frontEnd;
    }
    // At a prompt the user's typing is echoed from the prompt cursor on,
    // behind what the prompt has taken so far.
    auto typingSpot = []() {
        const int column = setup.promptCursor.column + setup.typedLength;
        return std::pair<int, int>(setup.promptCursor.row, std::min(column, at::kTextColumns - 1));
    };
    frontEnd.terminal = std::make_unique<TerminalFrontEnd>(machine, keeper, signals, typingSpot);
    ATSETUP_TRY(frontEnd.terminal->start());
    machine.setHooks(frontEnd.terminal.get());
    return frontEnd;
}

// Batch mode: the whole final screen. On the terminal: the program's last
// words (a refusal) stay readable after the screen is given back.
void printFinalScreen(const at::VideoBios& video, const at::RunResult& result, bool batch,
                      Output& out) {
    const std::vector<std::string> rows = portable::screenRows(video);
    std::size_t shownRows = rows.size();
    if (batch) {
        for (const std::string& row : rows) out << row << '\n';
    } else if (result.end == at::RunEnd::Terminated && result.exitStatus != portable::kExitEnded) {
        while (shownRows > 0 && rows[shownRows - 1].empty()) --shownRows;
        for (std::size_t r = 0; r < shownRows; ++r) out << rows[r] << '\n';
    }
}

// The exit status of a run whose CMOS writes were all saved; a restart is
// announced with where the configuration went.
int endOfRun(const Options& options, const std::string& path, const at::RunResult& result,
             const FrontEnd& frontEnd, const CmosKeeper& keeper, Output& out) {
    switch (result.end) {
        case at::RunEnd::Restarted:
            if (options.dryRun) {
                out << "atsetup: configuration not saved to " << portable::printable(path)
                    << " (--dry-run); the machine restarts.\n";
            } else if (keeper.wroteImage()) {
                out << "atsetup: configuration saved to " << portable::printable(path)
                    << "; the machine restarts.\n";
            } else {
                out << "atsetup: " << portable::printable(path)
                    << " already holds this configuration; the machine restarts.\n";
            }
            return portable::kExitEnded;
        case at::RunEnd::Terminated:
            return result.exitStatus;
        case at::RunEnd::KeysRanOut:
            return portable::kExitKeysRanOut;
        case at::RunEnd::Stopped: {
            const int signal = frontEnd.stopSignal();
            return signal != 0 ? portable::kExitSignalBase + signal : portable::kExitError;
        }
        case at::RunEnd::HostError:
            return portable::kExitError;
        case at::RunEnd::Returned:
        default:
            return portable::kExitEnded;
    }
}

// What became of the configuration, for the last line of a run that saved
// what it had to save.
std::string savedState(const Options& options, const std::string& path, const CmosKeeper& keeper) {
    if (keeper.wroteImage()) return "the CMOS changes were saved to " + portable::printable(path);
    if (options.dryRun) return "nothing was saved (--dry-run)";
    if (!keeper.image().existed())
        return "nothing was saved; " + portable::printable(path) + " was not made";
    return "the run changed nothing in " + portable::printable(path);
}

// Standard output that could not be written (a closed pipe, a full disk):
// one line that says what became of the configuration.
void reportLostOutput(const Options& options, const std::string& path, bool saved,
                      const CmosKeeper& keeper, int why, Output& err) {
    err << "atsetup: cannot write to standard output"
        << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << "; "
        << (saved ? savedState(options, path, keeper) : "the CMOS changes were not saved") << '\n';
}

// A batch run whose keys ran out says so, beside a screen that may look like
// any other.
void reportKeysRanOut(const Options& options, const std::string& path, const CmosKeeper& keeper,
                      const std::string& waitedAt, Output& err) {
    err << "atsetup: the keys ran out while the program waited for a key " << waitedAt << "; "
        << savedState(options, path, keeper) << '\n';
}

// Powers the machine on from the image as the options say; the RAM before
// POST, which is the file's content with its clock run on to the start.
std::vector<uint8_t> powerOn(at::Machine& machine, const CmosImage& image, const Options& options) {
    std::vector<uint8_t> fileAtPowerOn;
    portable::powerOnFromImage(machine, image.existed() ? &image.content() : nullptr,
                               image.secondsOff(), options.clock, &fileAtPowerOn);
    return fileAtPowerOn;
}

// A run that has ended, for the lines after its final screen.
struct EndedRun {
    const Options& options;
    const PreparedBoard& prepared;
    const at::RunResult& result;
    const FrontEnd& frontEnd;
    const CmosKeeper& keeper;
    const Expected<void>& saved;  // every CMOS write the run had to save was saved, or why not
    std::vector<uint8_t> cmosAtPowerOn;
    std::vector<uint8_t> cmosAtEnd;
    std::string backup;
    bool backupEarlier;
    std::string waitedAt;  // where the program waited last, in words
};

// What follows the final screen: the restart line, the notices on standard
// error, the exit status.
int endSession(const EndedRun& run, Output& out, Output& err) {
    const std::string& path = run.prepared.path;
    int status = portable::kExitError;
    if (run.saved) {
        status = endOfRun(run.options, path, run.result, run.frontEnd, run.keeper, out);
    } else {
        err << "atsetup: " << run.saved.error() << '\n';
    }
    const TerminalFrontEnd* terminal = run.frontEnd.terminal.get();
    // Said on the terminal that was too small: broken at its words, not its edge.
    if (terminal != nullptr && !terminal->leftTooSmall().empty())
        err << wrapAtWords("atsetup: " + terminal->leftTooSmall(), terminalColumns(STDERR_FILENO))
            << '\n';
    if (run.saved && run.keeper.wroteImage()) {
        out.flush();
        printSaveNotice(run.prepared.board, run.cmosAtPowerOn, run.cmosAtEnd,
                        {.committed = run.result.end == at::RunEnd::Restarted,
                         .image = path,
                         .backup = run.backup,
                         .backupEarlier = run.backupEarlier},
                        err);
    }
    if (run.saved && run.result.end == at::RunEnd::KeysRanOut) {
        out.flush();
        reportKeysRanOut(run.options, path, run.keeper, run.waitedAt, err);
    }
    out.flush();
    if (!out) {
        reportLostOutput(run.options, path, run.saved.has_value(), run.keeper, errno, err);
        return portable::kExitError;
    }
    return status;
}

}  // namespace

int runSession(const Options& options, void (*entry)(), Output& out, Output& err,
               const FileOps& fileOps) {
    auto fail = [&](const std::string& line) {
        err << "atsetup: " << line << '\n';
        return portable::kExitError;
    };
    if (!options.batch && !(::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)))
        return fail("interactive mode needs a terminal on standard input and output; "
                    "use --keys KEYS for a batch run");

    Expected<PreparedBoard> prepared = prepareBoard(options, fileOps);
    if (!prepared) return fail(prepared.error());
    if (!prepared->boardNotice.empty()) err << "atsetup: " << prepared->boardNotice << '\n';
    CmosImage& image = *prepared->image;
    judgeBackup(image, prepared->board);

    at::VirtualTime virtualTime;
    at::RealTime realTime;
    at::TimeSource& time = options.batch ? static_cast<at::TimeSource&>(virtualTime) : realTime;
    at::Machine machine(prepared->board, time);
    const std::vector<uint8_t> fileAtPowerOn = powerOn(machine, image, options);
    const std::vector<uint8_t> cmosAtPowerOn = machine.rtc.snapshot();
    const std::string backup = keptBackup(image);
    const bool backupEarlier = image.keepsEarlierBackup();

    CmosKeeper keeper(image, machine.rtc, fileAtPowerOn, options.dryRun,
                      /*clockSet=*/options.clock.has_value());
    // A batch run's output may go to a pipe that closes early: that is a
    // failed write reported with the state of the image, not a silent end.
    SignalWatch signals(options.batch ? SignalWatch::BrokenPipe::WriteError
                                      : SignalWatch::BrokenPipe::Signal);
    Expected<FrontEnd> started = startFrontEnd(options, machine, virtualTime, keeper, signals);
    if (!started) return fail(started.error());
    FrontEnd& frontEnd = *started;

    const at::RunResult result = portable::runProgram(machine, entry);

    // A save that failed on the terminal stopped the run.
    const Expected<void> saved =
        result.end == at::RunEnd::HostError ? keeper.lastSave() : keeper.saveIfDirty();
    if (frontEnd.terminal) frontEnd.terminal->finish();
    machine.setHooks(nullptr);

    errno = 0;
    printFinalScreen(machine.video, result, frontEnd.batch != nullptr, out);
    return endSession({.options = options,
                       .prepared = *prepared,
                       .result = result,
                       .frontEnd = frontEnd,
                       .keeper = keeper,
                       .saved = saved,
                       .cmosAtPowerOn = cmosAtPowerOn,
                       .cmosAtEnd = machine.rtc.snapshot(),
                       .backup = backup,
                       .backupEarlier = backupEarlier,
                       .waitedAt = waitingPlace(setup.waitingAt, currentMenu().kind)},
                      out, err);
}

}  // namespace host
