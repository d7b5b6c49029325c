// An emulator's machine as its configuration describes what the CMOS holds:
// the diskette drives, the first two fixed disks, the memory size and (Bochs)
// the boot order, each with the line it came from; and how a reader reaches
// what lies outside the configuration's text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "portable/emulators.h"
#include "portable/expected.h"

namespace portable {

// Where a value came from: a line of the configuration (number 1 on), or,
// with number 0, the key the configuration does not state.
struct ConfigLine {
    std::string file;
    int number = 0;
    std::string text;
};

// Diskette drives as the emulators name them.
enum class DriveKind {
    None,
    Single525,      // 5.25-inch single-sided, 160/180 KB
    Double525,      // 5.25-inch 360 KB
    Quad525,        // 5.25-inch 720 KB (80 tracks, double density)
    High525,        // 5.25-inch 1.2 MB
    High525DualRpm, // 5.25-inch 1.2 MB at 300 or 360 rpm
    Single35,       // 3.5-inch single-sided 360 KB
    Double35,       // 3.5-inch 720 KB
    High35,         // 3.5-inch 1.44 MB
    High35Nec,      // 3.5-inch 1.25 MB (NEC) and 1.44 MB
    High35ThreeMode,// 3.5-inch 720 KB, 1.2 and 1.44 MB
    Extra35,        // 3.5-inch 2.88 MB
    Extra35DualRpm, // 3.5-inch 2.88 MB at 300 or 360 rpm
};

struct DisketteDrive {
    std::optional<DriveKind> kind;  // none: the emulator decides at start (by the image's size)
    ConfigLine line;                // number 0: the emulator's default
};

struct FixedDiskSpec {
    bool present = false;
    long cylinders = 0;  // 0 with present: the emulator takes the geometry from the image
    long heads = 0;
    long sectors = 0;
    std::optional<long> precompensation;  // as stated; negative: none
    ConfigLine line;
};

// Bochs' boot devices, as its BIOS numbers them in 3Dh/38h.
enum BootDevice : uint8_t { BootDiskette = 1, BootFixedDisk = 2, BootCdrom = 3 };

struct EmulatorMachine {
    EmulatorFormat format = EmulatorFormat::Bochs;
    std::array<DisketteDrive, 2> diskettes;
    std::array<FixedDiskSpec, 2> disks;  // C and D: the first two disks in channel order
    std::optional<long> memoryKb;        // none: not stated and no known default
    ConfigLine memoryLine;
    std::vector<uint8_t> bootDevices;    // Bochs only
    ConfigLine bootLine;
};

// How the reader reaches what lies outside the text: an #include'd file
// (or why it cannot be read) and an environment variable.
struct ConfigAccess {
    std::function<Expected<std::string>(const std::string& path)> include;
    std::function<std::optional<std::string>(const std::string& name)> environment;
};

}  // namespace portable
