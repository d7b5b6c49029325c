/*
 * Checks an image's size against the accepted sizes and the board's need for a chipset page, and
 * gives the reason as text when it does not fit.
 */
#include "portable/image_rules.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace portable {

namespace {

std::string sizeList() {
    std::string list;
    for (std::size_t i = 0; i < std::size(kImageSizes); ++i) {
        // The last size gets " or " and the ones between a comma, which gives "64, 128 or 256".
        if (i > 0) list += i + 1 == std::size(kImageSizes) ? " or " : ", ";
        list += std::to_string(kImageSizes[i]);
    }
    return list;
}

}  // namespace

bool imageSizeAccepted(std::size_t size) {
    return std::find(std::begin(kImageSizes), std::end(kImageSizes), size) != std::end(kImageSizes);
}

std::string byteCount(std::size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

Expected<void> checkImageSize(std::size_t size) {
    if (imageSizeAccepted(size)) return {};
    return Unexpected(byteCount(size) + "; a CMOS image has " + sizeList() + " bytes");
}

Expected<void> checkChipsetPage(std::size_t size, bool chipsetExtended) {
    // Only room for the page is tested: 100 passes here, and it takes checkImageSize() to turn it
    // down.
    if (!chipsetExtended || size > kImageSizeWithoutChipsetPage) return {};
    return Unexpected("a " + std::to_string(size) +
                      "-byte image has no chipset page, which a board with the chipset needs");
}

}  // namespace portable
