/*
 * Swaps the CMOS image with its backup, then reports the change by running the diff on the two
 * files. Options that do not belong are refused before the board is prepared. The exchange comes
 * next and must be over, its locks released, before the diff reads the files. A failure after the
 * exchange does not swap the contents back.
 */
#include "host/undo.h"

#include "host/image_diff.h"
#include "host/session.h"
#include "portable/boards.h"
#include "portable/exit_codes.h"
#include "portable/image_rules.h"
#include "portable/printable.h"

namespace host {

namespace {

// Options given with --undo that it does not take, in one line.
bool undoAlone(const Options& options, Output& err) {
    if (!options.batch && !options.show && options.settings.empty() && !options.diff &&
        !options.dryRun && !options.json && !options.listSettings && options.matchPath.empty())
        return true;
    err << "atsetup: --undo takes only --cmos and the board options\n";
    return false;
}

// Exchanges the image and its backup under both locks; the paths of the
// two, as --diff compares them, once done.
struct Exchanged {
    std::string image;
    std::string backup;
};

// The prepared board and its image end with this function, so only the two paths leave it.
Expected<Exchanged> exchange(const Options& options) {
    auto prepared = ATSETUP_TRY(prepareBoard(options, FileOps::system()));
    CmosImage& image = *prepared.image;
    const bool chipset = prepared.board.hasChipset();
    auto fits = [chipset](std::size_t size) -> Expected<void> {
        if (auto fitting = portable::checkChipsetPage(size, chipset); !fitting)
            return Unexpected(fitting.error() + " (use --chipset " +
                                        portable::chipsetNameOf(at::ChipsetPorts::PulledLow) + ")");
        return {};
    };
    if (auto done = image.exchangeWithBackup(fits); !done)
        return Unexpected(done.error());
    return Exchanged{.image = prepared.path, .backup = image.backupPath()};
}

}  // namespace

int runUndo(const Options& options, Output& out, Output& err) {
    if (!undoAlone(options, err)) return portable::kExitError;
    auto exchanged = exchange(options);
    if (!exchanged) {
        err << "atsetup: " << exchanged.error() << '\n';
        return portable::kExitError;
    }
    // The locks are given back: --diff reads each file as --show does.
    Options diff = options;
    diff.diff = true;
    // The backup now holds what the image held before, so it is the old side: a byte that this
    // undo turned from 01h into 02h is 01h in the backup and 02h in the image.
    diff.diffOld = exchanged->backup;
    diff.diffNew = exchanged->image;
    const int status = runDiff(diff, out, err);
    // Differing images are the expected result, and equal ones are accepted too. Any other status
    // is passed on, with the contents already exchanged.
    if (status != portable::kExitEnded && status != kExitImagesDiffer) return status;
    out << "atsetup: " << portable::printable(exchanged->image) << " and "
        << portable::printable(exchanged->backup)
        << " exchanged their contents; --undo again puts them back.\n";
    // Flushing first brings a failed buffered write to light before the stream is tested.
    out.flush();
    if (!out) {
        err << "atsetup: cannot write to standard output; " << portable::printable(exchanged->image)
            << " and " << portable::printable(exchanged->backup) << " were exchanged\n";
        return portable::kExitError;
    }
    return portable::kExitEnded;
}

}  // namespace host
