/*
 * Reads a whole key script from a named file or from standard input, up to a fixed size, and puts
 * the option and the path in front of every error.
 */
#include "host/key_script_file.h"

#include <unistd.h>

#include "host/readable_file.h"
#include "portable/image_rules.h"
#include "portable/printable.h"

namespace host {

namespace {

constexpr char kStandardInput[] = "-";
constexpr FileKind kKeyScript = {
    .noun = "a key script",
    .cannotRead = "",
    .notRegular = "not a regular file (use --keys-file - to read standard input)",
};

std::string sizeLimitText() {
    // 4u << 20 is 4194304, and shifting it back by 20 gives "4 MiB"; a limit that is not a whole
    // number of MiB would be rounded down here.
    return std::to_string(kMaxKeyScriptBytes >> 20) + " MiB";
}

}  // namespace

Expected<std::string> readKeyScriptFile(const std::string& path) {
    const bool standardInput = path == kStandardInput;
    const std::string label =
        "--keys-file " + portable::printable(path) + (standardInput ? " (standard input): " : ": ");
    // Declared outside the block because fd is borrowed from it and is still read after the block
    // ends.
    ReadableFile file;
    int fd = STDIN_FILENO;
    if (!standardInput) {
        auto opened = openReadableFile(path, kKeyScript);
        if (!opened) return Unexpected(label + opened.error());
        file = std::move(*opened);
        if (static_cast<std::size_t>(file.status.st_size) > kMaxKeyScriptBytes) {
            return Unexpected(
                label + portable::byteCount(static_cast<std::size_t>(file.status.st_size)) +
                "; a key script may have at most " + sizeLimitText());
        }
        fd = file.fd.get();
    }
    auto text = readToEnd(fd, kMaxKeyScriptBytes);
    if (!text) return Unexpected(label + text.error());
    // Standard input has no size check before this, and a file may grow after its own.
    if (!*text) {
        return Unexpected(label + "more than " + sizeLimitText() +
                                    "; a key script may have at most " + sizeLimitText());
    }
    return std::move(**text);
}

}  // namespace host
