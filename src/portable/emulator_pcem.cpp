/*
 * Reads a PCem configuration by splitting the text into entries once and looking up each key
 * outside any section. A key that is missing leaves its drive undecided or its disk absent, while
 * a malformed drive or disk value ends the reading with an error that names the line.
 */
#include "portable/emulator_pcem.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "portable/emulator_config_text.h"
#include "portable/printable.h"

namespace portable {

namespace {

// PCem's drive_a_type/drive_b_type indexes.
constexpr DriveKind kPcemDrives[] = {
    DriveKind::None,   DriveKind::Double525, DriveKind::High525,         DriveKind::High525DualRpm,
    DriveKind::Double35, DriveKind::High35,  DriveKind::High35ThreeMode, DriveKind::Extra35,
};

// A drive type of 5 gives the 1.44 MB drive.
Expected<DisketteDrive> pcemDiskette(const std::vector<IniEntry>& entries, const char* key) {
    const IniEntry* entry = entryOf(entries, "", key);
    if (entry == nullptr) return DisketteDrive{std::nullopt, {"", 0, key}};  // PCem's default: not known here
    // The range check has to come before the lookup, because the number indexes the table
    // directly.
    const std::optional<long> index = numberIn(entry->value);
    if (!index || *index < 0 || *index >= static_cast<long>(std::size(kPcemDrives)))
        return Unexpected(atLine(entry->line) + printable(entry->value) + " is no drive index PCem knows (0-7)");
    return DisketteDrive{kPcemDrives[*index], entry->line};
}

// Leaves precompensation unset, so the match takes the lowest type that fits.
Expected<FixedDiskSpec> pcemDisk(const std::vector<IniEntry>& entries, const std::string& prefix) {
    FixedDiskSpec disk;
    // fields and names run in parallel: the same index must mean the same dimension in both.
    long* const fields[] = {&disk.cylinders, &disk.heads, &disk.sectors};
    const char* const names[] = {"_cylinders", "_heads", "_sectors"};
    std::vector<const IniEntry*> stated;
    for (int i = 0; i < 3; ++i) {
        const IniEntry* entry = entryOf(entries, "", prefix + names[i]);
        if (entry == nullptr) continue;
        const std::optional<long> number = numberIn(entry->value);
        if (!number || *number < 0) return Unexpected(atLine(entry->line) + printable(entry->value) + " is not a number");
        *fields[i] = *number;
        stated.push_back(entry);
    }
    // All three must be above 0; a missing key has left its field at 0, so a partly stated
    // geometry counts as no disk.
    disk.present = disk.cylinders > 0 && disk.heads > 0 && disk.sectors > 0;
    if (!disk.present) {
        disk.line = {"", 0, prefix + "_cylinders"};
        return disk;
    }
    // The disk's line is the first of its three, naming them all in the file's order.
    std::sort(stated.begin(), stated.end(),
              [](const IniEntry* a, const IniEntry* b) { return a->line.number < b->line.number; });
    // front() has an entry here, since a field above 0 can only have come from a stated one.
    disk.line = stated.front()->line;
    for (std::size_t i = 1; i < stated.size(); ++i) disk.line.text += ", " + stated[i]->line.text;
    return disk;
}

}  // namespace

Expected<EmulatorMachine> readPcem(const std::string& name, std::string_view text) {
    const std::vector<IniEntry> entries = iniEntries(name, text);
    EmulatorMachine machine;
    machine.format = EmulatorFormat::PCem;
    // ATSETUP_TRY returns from readPcem at the first failure, so no half-filled machine gets out.
    machine.diskettes[0] = ATSETUP_TRY(pcemDiskette(entries, "drive_a_type"));
    machine.diskettes[1] = ATSETUP_TRY(pcemDiskette(entries, "drive_b_type"));
    machine.disks[0] = ATSETUP_TRY(pcemDisk(entries, "hdc"));
    machine.disks[1] = ATSETUP_TRY(pcemDisk(entries, "hdd"));
    ATSETUP_TRY(memoryOf(entryOf(entries, "", "mem_size"), &machine));
    return machine;
}

}  // namespace portable
