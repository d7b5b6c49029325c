#include "host/cmos_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string_view>

#include "portable/printable.h"

namespace host {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kMaxLinks = 40;  // as many links as the kernel follows in one path
constexpr std::size_t kRandomLetters = 8;
constexpr char kTemporaryMark[] = ".tmp-";
constexpr char kBackupSuffix[] = ".bak";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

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

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The first bytes of name, at most limit, not ending inside a UTF-8 character.
std::string shortened(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<uint8_t>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int renameSystem(int folder, const std::string& from, const std::string& to, bool noReplace) {
    if (!noReplace) return ::renameat(folder, from.c_str(), folder, to.c_str());
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return -1;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

std::string randomLetters() {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    std::string letters;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        letters += kLetters[random() % (sizeof kLetters - 1)];
    return letters;
}

// A name of the pattern temporaryPrefix() begins.
bool isTemporary(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kRandomLetters || entry.substr(0, prefix.size()) != prefix)
        return false;
    return entry.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

// Follows the symbolic links at name in folder to the entry that is no link.
// The kernel already allowed the open through them; the caller compares what
// this finds with what the open found.
bool followLinks(UniqueFd* folder, std::string* name, std::string* target) {
    for (int link = 0; link <= kMaxLinks; ++link) {
        struct stat st;
        if (::fstatat(folder->get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return true;
        std::string text(PATH_MAX, '\0');
        ssize_t n = ::readlinkat(folder->get(), name->c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) {
            if (n >= 0) errno = ENAMETOOLONG;
            return false;
        }
        text.resize(static_cast<std::size_t>(n));
        const auto slash = text.find_last_of('/');
        const std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
        if (base.empty()) {
            errno = EISDIR;
            return false;
        }
        UniqueFd next;
        if (slash == std::string::npos) {
            next.reset(::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0));
        } else {
            const std::string part = slash == 0 ? "/" : text.substr(0, slash);
            next.reset(::openat(folder->get(), part.c_str(), kFolderFlags));
        }
        if (!next.valid()) return false;
        *target = text[0] == '/' ? text : joined(folderOf(*target), text);
        *folder = std::move(next);
        *name = base;
    }
    errno = ELOOP;
    return false;
}

// The names of the file's extended attributes; false when they cannot be read.
bool attributeNames(int fd, std::vector<std::string>* names) {
    names->clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(static_cast<std::size_t>(size) + 1);
    size = ::flistxattr(fd, list.data(), list.size() - 1);
    if (size < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        names->emplace_back(list.data() + at);
        at += names->back().size() + 1;
    }
    return true;
}

// Gives the new file the image's owner, group, mode and extended attributes
// (POSIX ACLs are the attributes system.posix_acl_*), and takes away what it
// got from the folder (a default ACL) that the image did not have: a
// replacement must not open the image to anyone it was closed to.
std::string copyAttributes(int from, int to, const struct stat& st) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0) {
        struct stat now;
        if (::fstat(to, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid)
            return "cannot give the new file the image's owner and group: " + reason(errno);
    }
    std::vector<std::string> wanted, inherited;
    if (!attributeNames(from, &wanted) || !attributeNames(to, &inherited))
        return "cannot read the file's extended attributes: " + reason(errno);
    for (const std::string& name : inherited) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return "cannot take the attribute " + name + " off the new file: " + reason(errno);
    }
    if (::fchmod(to, st.st_mode & 07777) != 0) return "cannot set the file's mode: " + reason(errno);
    for (const std::string& name : wanted) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        std::vector<char> value(size > 0 ? static_cast<std::size_t>(size) : 0);
        if (size > 0) size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0) return "cannot read the attribute " + name + ": " + reason(errno);
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return "cannot carry the attribute " + name + " over to the new file: " +
                   reason(errno);
    }
    return {};
}

}  // namespace

std::string temporaryPrefix(const std::string& name) {
    const std::size_t room = NAME_MAX - 1 - (sizeof kTemporaryMark - 1) - kRandomLetters;
    std::string prefix = ".";
    prefix += shortened(name, room);
    prefix += kTemporaryMark;
    return prefix;
}

