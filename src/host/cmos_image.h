// The CMOS image file: a raw dump of the RTC's RAM (byte N = register N) of
// 64, 128 or 256 bytes, locked for the whole run and replaced atomically.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/image_rules.h"

namespace host {

// The system calls through which the image writer makes a replacement
// durable, so tests can make any of them fail.
struct FileOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    // With noReplace it fails with EEXIST when `to` exists.
    std::function<int(const std::string& from, const std::string& to, bool noReplace)> rename;

    static FileOps system();
};

class CmosImage {
public:
    explicit CmosImage(FileOps ops = FileOps::system());
    ~CmosImage();
    CmosImage(const CmosImage&) = delete;
    CmosImage& operator=(const CmosImage&) = delete;

    // Finds, locks and reads the image. A missing file is no error (it is
    // created on the first save); its folder must exist unless createFolder.
    // On failure *error holds one line naming the file and the reason.
    bool open(const std::string& path, bool createFolder, std::string* error);

    bool existed() const { return existed_; }
    // The file as read; empty when it was missing.
    const std::vector<uint8_t>& content() const { return original_; }
    // The time since the file was last written, rounded to whole seconds and
    // never negative: how long the machine was off.
    int64_t secondsOff() const { return secondsOff_; }
    const std::string& path() const { return path_; }
    // The file that is read and replaced: the path with a symbolic link resolved.
    const std::string& target() const { return target_; }

    // Replaces the file with bytes. Before the first change of an image that
    // existed, its previous content is kept as <target>.bak. On failure the
    // file holds what it held before and *error says why.
    bool save(const std::vector<uint8_t>& bytes, std::string* error);

private:
    bool lockExisting(std::string* error);
    bool writeReplacement(const std::string& destination, const std::vector<uint8_t>& bytes,
                          bool keepMode, bool noReplace, int* lockedFd, std::string* error);

    FileOps ops_;
    std::string path_;
    std::string target_;
    bool existed_ = false;
    bool createFolder_ = false;
    bool backedUp_ = false;
    int lockFd_ = -1;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::vector<uint8_t> original_;
    int64_t secondsOff_ = 0;
};

}  // namespace host
