/*
 * Breaks text at spaces to fit a width, and finds the width of a terminal; a width of 0 from the
 * latter leaves the text unwrapped.
 */
#include "host/word_wrap.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

std::string wrapAtWords(std::string_view text, int columns) {
    if (columns <= 0) return std::string(text);
    const std::size_t width = static_cast<std::size_t>(columns);
    std::string wrapped;
    std::size_t lineStart = 0;  // in wrapped
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        const std::string_view word = text.substr(at, end - at);
        const bool first = wrapped.size() == lineStart;
        // The 1 is the joining space: at width 10, "aaa bbb" and "ccc" need 7 + 1 + 3 = 11, so
        // "ccc" starts a new line.
        if (!first && wrapped.size() - lineStart + 1 + word.size() > width) {
            wrapped += '\n';
            lineStart = wrapped.size();
        } else if (!first) {
            wrapped += ' ';
        }
        wrapped += word;
        // Skips the space; after the last word this gives size + 1, which ends the loop.
        at = end + 1;
    }
    return wrapped;
}

int terminalColumns(int fd) {
    winsize size{};
    if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace host
