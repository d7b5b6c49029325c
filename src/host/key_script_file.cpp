#include "host/key_script_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "portable/printable.h"

namespace host {

namespace {

constexpr char kStandardInput[] = "-";

std::string sizeLimitText() {
    return std::to_string(kMaxKeyScriptBytes >> 20) + " MiB";
}

}  // namespace

std::optional<std::string> readKeyScriptFile(const std::string& path, std::string* error) {
    const bool standardInput = path == kStandardInput;
    int fd = STDIN_FILENO;
    if (!standardInput) {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *error = "--keys-file " + printable(path) + ": " +
                     (errno == EACCES ? "the file has no read permission" : std::strerror(errno));
            return std::nullopt;
        }
        struct stat st;
        std::string why;
        if (::fstat(fd, &st) != 0) {
            why = std::strerror(errno);
        } else if (S_ISDIR(st.st_mode)) {
            why = "a folder, not a key script";
        } else if (!S_ISREG(st.st_mode)) {
            why = "not a regular file (use --keys-file - to read standard input)";
        } else if ((st.st_mode & 0444) == 0) {
            // Closed to every reader by its mode, as the other input files are; root included.
            why = "the file has no read permission";
        } else if (static_cast<std::size_t>(st.st_size) > kMaxKeyScriptBytes) {
            why = std::to_string(st.st_size) + " bytes; a key script may have at most " +
                  sizeLimitText();
        }
        if (!why.empty()) {
            ::close(fd);
            *error = "--keys-file " + printable(path) + ": " + why;
            return std::nullopt;
        }
    }
    std::string text;
    char buffer[65536];
    std::size_t total = 0;
    std::string why;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input left non-blocking by whoever opened it.
            pollfd input{fd, POLLIN, 0};
            if (::poll(&input, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        // A file that grows while it is read, or a pipe without end, stops here.
        total += static_cast<std::size_t>(n);
        if (total > kMaxKeyScriptBytes) {
            why = "more than " + sizeLimitText() + "; a key script may have at most " +
                  sizeLimitText();
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (!why.empty()) {
        *error = "--keys-file " + printable(path) + (standardInput ? " (standard input): " : ": ") +
                 why;
        return std::nullopt;
    }
    return text;
}

}  // namespace host
