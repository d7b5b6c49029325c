// Opening and reading a file the program reads on the user's behalf (the
// image, a ROM, a key script): found by walkPath under its rule on links,
// opened without following a link again, and refused unless it is a regular
// file whose mode lets someone read it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/path_walk.h"
#include "host/unique_fd.h"
#include "host/expected.h"

namespace host {

// How refusals name the file.
struct FileKind {
    const char* noun;  // "a ROM image": "a folder, not a ROM image"
    // "cannot read the ROM image": before why a file cannot be read ("" for nothing)
    const char* cannotRead;
    const char* notRegular;  // the refusal of a device, a pipe or a socket
};

struct ReadableFile {
    UniqueFd fd;
    struct stat status {};
};

// The entry a walk found, opened for reading; nullopt when the name no longer
// holds that entry (replaced meanwhile: walk again). The error is a reason
// without the file's name.
Expected<std::optional<ReadableFile>> openWalkedFile(const WalkedPath& walked,
                                                     const FileKind& kind);

// walkPath and openWalkedFile, walking again while the file is being
// replaced. The error is a reason without the file's name.
Expected<ReadableFile> openReadableFile(const std::string& path, const FileKind& kind);

// size bytes from offset start; a file that got shorter is an error.
Expected<std::vector<uint8_t>> readBytes(const ReadableFile& file, off_t start, std::size_t size);

// Everything up to the end of the file, pipe or terminal, at most limit
// bytes: nullopt when there is more (the caller words that refusal).
Expected<std::optional<std::string>> readToEnd(int fd, std::size_t limit);

}  // namespace host
