// The line that tells the user what a save wrote that was not chosen at the
// menu: defaults written by the CMOS check at start (which Z does not take
// back), and bytes at 40h-7Fh that held no valid chipset page (on an
// emulator's file they belong to its BIOS). The terminal, batch and settings
// runs print it on standard error; the page shows the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "portable/boards.h"

namespace portable {

enum class StartupWrites : uint8_t {
    None,
    StandardDefaults,  // after a power loss or a checksum mismatch (and the chipset page with them)
    ChipsetDefaults,   // the chipset page alone was invalid
};

// atPowerOn: the CMOS after the self test, before the program ran; now: the
// CMOS at the end of a run that did not commit. Only the start-up check writes
// 0Eh (clearing bits 7 and 6) and 40h-7Fh outside a commit.
StartupWrites startupWrites(const std::vector<uint8_t>& atPowerOn,
                            const std::vector<uint8_t>& now);

// Whether the program on this board takes cmos's 40h-7Fh for a valid chipset
// page: its own check, run on a scratch machine, so call it outside a run.
// False on a board without the chipset and for an image without the page.
bool chipsetPageValid(const at::BoardConfig& board, const std::vector<uint8_t>& cmos);

// Whether cmos holds nothing but what the program writes at start over an
// image without a valid configuration (the start-up defaults saved by a run
// that ended without a commit): the self test finds no valid configuration
// in it, and the program's start leaves every byte but the clock as it is.
// Runs the program's start on a scratch machine, so call it outside a run.
bool holdsOnlyStartupDefaults(const at::BoardConfig& board, const std::vector<uint8_t>& cmos);

// True when saved replaces bytes at 40h-7Fh of found (the image as it was
// before the run) that were no valid chipset page; foundPageValid is
// chipsetPageValid() of found.
bool replacesForeignPage(const std::vector<uint8_t>& found, bool foundPageValid,
                         const std::vector<uint8_t>& saved);

// What one save wrote that the user did not choose at the menu.
struct SaveFindings {
    StartupWrites startup = StartupWrites::None;  // None for a save that followed a commit
    bool foreignPageReplaced = false;
};

// What a save of saved wrote unasked, against found (the CMOS at power-on,
// after the self test). imageExisted: there was an image before, whose
// 40h-7Fh may have held something else. Call it after the run.
struct SaveOfRun {
    bool committed = false;  // the save followed a commit
    bool imageExisted = false;
};
SaveFindings findSaveWrites(const at::BoardConfig& board, const std::vector<uint8_t>& found,
                            const std::vector<uint8_t>& saved, SaveOfRun run);

// How the line names the image, where its previous content was kept (backup
// empty: there was none, the image was new) and the board that leaves 40h-7Fh
// alone. The host passes the file's path, FILE.bak and its option; the page
// its download names and its own board choice.
struct NoticeNames {
    std::string image;
    std::string backup;
    // The image held only the start-up defaults, and the backup was left as
    // it was: it holds the content from before them.
    bool backupEarlier = false;
    std::string boardWithoutChipset = "--chipset " + chipsetNameOf(at::ChipsetPorts::Floating);
};

// The sentence without the program's name and without a newline, for
// example "board.nvr held no valid chipset page at 40h-7Fh; ..."; empty when
// there is nothing to tell.
std::string saveNotice(const SaveFindings& findings, const NoticeNames& names);

}  // namespace portable
