// Which board an image is opened on when the command line (or the page's
// board chooser) did not name the chipset. An emulator's CMOS file has a
// valid standard area and no valid chipset page: the board with the chipset
// would write one into 40h-7Fh, which belong to the emulated BIOS, so such a
// file is opened on the board whose chipset ports float.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "portable/boards.h"

namespace portable {

struct ImageOpening {
    const std::vector<uint8_t>* image;  // the file's bytes; nullptr: there is none yet
    bool chipsetGiven;                   // the board's chipset was named
    bool defaultImage;                   // the image of the state folder, the program's own
    bool matching;                       // --match: the image is an emulator's by its user's word
    at::CpuModel cpu;
};

// True when the image goes on the board whose chipset ports float.
bool opensOnFloatingBoard(const ImageOpening& opening);

// How a front end names the two boards: the command line's options by
// default, the page its board chooser's entries.
struct NoticeBoards {
    std::string floating = "--chipset " + chipsetNameOf(at::ChipsetPorts::Floating);
    std::string extended = "--chipset " + chipsetNameOf(at::ChipsetPorts::Registers);
};

// The line that says so (without "atsetup: "), naming the image.
std::string floatingBoardNotice(const std::string& image, bool matching,
                                const NoticeBoards& boards = {});

// The program's own verdicts on an image: its standard checksum, and its
// chipset page as a board with the chipset and this processor reads it.
bool standardAreaValid(const std::vector<uint8_t>& image);
bool chipsetPageValid(const std::vector<uint8_t>& image, at::CpuModel cpu);

}  // namespace portable
