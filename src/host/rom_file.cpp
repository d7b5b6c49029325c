/*
 * Loads the ROM segment by opening the file, checking its size and reading its tail; each refusal
 * starts with the printable path.
 */
#include "host/rom_file.h"

#include "host/readable_file.h"
#include "machine/machine.h"
#include "portable/image_rules.h"
#include "portable/printable.h"

namespace host {

namespace {

constexpr FileKind kRomImage = {
    .noun = "a ROM image",
    .cannotRead = "cannot read the ROM image",
    .notRegular = "not a regular file",
};

}  // namespace

Expected<std::vector<uint8_t>> loadRomImage(const std::string& path) {
    const std::string shown = portable::printable(path);
    auto file = openReadableFile(path, kRomImage);
    if (!file) return Unexpected(shown + ": " + file.error());
    const off_t size = file->status.st_size;
    // Keeps the offset below from going negative: a file of exactly kRomSize bytes is read from 0,
    // one of 131072 from 65536.
    if (size < static_cast<off_t>(at::kRomSize)) {
        return Unexpected(shown + ": " +
                                    portable::byteCount(static_cast<std::size_t>(size)) +
                                    "; a ROM image needs at least " + std::to_string(at::kRomSize) +
                                    " (its last 64 KiB are the ROM segment)");
    }
    auto bytes = readBytes(*file, size - static_cast<off_t>(at::kRomSize), at::kRomSize);
    // readBytes gives a bare reason, so the wording is added here; openReadableFile takes it from
    // kRomImage.
    if (!bytes)
        return Unexpected(shown + ": cannot read the ROM image: " + bytes.error());
    return bytes;
}

}  // namespace host
