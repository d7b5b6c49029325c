#include "host/cmos_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace host {

namespace {

std::string reason(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int renameSystem(const std::string& from, const std::string& to, bool noReplace) {
    if (!noReplace) return ::rename(from.c_str(), to.c_str());
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

// Folders leading to path that do not exist yet, made private (mode 0700) as
// the XDG base directory rules ask.
bool makeFolders(const std::string& folder, std::string* error) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = folder + ": not a folder";
        return false;
    }
    std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent, error)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = folder + ": cannot create the folder: " + reason(errno);
        return false;
    }
    return true;
}

std::string temporaryName(const std::string& destination) {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
    return folderOf(destination) + "/." + baseOf(destination) + ".tmp-" + suffix;
}

}  // namespace

FileOps FileOps::system() {
    FileOps ops;
    ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.rename = renameSystem;
    return ops;
}

CmosImage::CmosImage(FileOps ops) : ops_(std::move(ops)) {}

CmosImage::~CmosImage() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool CmosImage::open(const std::string& path, bool createFolder, std::string* error) {
    path_ = path;
    target_ = path;
    createFolder_ = createFolder;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (resolved == nullptr) {
                if (errno == ENOENT) {
                    *error = path + ": a symbolic link to a file that does not exist";
                } else {
                    *error = path + ": cannot follow the symbolic link: " + reason(errno);
                }
                return false;
            }
            target_ = resolved;
            std::free(resolved);
        }
        existed_ = true;
        return lockExisting(error);
    }
    std::string folder = folderOf(path);
    if (errno == ENOTDIR) {
        *error = path + ": " + folder + " is not a folder";
        return false;
    }
    if (errno != ENOENT) {
        *error = path + ": " + reason(errno);
        return false;
    }
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT && createFolder) return true;
        *error =
            path + ": the folder " + folder + " " +
            (errno == ENOENT ? std::string("does not exist") : "cannot be used: " + reason(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = path + ": " + folder + " is not a folder";
        return false;
    }
    return true;
}

bool CmosImage::lockExisting(std::string* error) {
    // The lock is taken on the file itself; an image replaced between our
    // open and our lock belongs to whoever replaced it, so look again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *error = path_ + ": cannot read it: " + reason(errno);
            return false;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            *error = path_ + ": " + reason(errno);
            ::close(fd);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = path_ + ": a folder, not a CMOS image file";
            ::close(fd);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *error = path_ + ": not a regular file";
            ::close(fd);
            return false;
        }
        // A file without read permission is closed to us, also for root,
        // as one without write permission is read-only.
        if ((st.st_mode & 0444) == 0) {
            *error = path_ + ": cannot read it: the file has no read permission";
            ::close(fd);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int why = errno;
            ::close(fd);
            *error = why == EWOULDBLOCK ? path_ + ": in use by another atsetup run"
                                        : path_ + ": cannot lock it: " + reason(why);
            return false;
        }
        struct stat now;
        if (::stat(target_.c_str(), &now) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        if (!imageSizeAccepted(static_cast<std::size_t>(st.st_size))) {
            *error = path_ + ": " + imageSizeProblem(static_cast<std::size_t>(st.st_size));
            ::close(fd);
            return false;
        }
        original_.assign(static_cast<std::size_t>(st.st_size), 0);
        std::size_t got = 0;
        while (got < original_.size()) {
            ssize_t n = ::pread(fd, original_.data() + got, original_.size() - got,
                                static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *error =
                    path_ + ": cannot read it: " + (n < 0 ? reason(errno) : "the file got shorter");
                ::close(fd);
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        lockFd_ = fd;
        mode_ = st.st_mode & 07777;
        owner_ = st.st_uid;
        group_ = st.st_gid;
        timespec wall;
        ::clock_gettime(CLOCK_REALTIME, &wall);
        double off = static_cast<double>(wall.tv_sec - st.st_mtim.tv_sec) +
                     static_cast<double>(wall.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
        secondsOff_ = off > 0 ? static_cast<int64_t>(std::llround(off)) : 0;
        return true;
    }
    *error = path_ + ": keeps being replaced by another program";
    return false;
}

bool CmosImage::save(const std::vector<uint8_t>& bytes, std::string* error) {
    if (existed_) {
        struct stat st;
        if (::fstat(lockFd_, &st) != 0) {
            *error = path_ + ": " + reason(errno);
            return false;
        }
        // A file without write permission is read-only to us, also for root.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) {
            *error = path_ + ": the file is read-only; the CMOS changes were not saved";
            return false;
        }
        if (!backedUp_) {
            if (!writeReplacement(target_ + ".bak", original_, true, false, nullptr, error)) {
                *error += "; the image was not changed";
                return false;
            }
            backedUp_ = true;
        }
    } else if (createFolder_ && !makeFolders(folderOf(target_), error)) {
        return false;
    }
    int newLock = -1;
    bool written = writeReplacement(target_, bytes, existed_, !existed_, &newLock, error);
    if (newLock >= 0) {
        // The new content took the name (possibly without the folder synced).
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = newLock;
        if (!existed_) {
            struct stat st;
            if (::fstat(newLock, &st) == 0) {
                mode_ = st.st_mode & 07777;
                owner_ = st.st_uid;
                group_ = st.st_gid;
            }
            existed_ = true;
            // What the file held before this run's first change: nothing to keep.
            backedUp_ = true;
        }
    }
    return written;
}

bool CmosImage::writeReplacement(const std::string& destination, const std::vector<uint8_t>& bytes,
                                 bool keepMode, bool noReplace, int* lockedFd, std::string* error) {
    std::string folder = folderOf(destination);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(destination);
        // A new image gets the usual mode for new files; a replacement gets the old one below.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    keepMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = destination + ": cannot write in the folder " + folder + ": " + reason(errno);
        return false;
    }
    auto fail = [&](const std::string& what, int why) {
        ::close(fd);
        ::unlink(temporary.c_str());
        *error = destination + ": " + what + ": " + reason(why);
        return false;
    };
    if (keepMode) {
        if (::geteuid() == 0) (void)::fchown(fd, owner_, group_);
        if (::fchmod(fd, mode_) != 0) return fail("cannot set the file's mode", errno);
    }
    // The new file is locked before it takes the name, so the image is never
    // unlocked while this run holds it.
    if (lockedFd != nullptr && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail("cannot lock", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ops_.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write", errno);
        if (n == 0) return fail("cannot write", ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (ops_.fsync(fd) != 0) return fail("cannot write it to the disk", errno);
    if (ops_.rename(temporary, destination, noReplace) != 0) {
        int why = errno;
        if (why == EEXIST && noReplace) {
            ::close(fd);
            ::unlink(temporary.c_str());
            *error = destination + ": created by another program meanwhile; not overwritten";
            return false;
        }
        return fail("cannot replace the file", why);
    }
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folderSynced = folderFd >= 0 ? ops_.fsync(folderFd) : -1;
    int folderError = errno;
    if (folderFd >= 0) ::close(folderFd);
    if (lockedFd != nullptr) {
        *lockedFd = fd;
    } else {
        ::close(fd);
    }
    if (folderSynced != 0) {
        *error = destination + ": written, but the folder " + folder +
                 " could not be synced to the disk: " + reason(folderError);
        return false;
    }
    return true;
}

}  // namespace host
