/*
 * Reads the text of an 86Box configuration into an EmulatorMachine: two diskette drives, up to as
 * many fixed disks as the machine has places for, and the memory size. The text is split into
 * entries once, and the helpers then look up what they need by section and key. Values that cannot
 * be used are reported with the line they stand on, while absent drives and disks are filled in
 * with a default or a note of the key that would set them.
 */
#include "portable/emulator_86box.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "portable/emulator_config_text.h"
#include "portable/printable.h"

namespace portable {

namespace {

// 86Box's drive type names.
struct NamedDrive {
    const char* name;
    DriveKind drive;
};
constexpr NamedDrive k86BoxDrives[] = {
    {"none", DriveKind::None},           {"525_1dd", DriveKind::Single525},
    {"525_2dd", DriveKind::Double525},   {"525_2qd", DriveKind::Quad525},
    {"525_2hd", DriveKind::High525},     {"525_2hd_dualrpm", DriveKind::High525DualRpm},
    {"35_1dd", DriveKind::Single35},     {"35_2dd", DriveKind::Double35},
    {"35_2hd", DriveKind::High35},       {"35_2hd_nec", DriveKind::High35Nec},
    {"35_2hd_3mode", DriveKind::High35ThreeMode}, {"35_2ed", DriveKind::Extra35},
    {"35_2ed_dualrpm", DriveKind::Extra35DualRpm},
};

Expected<DisketteDrive> box86Diskette(const std::vector<IniEntry>& entries, int number) {
    const std::string key = "fdd_0" + std::to_string(number) + "_type";
    const IniEntry* entry = entryOf(entries, "floppy and cd-rom drives", key);
    if (entry == nullptr) return DisketteDrive{DriveKind::Double525, {"", 0, key}};  // 86Box's default for drives 1 and 2
    for (const NamedDrive& known : k86BoxDrives) {
        // The value is lowered before the comparison, so the names in the table must stay in lower
        // case.
        if (lowered(entry->value) == known.name) return DisketteDrive{known.drive, entry->line};
    }
    return Unexpected(atLine(entry->line) + printable(entry->value) + " is no drive type 86Box knows");
}

// A disk of the [Hard disks] section and where it sits: (channel, number).
struct Box86Disk {
    // Serves only as the sort key in box86Disks; just the spec is passed on to the machine.
    long channel;
    FixedDiskSpec spec;
};

// The disk of an hdd_NN_parameters entry; none for a disk on a bus the CMOS does not describe.
Expected<std::optional<Box86Disk>> box86Disk(const std::vector<IniEntry>& entries, const IniEntry& entry) {
    std::vector<std::string> fields;
    std::string_view rest = entry.value;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        fields.emplace_back(trimmed(rest.substr(0, comma)));
        rest.remove_prefix(comma + 1);
    }
    // The loop takes the pieces that end in a comma, so the last piece is added here. Fields after
    // the fifth are accepted and ignored.
    fields.emplace_back(trimmed(rest));
    if (fields.size() < 5) return Unexpected(atLine(entry.line) + "takes spt, hpc, tracks, wp, bus");
    const std::string bus = lowered(fields[4]);
    // Tested before the numbers are read, so a disk on another bus is skipped even if its geometry
    // fields are not numeric.
    if (bus != "mfm" && bus != "esdi" && bus != "ide") return std::optional<Box86Disk>();  // not a disk of the CMOS
    const auto spt = numberIn(fields[0]), heads = numberIn(fields[1]), tracks = numberIn(fields[2]),
               wp = numberIn(fields[3]);
    if (!spt || !heads || !tracks || !wp) return Unexpected(atLine(entry.line) + "spt, hpc, tracks and wp are numbers");
    // Cuts the key back to its prefix: hdd_01_parameters becomes hdd_01_, from which an IDE disk's
    // hdd_01_ide_channel is built.
    const std::string prefix = entry.key.substr(0, entry.key.size() - std::string("parameters").size());
    const IniEntry* channel = entryOf(entries, "hard disks", prefix + bus + "_channel");
    long position = std::stol(prefix.substr(4, 2)) - 1;  // hdd_NN_: NN in order, without a channel
    if (channel != nullptr) {
        const std::string& text = channel->value;
        const std::size_t colon = text.find(':');
        const auto first = numberIn(text.substr(0, colon));
        const auto second = colon == std::string::npos ? std::optional<long>(0) : numberIn(text.substr(colon + 1));
        // A pair counts two places per channel, so 0:1 gives 1 and 1:0 gives 2. A lone number is
        // used as it is, and an unreadable value leaves the position derived from NN.
        if (first && second) position = colon == std::string::npos ? *first : *first * 2 + *second;
    }
    // The file lists sectors, heads, tracks, but the spec starts with tracks: "17, 7, 977, 0, mfm"
    // is stored as 977, 7, 17, 0.
    return std::optional<Box86Disk>(Box86Disk{position, {true, *tracks, *heads, *spt, *wp, entry.line}});
}

// The first two disks of the CMOS's buses in channel order, and what is said of the missing ones.
Expected<void> box86Disks(const std::vector<IniEntry>& entries, EmulatorMachine* machine) {
    std::vector<Box86Disk> disks;
    for (const IniEntry& entry : entries) {
        // The length test comes first because the later substr calls rely on it: 4 characters of
        // hdd_, 2 of number and 11 of _parameters make 17.
        if (entry.section != "hard disks" || entry.key.size() != 17 ||
            entry.key.substr(0, 4) != "hdd_" || entry.key.substr(6) != "_parameters")
            continue;
        if (const std::optional<Box86Disk> disk = ATSETUP_TRY(box86Disk(entries, entry))) disks.push_back(*disk);
    }
    // The sort is stable, so disks with equal positions, such as channel 0 on two different buses,
    // keep the order of the entries.
    std::stable_sort(disks.begin(), disks.end(),
                     [](const Box86Disk& a, const Box86Disk& b) { return a.channel < b.channel; });
    // Disks beyond the machine's places are dropped here, after sorting, so the lowest positions
    // win.
    for (std::size_t i = 0; i < machine->disks.size(); ++i) {
        if (i < disks.size()) {
            machine->disks[i] = disks[i].spec;
        } else {
            machine->disks[i].line = {"", 0, i == 0 ? "disk (hdd_NN_parameters)" : "second disk (hdd_NN_parameters)"};
        }
    }
    return {};
}

}  // namespace

Expected<EmulatorMachine> read86Box(const std::string& name, std::string_view text) {
    const std::vector<IniEntry> entries = iniEntries(name, text);
    EmulatorMachine machine;
    machine.format = EmulatorFormat::Box86;
    // The file numbers its drives from 1, the array from 0.
    machine.diskettes[0] = ATSETUP_TRY(box86Diskette(entries, 1));
    machine.diskettes[1] = ATSETUP_TRY(box86Diskette(entries, 2));
    ATSETUP_TRY(box86Disks(entries, &machine));
    ATSETUP_TRY(memoryOf(entryOf(entries, "machine", "mem_size"), &machine));
    return machine;
}

}  // namespace portable