std::string backupName(const std::string& name) {
    return shortened(name, NAME_MAX - (sizeof kBackupSuffix - 1)) + kBackupSuffix;
}

FileOps FileOps::system() {
    FileOps ops;
    ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.rename = renameSystem;
    return ops;
}

CmosImage::CmosImage(FileOps ops) : ops_(std::move(ops)) {}

std::string CmosImage::shownFile(const std::string& name) const {
    return printable(joined(folderOf(target_), name));
}

bool CmosImage::open(const std::string& path, bool createFolder, std::string* error) {
    path_ = path;
    shown_ = printable(path);
    target_ = path;
    const std::string folder = folderOf(path);
    folderShown_ = printable(folder);
    name_ = baseOf(path);
    if (name_.empty()) {
        *error = shown_ + ": a folder, not a CMOS image file";
        return false;
    }
    folder_.reset(::open(folder.c_str(), kFolderFlags));
    if (!folder_.valid()) {
        if (errno == ENOENT && createFolder) return openMissingFolder(folder, error);
        if (errno == ENOTDIR) {
            *error = shown_ + ": " + folderShown_ + " is not a folder";
        } else {
            *error = shown_ + ": the folder " + folderShown_ + " " +
                     (errno == ENOENT ? std::string("does not exist")
                                      : "cannot be used: " + reason(errno));
        }
        return false;
    }
    // An image replaced between our open and our lock belongs to whoever
    // replaced it, so look again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        switch (openExisting(folder_.get(), name_, error)) {
            case Found::Image:
                existed_ = true;
                return true;
            case Found::Missing:
                return true;
            case Found::Refused:
                return false;
            case Found::Replaced:
                break;
        }
    }
    *error = shown_ + ": keeps being replaced by another program";
    return false;
}

CmosImage::Found CmosImage::openExisting(int folder, const std::string& name, std::string* error) {
    // Opened by its name as given, so the kernel decides whether a symbolic
    // link may be followed (links in shared sticky folders).
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        const int why = errno;
        struct stat link;
        const bool isLink = ::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(link.st_mode);
        if (why == ENOENT && !isLink) return Found::Missing;
        if (why == ENOENT) {
            *error = shown_ + ": a symbolic link to a file that does not exist";
        } else if (isLink) {
            *error = shown_ + ": cannot follow the symbolic link: " + reason(why);
        } else {
            *error = shown_ + ": cannot read it: " + reason(why);
        }
        return Found::Refused;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        *error = shown_ + ": " + reason(errno);
        return Found::Refused;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = shown_ + ": a folder, not a CMOS image file";
        return Found::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = shown_ + ": not a regular file";
        return Found::Refused;
    }
    // A file without read permission is closed to us, also for root,
    // as one without write permission is read-only.
    if ((st.st_mode & 0444) == 0) {
        *error = shown_ + ": cannot read it: the file has no read permission";
        return Found::Refused;
    }
    // The folder that really holds the file is where its replacement goes.
    UniqueFd holder(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::string holderName = name;
    std::string target = path_;
    if (!holder.valid() || !followLinks(&holder, &holderName, &target)) {
        // A link that changed since the open is looked at again.
        if (errno == ENOENT || errno == ENOTDIR) return Found::Replaced;
        *error = shown_ + ": cannot follow the symbolic link: " + reason(errno);
        return Found::Refused;
    }
    struct stat named;
    if (::fstatat(holder.get(), holderName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, st))
        return Found::Replaced;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        *error = why == EWOULDBLOCK ? shown_ + ": in use by another atsetup run"
                                    : shown_ + ": cannot lock it: " + reason(why);
        return Found::Refused;
    }
    if (::fstatat(holder.get(), holderName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, st))
        return Found::Replaced;
    if (!imageSizeAccepted(static_cast<std::size_t>(st.st_size))) {
        *error = shown_ + ": " + imageSizeProblem(static_cast<std::size_t>(st.st_size));
        return Found::Refused;
    }
    original_.assign(static_cast<std::size_t>(st.st_size), 0);
    std::size_t got = 0;
    while (got < original_.size()) {
        ssize_t n = ::pread(fd.get(), original_.data() + got, original_.size() - got,
                            static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = shown_ + ": cannot read it: " +
                     (n < 0 ? reason(errno) : std::string("the file got shorter"));
            return Found::Refused;
        }
        got += static_cast<std::size_t>(n);
    }
    lock_ = std::move(fd);
    folder_ = std::move(holder);
    name_ = holderName;
    target_ = target;
    attributes_ = st;
    timespec wall;
    ::clock_gettime(CLOCK_REALTIME, &wall);
    double off = static_cast<double>(wall.tv_sec - st.st_mtim.tv_sec) +
                 static_cast<double>(wall.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    secondsOff_ = off > 0 ? static_cast<int64_t>(std::llround(off)) : 0;
    return Found::Image;
}

