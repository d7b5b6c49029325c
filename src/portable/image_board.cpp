#include "portable/image_board.h"

#include "chipset/chipset_page.h"
#include "control/board_probes.h"
#include "machine/machine.h"
#include "platform/cmos_map.h"
#include "platform/setup_settings.h"
#include "portable/power_on.h"

namespace portable {

namespace {

bool pageFound = false;

void readPage() {
    pageFound = probeChipset() == ChipsetMode::Extended && (detectCpuClass(), isChipsetPageValid());
}

}  // namespace

bool standardAreaValid(const std::vector<uint8_t>& image) {
    if (image.size() <= kCmosChecksumLow) return false;
    return standardChecksumMatches([&image](uint8_t i) { return image[i]; });
}

bool chipsetPageValid(const std::vector<uint8_t>& image, at::CpuModel cpu) {
    if (image.size() <= kPageLast) return false;
    at::BoardConfig board;
    board.cpu = cpu;
    board.cmosSize = image.size();
    at::VirtualTime time;
    at::Machine machine(board, time);
    machine.rtc.load(image);
    runProgram(machine, readPage);
    return pageFound;
}

bool opensOnFloatingBoard(const ImageOpening& opening) {
    if (opening.chipsetGiven) return false;
    if (opening.matching) return true;
    if (opening.image == nullptr || opening.defaultImage) return false;
    return standardAreaValid(*opening.image) && !chipsetPageValid(*opening.image, opening.cpu);
}

std::string floatingBoardNotice(const std::string& image, bool matching,
                                const NoticeBoards& boards) {
    const std::string why = matching ? "an emulator has nothing at the chipset ports"
                                     : "its standard area is valid and it has no chipset page, "
                                       "as an emulator's file";
    return image + ": " + why + ", so it is opened on the board whose chipset ports float (" +
           boards.floating + ") and 40h-7Fh stay as they are; " + boards.extended +
           " gives the image a chipset page";
}

}  // namespace portable
