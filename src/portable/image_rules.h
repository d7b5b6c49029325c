// What makes a CMOS image usable on a board: its size and, for a board with
// the chipset, room for the chipset page. Plain rules, shared by every front
// end that opens an image.
#pragma once

#include <cstddef>

#include "portable/expected.h"

namespace portable {

inline constexpr std::size_t kImageSizes[] = {64, 128, 256};
inline constexpr std::size_t kMissingImageSize = 128;
// The chipset page lives above the standard 64 bytes of the RTC.
inline constexpr std::size_t kImageSizeWithoutChipsetPage = 64;

bool imageSizeAccepted(std::size_t size);
// Why the size is not accepted, when it is not ("100 bytes; a CMOS image has ...").
Expected<void> checkImageSize(std::size_t size);
// Why an image of this size does not fit the board, when it does not.
Expected<void> checkChipsetPage(std::size_t size, bool chipsetExtended);
// "1 byte", "64 bytes".
std::string byteCount(std::size_t size);

}  // namespace portable