bool CmosImage::openMissingFolder(const std::string& folder, std::string* error) {
    // Folders leading to the image are made on the first save, below the
    // nearest one that exists, which is held from now on.
    std::string existing = folder;
    missingFolders_.clear();
    for (;;) {
        missingFolders_.insert(missingFolders_.begin(), baseOf(existing));
        existing = folderOf(existing);
        folder_.reset(::open(existing.c_str(), kFolderFlags));
        if (folder_.valid()) break;
        if (errno != ENOENT || existing == "/" || existing == ".") {
            *error = shown_ + ": " + printable(existing) +
                     (errno == ENOTDIR ? std::string(" is not a folder")
                                       : ": cannot be used: " + reason(errno));
            return false;
        }
    }
    folderShown_ = printable(existing);
    // Folders made in another user's folder would belong to us there, and
    // could stand in the way of that user's own programs.
    struct stat st;
    if (::fstat(folder_.get(), &st) != 0) {
        *error = shown_ + ": " + folderShown_ + ": " + reason(errno);
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        *error = shown_ + ": the folder " + folderShown_ +
                 " belongs to another user, and atsetup makes no folders in it; give --cmos "
                 "FILE or set XDG_STATE_HOME";
        return false;
    }
    return true;
}

bool CmosImage::makeMissingFolders(std::string* error) {
    std::string made = folderOf(target_);
    for (std::size_t i = 0; i < missingFolders_.size(); ++i) made = folderOf(made);
    for (const std::string& name : missingFolders_) {
        made = joined(made, name);
        // Private (mode 0700), as the XDG base directory rules ask.
        if (::mkdirat(folder_.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = printable(made) + ": cannot create the folder: " + reason(errno);
            return false;
        }
        UniqueFd next(::openat(folder_.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!next.valid()) {
            *error =
                printable(made) + ": " +
                (errno == ENOTDIR || errno == ELOOP ? std::string("not a folder") : reason(errno));
            return false;
        }
        folder_ = std::move(next);
    }
    missingFolders_.clear();
    folderShown_ = printable(made);
    return true;
}

void CmosImage::removeLeftovers() {
    // Temporary files of runs that were killed in the middle of a save; the
    // lock says no other run is writing them now.
    UniqueFd listing(::openat(folder_.get(), ".", kFolderFlags));
    if (!listing.valid()) return;
    DIR* entries = ::fdopendir(listing.get());
    if (entries == nullptr) return;
    listing.release();
    const std::string imagePrefix = temporaryPrefix(name_);
    const std::string backupPrefix = temporaryPrefix(backupName(name_));
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (isTemporary(entryName, imagePrefix) || isTemporary(entryName, backupPrefix))
            leftovers.emplace_back(entryName);
    }
    ::closedir(entries);
    for (const std::string& leftover : leftovers) {
        struct stat st;
        if (::fstatat(folder_.get(), leftover.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        if (st.st_uid != attributes_.st_uid && st.st_uid != ::geteuid()) continue;
        ::unlinkat(folder_.get(), leftover.c_str(), 0);
    }
}

bool CmosImage::save(const std::vector<uint8_t>& bytes, std::string* error) {
    if (existed_) {
        struct stat st;
        if (::fstat(lock_.get(), &st) != 0) {
            *error = shown_ + ": " + reason(errno);
            return false;
        }
        // A file without write permission is read-only to us, also for root.
        if ((st.st_mode & 0222) == 0 ||
            ::faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0) {
            *error = shown_ + ": the file is read-only; the CMOS changes were not saved";
            return false;
        }
        if (!backedUp_) {
            // The first save of a run: nothing of a run that only looks
            // (--dry-run, Z) changes the folder.
            removeLeftovers();
            if (!writeReplacement(backupName(name_), original_, true, true, false, nullptr,
                                  error)) {
                *error += "; the image was not changed";
                return false;
            }
            backedUp_ = true;
        }
    } else if (!missingFolders_.empty() && !makeMissingFolders(error)) {
        return false;
    }
    UniqueFd newLock;
    bool written = writeReplacement(name_, bytes, existed_, false, !existed_, &newLock, error);
    if (newLock.valid()) {
        // The new content took the name (possibly without the folder synced).
        lock_ = std::move(newLock);
        if (!existed_) {
            ::fstat(lock_.get(), &attributes_);
            existed_ = true;
            // What the file held before this run's first change: nothing to keep.
            backedUp_ = true;
        }
    }
    return written;
}

bool CmosImage::writeReplacement(const std::string& destination, const std::vector<uint8_t>& bytes,
                                 bool keepAttributes, bool keepTimes, bool noReplace,
                                 UniqueFd* lockedFd, std::string* error) {
    const std::string shownDestination = shownFile(destination);
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
        temporary = temporaryPrefix(destination) + randomLetters();
        // A new image gets the usual mode for new files; a replacement gets
        // the old one's attributes below, and is private until then.
        fd.reset(::openat(folder_.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          keepAttributes ? 0600 : 0666));
        if (!fd.valid() && errno != EEXIST) break;
    }
    if (!fd.valid()) {
        *error = shownDestination + ": cannot write in the folder " + folderShown_ + ": " +
                 reason(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        fd.reset();
        ::unlinkat(folder_.get(), temporary.c_str(), 0);
        *error = shownDestination + ": " + what;
        return false;
    };
    if (keepAttributes) {
        std::string why = copyAttributes(lock_.get(), fd.get(), attributes_);
        if (!why.empty()) return fail(why);
    }
    // The new file is locked before it takes the name, so the image is never
    // unlocked while this run holds it.
    if (lockedFd != nullptr && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return fail("cannot lock: " + reason(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ops_.write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write: " + reason(errno));
        if (n == 0) return fail("cannot write: " + reason(ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    // The backup keeps the old image's times: the clock runs on from the
    // modification time, so a restored backup shows what the old image would.
    if (keepTimes) {
        const timespec times[2] = {attributes_.st_atim, attributes_.st_mtim};
        if (::futimens(fd.get(), times) != 0)
            return fail("cannot set the file's times: " + reason(errno));
    }
    if (ops_.fsync(fd.get()) != 0) return fail("cannot write it to the disk: " + reason(errno));
    if (ops_.rename(folder_.get(), temporary, destination, noReplace) != 0) {
        const int why = errno;
        if (why == EEXIST && noReplace)
            return fail("created by another program meanwhile; not overwritten");
        return fail("cannot replace the file: " + reason(why));
    }
    const int folderSynced = ops_.fsync(folder_.get());
    const int folderError = errno;
    if (lockedFd != nullptr) *lockedFd = std::move(fd);
    if (folderSynced != 0) {
        *error = shownDestination + ": written, but the folder " + folderShown_ +
                 " could not be synced to the disk: " + reason(folderError);
        return false;
    }
    return true;
}

}  // namespace host
