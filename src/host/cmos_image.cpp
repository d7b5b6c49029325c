#include "host/cmos_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "portable/printable.h"

namespace host {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kReplacedAttempts = 16;
constexpr std::size_t kRandomLetters = 8;
constexpr std::size_t kHashDigits = 16;
constexpr std::size_t kMaxPidDigits = 10;
// A UTF-8 character has at most three bytes after its first.
constexpr std::size_t kMaxUtf8Continuation = 3;
constexpr uint8_t kUtf8ContinuationMask = 0xC0;
constexpr uint8_t kUtf8Continuation = 0x80;
constexpr char kBackupSuffix[] = ".bak";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kDigits = "0123456789";
constexpr char kStateAdvice[] = "; give --cmos FILE or set XDG_STATE_HOME";

constexpr FileKind kImageFile = {
    .noun = "a CMOS image file",
    .cannotRead = "cannot read it",
    .notRegular = "not a regular file",
};

std::string reason(int error) {
    return std::strerror(error);
}

// The first bytes of name, at most limit, not ending inside a UTF-8
// character; a name that is no UTF-8 there is cut at the limit.
std::string shortened(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    auto continuation = [&](std::size_t at) {
        return (static_cast<uint8_t>(name[at]) & kUtf8ContinuationMask) == kUtf8Continuation;
    };
    std::size_t end = limit;
    while (end > 0 && limit - end < kMaxUtf8Continuation && continuation(end)) --end;
    if (continuation(end)) end = limit;
    return name.substr(0, end);
}

// FNV-1a of the name, as 16 hexadecimal digits.
std::string hashOf(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
    char text[kHashDigits + 1];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// How a temporary's name holds its image's: whole, or shortened and hashed.
enum class NameForm { Whole, Hashed };

std::string_view temporarySuffix(Temporary kind, NameForm form) {
    const bool hashed = form == NameForm::Hashed;
    if (kind == Temporary::Image) return hashed ? ".htmp" : ".tmp";
    return hashed ? ".bak.htmp" : ".bak.tmp";
}

// What every temporary name of the image begins with, and its form.
struct TemporaryStem {
    std::string text;
    NameForm form;
};

TemporaryStem temporaryStem(const std::string& image) {
    // "~" PID "-" letters and the longest suffix.
    const std::size_t tail = 1 + kMaxPidDigits + 1 + kRandomLetters +
                             temporarySuffix(Temporary::Backup, NameForm::Hashed).size();
    if (1 + image.size() + tail <= NAME_MAX) return {"." + image + "~", NameForm::Whole};
    const std::size_t room = NAME_MAX - 1 - (1 + kHashDigits) - tail;
    return {"." + shortened(image, room) + "~" + hashOf(image) + "~", NameForm::Hashed};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int renameSystem(int folder, const std::string& from, const std::string& to, RenameMode mode) {
    if (mode == RenameMode::Replace) return ::renameat(folder, from.c_str(), folder, to.c_str());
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
        letters += kLetters[random() % kLetters.size()];
    return letters;
}

// What a small system file holds (a file of /proc); empty when it cannot be read.
std::string systemFileText(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return text;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
    return text;
}

// The words of a line, as separated by blanks.
std::vector<std::string_view> words(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\v\f\r";
    std::vector<std::string_view> found;
    for (std::size_t at = line.find_first_not_of(kBlanks); at != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
        found.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(kBlanks, end);
    }
    return found;
}

// Who holds the lock on the file, as far as /proc/locks tells: a process
// called atsetup is another run of it; anything else is just a process.
std::string lockHolder(const struct stat& st) {
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%ju", major(st.st_dev), minor(st.st_dev),
                  static_cast<uintmax_t>(st.st_ino));
    const std::string locks = systemFileText("/proc/locks");
    for (std::size_t at = 0; at < locks.size();) {
        const std::size_t end = std::min(locks.find('\n', at), locks.size());
        const std::string_view line = std::string_view(locks).substr(at, end - at);
        at = end + 1;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; waiters have "->" in the type's place.
        const std::vector<std::string_view> fields = words(line);
        if (fields.size() < 6) continue;
        const std::string_view type = fields[1], where = fields[5];
        const std::string pid(fields[4]);
        if (type != "FLOCK" || where != device ||
            pid.find_first_not_of(kDigits) != std::string::npos)
            continue;
        const std::string comm = systemFileText("/proc/" + pid + "/comm");
        const std::string command = comm.substr(0, comm.find('\n'));
        if (command == "atsetup") return "another atsetup run (process " + pid + ")";
        if (command.empty()) return "another process (process " + pid + ")";
        return "another process (" + portable::printable(command) + ", process " + pid + ")";
    }
    return "another process";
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

// The names in the folder, . and .. left out.
std::vector<std::string> entriesOf(int folder) {
    std::vector<std::string> names;
    UniqueFd listing(::openat(folder, ".", kFolderFlags));
    if (!listing.valid()) return names;
    DIR* entries = ::fdopendir(listing.get());
    if (entries == nullptr) return names;
    listing.release();
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(entries);
    return names;
}

}  // namespace

std::string backupName(const std::string& name) {
    const std::size_t suffix = sizeof kBackupSuffix - 1;
    if (name.size() + suffix <= NAME_MAX) return name + kBackupSuffix;
    return shortened(name, NAME_MAX - suffix - 1 - kHashDigits) + "~" + hashOf(name) +
           kBackupSuffix;
}

std::string temporaryName(const std::string& image, Temporary kind, pid_t pid,
                          const std::string& letters) {
    const TemporaryStem stem = temporaryStem(image);
    std::string name = stem.text;
    name += std::to_string(pid);
    name += '-';
    name += letters;
    name += temporarySuffix(kind, stem.form);
    return name;
}

std::optional<pid_t> temporaryMaker(std::string_view entry, const std::string& image) {
    const TemporaryStem stem = temporaryStem(image);
    if (entry.substr(0, stem.text.size()) != stem.text) return std::nullopt;
    entry.remove_prefix(stem.text.size());
    const std::size_t digits = std::min(entry.find_first_not_of(kDigits), entry.size());
    if (digits == 0 || digits > kMaxPidDigits || digits >= entry.size() || entry[digits] != '-')
        return std::nullopt;
    const long long pid = std::stoll(std::string(entry.substr(0, digits)));
    entry.remove_prefix(digits + 1);
    if (entry.size() < kRandomLetters ||
        entry.substr(0, kRandomLetters).find_first_not_of(kLetters) != std::string_view::npos)
        return std::nullopt;
    entry.remove_prefix(kRandomLetters);
    if (entry != temporarySuffix(Temporary::Image, stem.form) &&
        entry != temporarySuffix(Temporary::Backup, stem.form))
        return std::nullopt;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

FileOps FileOps::system() {
    FileOps ops;
    ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.rename = renameSystem;
    ops.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
    ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    ops.exchange = [](int folder, const std::string& a, const std::string& b) {
        return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE);
    };
    return ops;
}

CmosImage::CmosImage(FileOps ops) : ops_(std::move(ops)) {
    // Calls a caller left out are the system's.
    const FileOps system = FileOps::system();
    if (!ops_.write) ops_.write = system.write;
    if (!ops_.fsync) ops_.fsync = system.fsync;
    if (!ops_.rename) ops_.rename = system.rename;
    if (!ops_.fchown) ops_.fchown = system.fchown;
    if (!ops_.fchmod) ops_.fchmod = system.fchmod;
    if (!ops_.exchange) ops_.exchange = system.exchange;
}

std::string CmosImage::shownFile(const std::string& name) const {
    return portable::printable(joinedPath(folderShown_, name));
}

std::string CmosImage::backupPath() const {
    return joinedPath(folderShown_, backupName(name_));
}

Expected<void> CmosImage::open(const std::string& path, const OpenOptions& options) {
    path_ = path;
    shown_ = portable::printable(path);
    const std::string advice = options.stateFolders > 0 ? kStateAdvice : "";
    const WalkOptions walk = {
        .missingFolders =
            options.stateFolders > 0 ? MissingFolders::Reported : MissingFolders::Refused,
        .ownFolders = options.stateFolders,
    };
    // An image replaced between the walk and the lock belongs to whoever
    // replaced it, so look again.
    for (int attempt = 0; attempt < kReplacedAttempts; ++attempt) {
        auto walked = walkPath(path, walk);
        if (!walked) return Unexpected(shown_ + ": " + walked.error() + advice);
        const Found found = ATSETUP_TRY(openWalked(*walked, options));
        if (found != Found::Replaced) {
            existed_ = found == Found::Image;
            return {};
        }
    }
    return Unexpected(shown_ + ": keeps being replaced by another program");
}

Expected<CmosImage::Found> CmosImage::openWalked(WalkedPath& walked, const OpenOptions& options) {
    name_ = walked.name;
    folderShown_ = walked.folderShown;
    missingFolders_ = walked.missingFolders;
    folder_.reset(::openat(walked.folder.get(), ".", kFolderFlags));
    if (!folder_.valid()) {
        return Unexpected(shown_ + ": the folder " + portable::printable(folderShown_) +
                                    " cannot be used: " + reason(errno));
    }
    if (!missingFolders_.empty()) {
        // Folders made in another user's folder would belong to us there, and
        // could stand in the way of that user's own programs.
        struct stat st;
        if (::fstat(folder_.get(), &st) != 0)
            return Unexpected(shown_ + ": " + reason(errno));
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            return Unexpected(
                shown_ + ": the folder " + portable::printable(folderShown_) +
                " belongs to another user, and atsetup makes no folders in it" +
                (options.stateFolders > 0 ? kStateAdvice : ""));
        }
        return Found::Missing;
    }
    if (!walked.entry) return Found::Missing;
    auto opened = openWalkedFile(walked, kImageFile);
    if (!opened) return Unexpected(shown_ + ": " + opened.error());
    if (!*opened) return Found::Replaced;
    return lockAndRead(**opened);
}

Expected<CmosImage::Found> CmosImage::lockAndRead(ReadableFile& file) {
    if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Unexpected(shown_ + ": in use by " + lockHolder(file.status));
        return Unexpected(shown_ + ": cannot lock it: " + reason(errno));
    }
    struct stat named;
    if (::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, file.status))
        return Found::Replaced;
    const auto size = static_cast<std::size_t>(file.status.st_size);
    if (auto accepted = portable::checkImageSize(size); !accepted)
        return Unexpected(shown_ + ": " + accepted.error());
    auto bytes = readBytes(file, 0, size);
    if (!bytes) return Unexpected(shown_ + ": cannot read it: " + bytes.error());
    original_ = std::move(*bytes);
    lock_ = std::move(file.fd);
    attributes_ = file.status;
    timespec wall;
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const double off = static_cast<double>(wall.tv_sec - attributes_.st_mtim.tv_sec) +
                       static_cast<double>(wall.tv_nsec - attributes_.st_mtim.tv_nsec) / 1e9;
    secondsOff_ = off > 0 ? static_cast<int64_t>(std::llround(off)) : 0;
    return Found::Image;
}

