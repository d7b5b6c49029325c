// Bytes that came from outside (file names, option values, key names) made
// safe for a one-line message on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace portable {

// Long values are cut to this many bytes of the original, marked with "...".
inline constexpr std::size_t kShownBytesLimit = 160;

// Control characters (C0, DEL and C1, raw or UTF-8 encoded), bytes that are
// not UTF-8 and the backslash are written as \xNN (\\ for the backslash), so
// no escape sequence reaches the terminal and the line stays one line.
std::string printable(std::string_view bytes, std::size_t limit = kShownBytesLimit);

}  // namespace portable
