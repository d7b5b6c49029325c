// The CMOS image file: a raw dump of the RTC's RAM (byte N = register N) of
// 64, 128 or 256 bytes, locked for the whole run and replaced atomically.
// The path is walked name by name under walkPath's rule on symbolic links,
// and every file operation after the open goes through descriptors taken
// then: the folder holding the image is never looked up by name again, so
// nobody can redirect a save by renaming or replacing folders meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/path_walk.h"
#include "host/readable_file.h"
#include "host/unique_fd.h"
#include "host/expected.h"
#include "portable/image_rules.h"

namespace host {

// The backup's name: NAME ".bak" when that fits a file name. A longer NAME
// keeps its first bytes, then "~", 16 hexadecimal digits of a hash of the
// whole name, then ".bak": a name of its own for each image.
std::string backupName(const std::string& name);

// A save writes the new image, and at the run's first save the backup, to a
// temporary file that then takes the name. The temporary's name says whose
// it is: "." NAME "~" PID "-" eight letters or digits, then ".tmp" (the
// image) or ".bak.tmp" (its backup); a NAME too long for that is shortened
// and followed by "~" and the hash backupName uses, and the name ends in
// ".htmp" or ".bak.htmp". Every name of the pattern belongs to one image alone.
enum class Temporary { Image, Backup };
std::string temporaryName(const std::string& image, Temporary kind, pid_t pid,
                          const std::string& letters);
// The process that made entry when it is a temporary of image (either kind).
std::optional<pid_t> temporaryMaker(std::string_view entry, const std::string& image);

// NoReplace fails with EEXIST when the destination exists.
enum class RenameMode { Replace, NoReplace };

// The system calls through which the image writer makes a replacement
// durable, so tests can make any of them fail.
struct FileOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    // Renames within the folder.
    std::function<int(int folder, const std::string& from, const std::string& to, RenameMode mode)>
        rename;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    // Exchanges two names of the folder in one step; fails with EINVAL where
    // the file system cannot.
    std::function<int(int folder, const std::string& a, const std::string& b)> exchange;

    static FileOps system();
};

struct OpenOptions {
    // The default image: how many folders above it are the running user's
    // own state folders (each checked for its owner as it is opened or made);
    // missing folders of the path are made on the first save. 0: the
    // image's folder must exist.
    int stateFolders = 0;
};

class CmosImage {
public:
    explicit CmosImage(FileOps ops = FileOps::system());
    CmosImage(const CmosImage&) = delete;
    CmosImage& operator=(const CmosImage&) = delete;

    // Finds, locks and reads the image. A missing file is no error (it is
    // created on the first save). A refusal is one line naming the file.
    Expected<void> open(const std::string& path, const OpenOptions& options = {});

    bool existed() const { return existed_; }
    // The file as read; empty when it was missing.
    const std::vector<uint8_t>& content() const { return original_; }
    // The time since the file was last written, rounded to whole seconds and
    // never negative: how long the machine was off.
    int64_t secondsOff() const { return secondsOff_; }
    const std::string& path() const { return path_; }
    // Where the backup of the image goes, as messages show it.
    std::string backupPath() const;

    // Replaces the file with bytes, keeping its owner, group, mode and
    // extended attributes (ACLs included). Before the first change of an
    // image that existed, its previous content is kept as the backup, with
    // the same attributes and the old modification time. On failure the file
    // holds what it held before, and the line says why and what the image
    // holds. The first save also removes temporary files that killed runs
    // left for this image.
    Expected<void> save(const std::vector<uint8_t>& bytes);

    // The image holds nothing of its own, only the defaults the program
    // writes at start over a damaged or new image: a save over it leaves a
    // backup that exists as it is (it holds the configuration before them).
    // Call it before the first save.
    void keepBackupOver(bool defaultsOnly) { keepBackup_ = defaultsOnly; }
    // The first save will leave the existing backup as it is.
    bool keepsEarlierBackup() const;

    // --undo: exchanges the image (which must exist) and its backup, under
    // the image's lock and the backup's own, as a save replaces them: the
    // image keeps its owner, group, mode and attributes, each name gets the
    // other's content with its times. Atomic where the file system can
    // exchange two names; elsewhere the names are replaced one after the other.
    // fits: why a backup of that size cannot go on the board, "" when it can.
    Expected<void> exchangeWithBackup(const std::function<Expected<void>(std::size_t size)>& fits);

private:
    enum class Found { Image, Missing, Replaced };
    Expected<Found> openWalked(WalkedPath& walked, const OpenOptions& options);
    Expected<Found> lockAndRead(ReadableFile& file);
    Expected<void> makeMissingFolders();
    Expected<void> prepareFirstSave();
    Expected<void> checkBackupName(const std::vector<std::string>& entries) const;
    Expected<void> checkBackupOwner() const;
    Expected<void> lockBackup(UniqueFd* backupLock) const;
    std::string backupInUse(const UniqueFd& backup) const;
    Expected<void> checkWritable() const;
    Expected<std::vector<uint8_t>> readBackup(const UniqueFd& backup) const;
    Expected<void> exchangeNames(UniqueFd& backup, const std::vector<uint8_t>& backupBytes);
    Expected<void> exchangeByCopies(const UniqueFd& backup, const std::vector<uint8_t>& backupBytes);
    void removeLeftovers(const std::vector<std::string>& entries);
    Expected<void> replaceImage(const std::vector<uint8_t>& bytes, bool* replaced);
    std::string shownFile(const std::string& name) const;

    struct Replacement {
        bool keepAttributes = false;  // the image's owner, group, mode and attributes
        bool keepTimes = false;       // the image's access and modification times
        const struct stat* times = nullptr;  // with keepTimes: these times, not the image's
        RenameMode rename = RenameMode::Replace;
        UniqueFd* lockedFd = nullptr;  // receives the new file, locked, once it has the name
    };
    Expected<void> writeReplacement(const std::string& destination,
                                    const std::vector<uint8_t>& bytes, const Replacement& how);
    Expected<void> writeTemporary(int fd, const std::vector<uint8_t>& bytes,
                                  const Replacement& how);
    Expected<void> copyAttributes(int from, int to, const struct stat& st) const;

    FileOps ops_;
    std::string path_;
    std::string shown_;  // the path as it may appear in a message
    UniqueFd folder_;    // the folder that holds the file, or its nearest existing ancestor
    std::string folderShown_;
    std::string name_;                         // the file's name in folder_
    std::vector<std::string> missingFolders_;  // below folder_, made on the first save
    bool existed_ = false;
    bool backedUp_ = false;
    bool savedThisRun_ = false;
    bool keepBackup_ = false;
    UniqueFd lock_;
    struct stat attributes_ {};
    std::vector<uint8_t> original_;
    int64_t secondsOff_ = 0;
};

}  // namespace host
