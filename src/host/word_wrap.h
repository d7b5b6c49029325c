// Text for a terminal of a given width, broken at spaces instead of wherever
// the terminal's edge falls.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The text with each space where a line would pass `columns` turned into a
// line break; a word longer than a line stands alone on its own. Zero or less
// columns (no terminal, its width unknown) leaves the text as it is.
std::string wrapAtWords(std::string_view text, int columns);

// The columns of the terminal on fd; 0 when fd is no terminal.
int terminalColumns(int fd);

}  // namespace host
