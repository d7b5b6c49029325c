// The CMOS image file: a raw dump of the RTC's RAM (byte N = register N) of
// 64, 128 or 256 bytes, locked for the whole run and replaced atomically.
// Every file operation after the open goes through descriptors taken at the
// open: the folder holding the image is never looked up by name again, so
// nobody can redirect a save by renaming or replacing folders meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "portable/image_rules.h"

namespace host {


// The name a save writes its temporary file under before it takes the
// image's (or the backup's) name: "." NAME ".tmp-" and eight letters or
// digits, NAME shortened so the whole fits a file name.
std::string temporaryPrefix(const std::string& name);
// The backup's name: NAME ".bak", NAME shortened so the whole fits.
std::string backupName(const std::string& name);

// The system calls through which the image writer makes a replacement
// durable, so tests can make any of them fail.
struct FileOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    // Renames within the folder. With noReplace it fails with EEXIST when `to` exists.
    std::function<int(int folder, const std::string& from, const std::string& to, bool noReplace)>
        rename;

    static FileOps system();
};

class CmosImage {
public:
    explicit CmosImage(FileOps ops = FileOps::system());
    CmosImage(const CmosImage&) = delete;
    CmosImage& operator=(const CmosImage&) = delete;

    // Finds, locks and reads the image. The path is opened as given, so the
    // kernel's rules on symbolic links apply. A missing file is no error (it
    // is created on the first save); its folder must exist unless
    // createFolder. On failure *error holds one line naming the file and the reason.
    bool open(const std::string& path, bool createFolder, std::string* error);

    bool existed() const { return existed_; }
    // The file as read; empty when it was missing.
    const std::vector<uint8_t>& content() const { return original_; }
    // The time since the file was last written, rounded to whole seconds and
    // never negative: how long the machine was off.
    int64_t secondsOff() const { return secondsOff_; }
    const std::string& path() const { return path_; }
    // The file that is read and replaced: the path with symbolic links followed.
    const std::string& target() const { return target_; }

    // Replaces the file with bytes, keeping its owner, group, mode and
    // extended attributes (ACLs included). Before the first change of an
    // image that existed, its previous content is kept as the backup, with
    // the same attributes and the old modification time. On failure the file
    // holds what it held before and *error says why. The first save also
    // removes temporary files that killed runs left for this image.
    bool save(const std::vector<uint8_t>& bytes, std::string* error);

private:
    enum class Found { Image, Missing, Replaced, Refused };
    Found openExisting(int folder, const std::string& name, std::string* error);
    bool openMissingFolder(const std::string& folder, std::string* error);
    bool makeMissingFolders(std::string* error);
    void removeLeftovers();
    std::string shownFile(const std::string& name) const;
    bool writeReplacement(const std::string& destination, const std::vector<uint8_t>& bytes,
                          bool keepAttributes, bool keepTimes, bool noReplace, UniqueFd* lockedFd,
                          std::string* error);

    FileOps ops_;
    std::string path_;
    std::string shown_;  // the path as it may appear in a message
    std::string target_;
    UniqueFd folder_;  // the folder that holds the file, or its nearest existing ancestor
    std::string folderShown_;
    std::string name_;                         // the file's name in folder_
    std::vector<std::string> missingFolders_;  // below folder_, made on the first save
    bool existed_ = false;
    bool backedUp_ = false;
    UniqueFd lock_;
    struct stat attributes_ {};
    std::vector<uint8_t> original_;
    int64_t secondsOff_ = 0;
};

}  // namespace host
