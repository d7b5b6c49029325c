/*
 * Takes disk geometries from the text lines of the program's type pages, so there is no second
 * table to keep in step. A line is split into words and the words are turned into numbers; one
 * that does not fit gives no geometry instead of a partial one. The same structure then feeds the
 * size calculation and the descriptive text.
 */
#include "portable/disk_types.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "editors/fixed_disk.h"

namespace portable {

namespace {

constexpr long kSectorsPerTrack = 17;
constexpr long kSectorBytes = 512;
constexpr double kMegabyte = 1024.0 * 1024.0;

// The words of a page line up to its "$": type, cylinders, heads, write
// precompensation and landing zone.
std::vector<std::string> lineWords(const char* line) {
    std::vector<std::string> words;
    std::string word;
    // Stops at "$" or at the terminating zero, whichever comes first. Runs of blanks yield no
    // empty words, so the column alignment of the page does not matter.
    for (const char* c = line; *c != '\0' && *c != '$'; ++c) {
        if (*c != ' ') {
            word += *c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before the next word
            // is gathered.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// "NONE": never; "ALL": from cylinder 0 on.
std::optional<std::optional<long>> precompensationOf(const std::string& word) {
    // Two layers of optional keep two cases apart: an empty outer one means the word could not be
    // read, an empty inner one means no precompensation. "NONE" therefore returns a filled outer
    // value around an empty inner one.
    if (word == "NONE") return std::optional<long>();
    if (word == "ALL") return std::optional<long>(0);
    if (const std::optional<long> cylinder = numberOf(word)) return cylinder;
    return std::nullopt;
}

std::string precompensationText(const std::optional<long>& precompensation) {
    if (!precompensation) return "none";
    if (*precompensation == 0) return "all";
    return std::to_string(*precompensation);
}

}  // namespace

std::optional<DiskGeometry> geometryOfLine(const char* line) {
    if (line == nullptr) return std::nullopt;
    const std::vector<std::string> words = lineWords(line);
    // The type number in words[0] counts towards the five but is not parsed. Lines with another
    // word count are taken as having no geometry.
    if (words.size() != 5) return std::nullopt;
    const std::optional<long> cylinders = numberOf(words[1]);
    const std::optional<long> heads = numberOf(words[2]);
    const auto precompensation = precompensationOf(words[3]);
    const std::optional<long> landing = numberOf(words[4]);
    if (!cylinders || !heads || !precompensation || !landing) return std::nullopt;
    return DiskGeometry{.cylinders = *cylinders,
                        .heads = *heads,
                        .precompensation = *precompensation,
                        .landingZone = *landing};
}

std::optional<DiskGeometry> typeGeometry(long type, CpuClass cpuClass) {
    // Checked before the cast, which would otherwise wrap 256 round to type 0.
    if (type < 0 || type > 0xFF) return std::nullopt;
    return geometryOfLine(fixedDiskTypeLine(static_cast<uint8_t>(type), cpuClass));
}

CpuClass pagesOfMenu(MenuKind menu) {
    // Only the chipset's probe tells the classes apart; without it the
    // program keeps the 80286 pages.
    return menu == MenuKind::Extended386Menu ? CpuClass::Cpu386 : CpuClass::Cpu286;
}

std::optional<DiskGeometry> shownGeometry(const NamedSetting& setting) {
    if (setting.editor == WaitPoint::FixedDiskCEditor)
        return geometryOfLine(shownFixedDiskTypeLine(FixedDiskDrive::DriveC));
    if (setting.editor == WaitPoint::FixedDiskDEditor)
        return geometryOfLine(shownFixedDiskTypeLine(FixedDiskDrive::DriveD));
    return std::nullopt;
}

double megabytesOf(const DiskGeometry& geometry) {
    // The first factor is made a double so that the whole product is computed in floating point.
    // 977 cylinders and 7 heads give 59,526,656 bytes, 56.77 MB, rounded to 56.8.
    const double bytes = static_cast<double>(geometry.cylinders) * geometry.heads *
                         kSectorsPerTrack * kSectorBytes;
    return std::round(bytes / kMegabyte * 10) / 10;
}

std::string geometryText(const DiskGeometry& geometry) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", megabytesOf(geometry));
    return std::to_string(geometry.cylinders) + " cyl, " + std::to_string(geometry.heads) +
           " heads, precomp " + precompensationText(geometry.precompensation) + ", landing " +
           std::to_string(geometry.landingZone) + ", " + size;
}

bool namesDiskType(const NamedSetting& setting) {
    return setting.form == ValueForm::TypeNumber;
}

}  // namespace portable
