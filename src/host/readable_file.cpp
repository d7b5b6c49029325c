#include "host/readable_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kReplacedAttempts = 16;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string cannotRead(const FileKind& kind, const std::string& why) {
    return kind.cannotRead[0] == '\0' ? why : kind.cannotRead + (": " + why);
}

}  // namespace

Expected<std::optional<ReadableFile>> openWalkedFile(const WalkedPath& walked,
                                                     const FileKind& kind) {
    auto refuse = [&](const std::string& why) { return Unexpected(why); };
    if (walked.entry && S_ISDIR(walked.entry->st_mode))
        return refuse(std::string("a folder, not ") + kind.noun);
    // Nothing but a regular file is opened: a device could do something on open.
    if (walked.entry && !S_ISREG(walked.entry->st_mode)) return refuse(kind.notRegular);
    ReadableFile file;
    file.fd.reset(::openat(walked.folder.get(), walked.name.c_str(), kReadFlags));
    if (!file.fd.valid()) {
        // A name that became a link or went away since the walk is walked again.
        if (errno == ELOOP || errno == ENOENT) return std::optional<ReadableFile>();
        if (errno == EACCES) return refuse(cannotRead(kind, "the file has no read permission"));
        return refuse(cannotRead(kind, std::strerror(errno)));
    }
    if (::fstat(file.fd.get(), &file.status) != 0) return refuse(std::strerror(errno));
    if (!walked.entry || !sameFile(*walked.entry, file.status))
        return std::optional<ReadableFile>();
    if (S_ISDIR(file.status.st_mode)) return refuse(std::string("a folder, not ") + kind.noun);
    if (!S_ISREG(file.status.st_mode)) return refuse(kind.notRegular);
    // A file closed to every reader by its mode is refused, root included,
    // as one without write permission is never written.
    if ((file.status.st_mode & 0444) == 0)
        return refuse(cannotRead(kind, "the file has no read permission"));
    return std::optional<ReadableFile>(std::move(file));
}

Expected<ReadableFile> openReadableFile(const std::string& path, const FileKind& kind) {
    for (int attempt = 0; attempt < kReplacedAttempts; ++attempt) {
        const WalkedPath walked = ATSETUP_TRY(walkPath(path));
        if (!walked.entry) return Unexpected(cannotRead(kind, std::strerror(ENOENT)));
        std::optional<ReadableFile> opened = ATSETUP_TRY(openWalkedFile(walked, kind));
        if (opened) return std::move(*opened);
    }
    return Unexpected("keeps being replaced by another program");
}

Expected<std::vector<uint8_t>> readBytes(const ReadableFile& file, off_t start, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(file.fd.get(), bytes.data() + got, size - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unexpected(std::string(std::strerror(errno)));
        if (n == 0) return Unexpected("the file got shorter");
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

Expected<std::optional<std::string>> readToEnd(int fd, std::size_t limit) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard input left non-blocking by whoever opened it.
            pollfd input{fd, POLLIN, 0};
            if (::poll(&input, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) return Unexpected(std::string(std::strerror(errno)));
        if (n == 0) return std::optional<std::string>(std::move(text));
        // A file that grows while it is read, or a pipe without end, stops here.
        if (text.size() + static_cast<std::size_t>(n) > limit) return std::optional<std::string>();
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace host