// The state folders are made one at a time, each opened through the one
// above it and checked to be the running user's own: one that another user
// made meanwhile is not used.
Expected<void> CmosImage::makeMissingFolders() {
    while (!missingFolders_.empty()) {
        const std::string name = missingFolders_.front();
        const std::string made = portable::printable(joinedPath(folderShown_, name));
        // Private (mode 0700), as the XDG base directory rules ask.
        if (::mkdirat(folder_.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            return Unexpected(made + ": cannot create the folder: " + reason(errno));
        UniqueFd next(::openat(folder_.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!next.valid()) {
            return Unexpected(
                made + ": " +
                (errno == ENOTDIR || errno == ELOOP ? std::string("not a folder") : reason(errno)));
        }
        struct stat st;
        if (::fstat(next.get(), &st) != 0) return Unexpected(made + ": " + reason(errno));
        if (st.st_uid != ::geteuid()) {
            return Unexpected(made + ": the folder belongs to another user, " +
                                        describeUser(st.st_uid) + kStateAdvice);
        }
        folder_ = std::move(next);
        folderShown_ = joinedPath(folderShown_, name);
        missingFolders_.erase(missingFolders_.begin());
    }
    return {};
}

// Before anything of the first save is written: the backup must have a name
// of its own and must not belong to someone else, and temporaries that runs
// killed meanwhile left for this image go.
Expected<void> CmosImage::prepareFirstSave() {
    const std::vector<std::string> entries = entriesOf(folder_.get());
    if (auto named = checkBackupName(entries); !named) return named;
    if (auto owned = checkBackupOwner(); !owned) return owned;
    removeLeftovers(entries);
    return {};
}

Expected<void> CmosImage::checkBackupName(const std::vector<std::string>& entries) const {
    const std::string backup = backupName(name_);
    auto refuse = [&](const std::string& what) {
        return Unexpected(shown_ + ": no backup name of its own can be made for it: " +
                                    portable::printable(backup) + " would be " + what +
                                    "; give the image a shorter name; the image was not changed");
    };
    if (backup == name_) return refuse("the image itself");
    if (backup == name_ + kBackupSuffix) return {};
    // A long name's backup ends like the backup of a short name, and another
    // long name could share the beginning and the hash.
    const std::string shortName = backup.substr(0, backup.size() - (sizeof kBackupSuffix - 1));
    for (const std::string& entry : entries) {
        if (entry == name_) continue;
        if (entry == shortName || (entry.size() + 4 > NAME_MAX && backupName(entry) == backup))
            return refuse("the backup of " + portable::printable(entry) + " too");
    }
    return {};
}

Expected<void> CmosImage::checkBackupOwner() const {
    const std::string backup = backupName(name_);
    struct stat st;
    if (::fstatat(folder_.get(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (st.st_uid == ::geteuid() || st.st_uid == attributes_.st_uid) return {};
    return Unexpected(
        shownFile(backup) + " belongs to another user, " + describeUser(st.st_uid) +
        ", and is kept: move it away (or ask its owner to) and save again; the "
        "image was not changed");
}

// Temporary files of runs that were killed in the middle of a save. A live
// run holds the lock on its temporary from its creation on, and its maker is
// alive; a temporary is removed only when neither holds.
void CmosImage::removeLeftovers(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const std::optional<pid_t> maker = temporaryMaker(entry, name_);
        if (!maker || *maker == ::getpid()) continue;
        UniqueFd fd(::openat(folder_.get(), entry.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st;
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const uid_t owner = existed_ ? attributes_.st_uid : ::geteuid();
        if (st.st_uid != owner && st.st_uid != ::geteuid()) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::kill(*maker, 0) == 0 || errno != ESRCH) continue;
        struct stat named;
        if (::fstatat(folder_.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(named, st))
            ::unlinkat(folder_.get(), entry.c_str(), 0);
    }
}

Expected<void> CmosImage::save(const std::vector<uint8_t>& bytes) {
    bool replaced = false;
    auto saved = replaceImage(bytes, &replaced);
    const bool savedBefore = savedThisRun_;
    savedThisRun_ = savedThisRun_ || saved || replaced;
    // A line that says the file was written says what it holds.
    if (saved || replaced || !savedBefore) return saved;
    return Unexpected(saved.error() + "; " + shown_ +
                                " holds the configuration as of this run's earlier save");
}

Expected<void> CmosImage::checkWritable() const {
    struct stat st;
    if (::fstat(lock_.get(), &st) != 0) return Unexpected(shown_ + ": " + reason(errno));
    // A file without write permission is read-only to us, also for root.
    if ((st.st_mode & 0222) != 0 &&
        ::faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) == 0)
        return {};
    if (errno == EROFS)
        return Unexpected(
            shown_ + ": the file system is read-only; the CMOS changes were not saved");
    return Unexpected(shown_ +
                                ": the file is read-only; the CMOS changes were not saved");
}

bool CmosImage::keepsEarlierBackup() const {
    struct stat st;
    return existed_ && keepBackup_ && !backedUp_ &&
           ::fstatat(folder_.get(), backupName(name_).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Expected<void> CmosImage::replaceImage(const std::vector<uint8_t>& bytes, bool* replaced) {
    if (existed_) {
        if (auto writable = checkWritable(); !writable) return writable;
        if (!backedUp_) {
            // The first save of a run: nothing of a run that only looks
            // (--dry-run, Z) changes the folder.
            if (auto ready = prepareFirstSave(); !ready) return ready;
            // Held until the backup is replaced: a run that has the backup
            // open as its image is never written over.
            UniqueFd backupLock;
            if (auto locked = lockBackup(&backupLock); !locked) return locked;
            if (!keepsEarlierBackup()) {
                auto kept = writeReplacement(backupName(name_), original_,
                                             {.keepAttributes = true, .keepTimes = true});
                if (!kept)
                    return Unexpected(kept.error() + "; the image was not changed");
            }
            backedUp_ = true;
        }
    } else if (auto made = makeMissingFolders(); !made) {
        return made;
    } else {
        removeLeftovers(entriesOf(folder_.get()));
    }
    UniqueFd newLock;
    auto written =
        writeReplacement(name_, bytes,
                         {.keepAttributes = existed_,
                          .rename = existed_ ? RenameMode::Replace : RenameMode::NoReplace,
                          .lockedFd = &newLock});
    if (newLock.valid()) {
        // The new content took the name (possibly without the folder synced).
        *replaced = true;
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

// The backup, locked as an image run locks its image; none when there is no
// backup yet. Another process that holds it refuses the save.
Expected<void> CmosImage::lockBackup(UniqueFd* backupLock) const {
    const std::string backup = backupName(name_);
    backupLock->reset(::openat(folder_.get(), backup.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!backupLock->valid()) {
        // Nothing there, or nothing a run could have open as its image.
        if (errno == ENOENT || errno == ELOOP || errno == EACCES) return {};
        return Unexpected(shownFile(backup) + ": cannot open it: " + reason(errno) +
                                    "; the image was not changed");
    }
    if (::flock(backupLock->get(), LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK)
        return Unexpected(shownFile(backup) + ": cannot lock it: " + reason(errno) +
                                    "; the image was not changed");
    return Unexpected(backupInUse(*backupLock) + "; the image was not changed");
}

std::string CmosImage::backupInUse(const UniqueFd& backup) const {
    struct stat st {};
    ::fstat(backup.get(), &st);
    return shownFile(backupName(name_)) + ": in use by " + lockHolder(st);
}

Expected<void> CmosImage::exchangeWithBackup(
    const std::function<Expected<void>(std::size_t size)>& fits) {
    const std::string backup = backupName(name_);
    const std::string shownBackup = shownFile(backup);
    auto refuse = [](const std::string& line) {
        return Unexpected(line + "; nothing was changed");
    };
    if (!existed_)
        return Unexpected(shown_ + " does not exist: there is nothing to undo");
    if (auto writable = checkWritable(); !writable) return writable;
    const std::vector<std::string> entries = entriesOf(folder_.get());
    if (auto named = checkBackupName(entries); !named) return named;
    struct stat st;
    if (::fstatat(folder_.get(), backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Unexpected(shown_ + ": no backup to put back: " + shownBackup +
                                        " does not exist");
        return refuse(shownBackup + ": " + reason(errno));
    }
    if (!S_ISREG(st.st_mode)) return refuse(shownBackup + ": not a regular file");
    if (auto owned = checkBackupOwner(); !owned) return owned;
    UniqueFd backupLock;
    if (auto locked = lockBackup(&backupLock); !locked) return locked;
    if (!backupLock.valid()) return refuse(shownBackup + ": cannot open it: " + reason(EACCES));
    auto bytes = readBackup(backupLock);
    if (!bytes) return refuse(bytes.error());
    if (auto fitting = fits(bytes->size()); !fitting)
        return refuse(shownBackup + ": " + fitting.error());
    auto exchanged = exchangeNames(backupLock, *bytes);
    if (!exchanged) return exchanged;
    original_ = std::move(*bytes);
    backedUp_ = true;
    return {};
}

Expected<std::vector<uint8_t>> CmosImage::readBackup(const UniqueFd& backup) const {
    const std::string shownBackup = shownFile(backupName(name_));
    struct stat st;
    struct stat named;
    if (::fstat(backup.get(), &st) != 0 ||
        ::fstatat(folder_.get(), backupName(name_).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(st, named) || !S_ISREG(st.st_mode))
        return Unexpected(shownBackup + ": replaced by another program meanwhile");
    const auto size = static_cast<std::size_t>(st.st_size);
    if (auto sized = portable::checkImageSize(size); !sized)
        return Unexpected(shownBackup + ": " + sized.error());
    ReadableFile file{.fd = UniqueFd(::dup(backup.get())), .status = st};
    auto bytes = readBytes(file, 0, size);
    if (!bytes) return Unexpected(shownBackup + ": cannot read it: " + bytes.error());
    return bytes;
}

// The backup's file takes the image's name and the image's file the
// backup's: first given the image's owner, group, mode and attributes, as
// a save gives them. A backup with other names too, or a file system that
// cannot exchange names, gets copies instead.
Expected<void> CmosImage::exchangeNames(UniqueFd& backup, const std::vector<uint8_t>& backupBytes) {
    struct stat st;
    if (::fstat(backup.get(), &st) != 0) return Unexpected(shown_ + ": " + reason(errno));
    if (st.st_nlink > 1) return exchangeByCopies(backup, backupBytes);
    const std::string shownBackup = shownFile(backupName(name_));
    if (auto copied = copyAttributes(lock_.get(), backup.get(), attributes_); !copied)
        return Unexpected(shownBackup + ": " + copied.error() + "; nothing was changed");
    if (ops_.exchange(folder_.get(), name_, backupName(name_)) != 0) {
        if (errno == EINVAL || errno == ENOSYS) return exchangeByCopies(backup, backupBytes);
        return Unexpected(shown_ + ": cannot exchange it with " + shownBackup + ": " +
                                    reason(errno) + "; nothing was changed");
    }
    const int folderSynced = ops_.fsync(folder_.get());
    const int folderError = errno;
    lock_ = std::move(backup);
    ::fstat(lock_.get(), &attributes_);
    if (folderSynced != 0) {
        return Unexpected(shown_ + ": exchanged with " + shownBackup +
                                    ", but the folder " + portable::printable(folderShown_) +
                                    " could not be synced to the disk: " + reason(folderError));
    }
    return {};
}

// Without an exchange of names: the image's content goes to the backup's
// name first, then the backup's to the image's, each written as a save
// writes a file.
Expected<void> CmosImage::exchangeByCopies(const UniqueFd& backup,
                                           const std::vector<uint8_t>& backupBytes) {
    struct stat backupTimes;
    if (::fstat(backup.get(), &backupTimes) != 0)
        return Unexpected(shown_ + ": " + reason(errno));
    auto kept = writeReplacement(backupName(name_), original_,
                                 {.keepAttributes = true, .keepTimes = true});
    if (!kept) return Unexpected(kept.error() + "; nothing was changed");
    UniqueFd newLock;
    auto written = writeReplacement(name_, backupBytes,
                                    {.keepAttributes = true,
                                     .keepTimes = true,
                                     .times = &backupTimes,
                                     .lockedFd = &newLock});
    if (newLock.valid()) {
        lock_ = std::move(newLock);
        ::fstat(lock_.get(), &attributes_);
    } else if (!written) {
        return Unexpected(written.error() + "; " + shownFile(backupName(name_)) +
                                    " now holds what " + shown_ + " holds, which is unchanged");
    }
    return written;
}

Expected<void> CmosImage::writeReplacement(const std::string& destination,
                                           const std::vector<uint8_t>& bytes,
                                           const Replacement& how) {
    const std::string shownDestination = shownFile(destination);
    const Temporary kind = destination == name_ ? Temporary::Image : Temporary::Backup;
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < kReplacedAttempts && !fd.valid(); ++attempt) {
        temporary = temporaryName(name_, kind, ::getpid(), randomLetters());
        // A new image gets the usual mode for new files; a replacement gets
        // the old one's attributes below, and is private until then.
        fd.reset(::openat(folder_.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          how.keepAttributes ? 0600 : 0666));
        if (!fd.valid() && errno != EEXIST) break;
    }
    if (!fd.valid()) {
        return Unexpected(shownDestination + ": cannot write in the folder " +
                                    portable::printable(folderShown_) + ": " + reason(errno));
    }
    auto fail = [&](const std::string& what) {
        fd.reset();
        ::unlinkat(folder_.get(), temporary.c_str(), 0);
        return Unexpected(shownDestination + ": " + what);
    };
    // Locked from its creation on: another run's leftover scan leaves it
    // alone, and the image is never unlocked while this run holds it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return fail("cannot lock: " + reason(errno));
    if (auto written = writeTemporary(fd.get(), bytes, how); !written) return fail(written.error());
    if (ops_.rename(folder_.get(), temporary, destination, how.rename) != 0) {
        const int why = errno;
        if (why == EEXIST && how.rename == RenameMode::NoReplace)
            return fail("created by another program meanwhile; not overwritten");
        return fail("cannot replace the file: " + reason(why));
    }
    const int folderSynced = ops_.fsync(folder_.get());
    const int folderError = errno;
    if (how.lockedFd != nullptr) *how.lockedFd = std::move(fd);
    if (folderSynced != 0) {
        return Unexpected(shownDestination + ": written, but the folder " +
                                    portable::printable(folderShown_) +
                                    " could not be synced to the disk: " + reason(folderError));
    }
    return {};
}

// Gives the new file the image's owner, group, mode and extended attributes
// (POSIX ACLs are the attributes system.posix_acl_*), and takes away what it
// got from the folder (a default ACL) that the image did not have: a
// replacement must not open the image to anyone it was closed to.
Expected<void> CmosImage::copyAttributes(int from, int to, const struct stat& st) const {
    // A file system without owners (FAT) refuses every change, and the file
    // has the owner already: only an owner that could not be kept fails.
    if (ops_.fchown(to, st.st_uid, st.st_gid) != 0) {
        const int why = errno;
        struct stat now;
        if (::fstat(to, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid)
            return Unexpected("cannot give the new file the image's owner and group: " +
                                        reason(why));
    }
    std::vector<std::string> wanted, inherited;
    if (!attributeNames(from, &wanted) || !attributeNames(to, &inherited))
        return Unexpected("cannot read the file's extended attributes: " + reason(errno));
    for (const std::string& name : inherited) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return Unexpected("cannot take the attribute " + name +
                                        " off the new file: " + reason(errno));
    }
    if (ops_.fchmod(to, st.st_mode & 07777) != 0) {
        const int why = errno;
        struct stat now;
        if (::fstat(to, &now) != 0 || (now.st_mode & 07777) != (st.st_mode & 07777))
            return Unexpected("cannot give the new file the image's mode: " +
                                        reason(why));
    }
    for (const std::string& name : wanted) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        std::vector<char> value(size > 0 ? static_cast<std::size_t>(size) : 0);
        if (size > 0) size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0)
            return Unexpected("cannot read the attribute " + name + ": " + reason(errno));
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return Unexpected("cannot carry the attribute " + name +
                                        " over to the new file: " + reason(errno));
    }
    return {};
}

Expected<void> CmosImage::writeTemporary(int fd, const std::vector<uint8_t>& bytes,
                                         const Replacement& how) {
    if (how.keepAttributes) {
        if (auto copied = copyAttributes(lock_.get(), fd, attributes_); !copied) return copied;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ops_.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unexpected("cannot write: " + reason(errno));
        if (n == 0) return Unexpected("cannot write: " + reason(ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    // The backup keeps the old image's times: the clock runs on from the
    // modification time, so a restored backup shows what the old image would.
    if (how.keepTimes) {
        const struct stat& from = how.times != nullptr ? *how.times : attributes_;
        const timespec times[2] = {from.st_atim, from.st_mtim};
        if (::futimens(fd, times) != 0)
            return Unexpected("cannot set the file's times: " + reason(errno));
    }
    if (ops_.fsync(fd) != 0)
        return Unexpected("cannot write it to the disk: " + reason(errno));
    return {};
}

}  // namespace host
