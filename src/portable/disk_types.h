// Fixed disk types with what they are: the cylinders, heads, write
// precompensation and landing zone of the program's own type pages (the
// processor class selects the pages, as in the editor), and the size they
// give at 17 sectors of 512 bytes a track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control/main_menu.h"
#include "portable/named_settings_table.h"
#include "platform/setup_settings.h"

namespace portable {

// Write precompensation from this cylinder on; none: never, 0: on all.
struct DiskGeometry {
    long cylinders;
    long heads;
    std::optional<long> precompensation;
    long landingZone;
};

// The geometry a line of the type pages gives; none for a line without one
// (the extended type flag, a reserved type).
std::optional<DiskGeometry> geometryOfLine(const char* line);
// A type's geometry on the pages of a processor class; none for a type
// without one.
std::optional<DiskGeometry> typeGeometry(long type, CpuClass cpuClass);
// The processor class whose pages the editor shows on a menu.
CpuClass pagesOfMenu(MenuKind menu);
// The geometry of the type the item of fixed disk C or D shows now, read off
// the program's working copy; none for another setting, a drive not
// installed or an illegal type.
std::optional<DiskGeometry> shownGeometry(const NamedSetting& setting);

// In megabytes of 1,048,576 bytes, at 17 sectors of 512 bytes a track.
double megabytesOf(const DiskGeometry& geometry);
// "977 cyl, 7 heads, precomp none, landing 977, 56.8 MB".
std::string geometryText(const DiskGeometry& geometry);
// Whether a setting is a fixed disk type (and its items carry a geometry).
bool namesDiskType(const NamedSetting& setting);

}  // namespace portable
