/*
 * Judges an image by its standard checksum and chipset page, and from that and the caller's
 * choices settles whether it goes on the board whose chipset ports float.
 */
#include "portable/image_board.h"

#include "machine/machine.h"
#include "platform/cmos_map.h"
#include "portable/startup_notice.h"

namespace portable {

bool standardAreaValid(const std::vector<uint8_t>& image) {
    // The checksum test indexes the image without a bounds check, so a file too short to hold the
    // checksum has to be turned away first.
    if (image.size() <= kCmosChecksumLow) return false;
    return standardChecksumMatches([&image](uint8_t i) { return image[i]; });
}

bool chipsetPageValid(const std::vector<uint8_t>& image, at::CpuModel cpu) {
    at::BoardConfig board;
    board.cpu = cpu;
    return chipsetPageValid(board, image);
}

bool opensOnFloatingBoard(const ImageOpening& opening) {
    // The order counts: a named chipset beats --match, and --match holds even while there is no
    // image to look at. The null test must stay ahead of the dereference below.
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
