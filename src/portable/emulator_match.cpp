/*
 * Translates a machine read from an emulator's configuration into values for the setup items and
 * bytes for the emulator's BIOS, and words both as printable lines. matchEmulator fills the
 * settings first, memory ahead of the drives, and then builds the register bytes; the extended
 * memory bytes read their size back from the settings, so that order has to stay. A setting
 * without a value means its item is left alone, and its note gives the reason. Fixed disk types
 * depend on the processor class, which typePagesOf finds by running the program's probes on a
 * machine built for the board. matchLines only formats a finished match.
 */
#include "portable/emulator_match.h"

#include <algorithm>
#include <iterator>

#include "control/board_probes.h"
#include "portable/disk_types.h"
#include "portable/named_settings_table.h"
#include "portable/printable.h"
#include "portable/power_on.h"

namespace portable {

namespace {

constexpr long kTypeSectors = 17;          // every type of the tables has 17 sectors a track
constexpr long kNoPrecompensation = 65535;  // and above: none
constexpr uint8_t kLastType = 46;
constexpr long kBaseSizes[] = {640, 512, 256};  // what base_memory_kb takes, largest first
constexpr long kBaseLimitKb = 640;
constexpr long kExtendedStartKb = 1024;
constexpr long kLargestExtendedKb = 65535;  // what extended_memory_kb (and 30h/31h) hold

// Each drive kind with the code of the items' list whose drive reads its
// media, and why, when that code is only the nearest.
struct DriveCode {
    // The drive as the configuration names it. Each kind has one row, and a kind added to
    // DriveKind needs a row too, or diskette() leaves its item without a value or a note.
    DriveKind kind;
    uint8_t code;
    const char* nearest;  // nullptr: the code is this drive
};
constexpr DriveCode kDriveCodes[] = {
    {DriveKind::None, 0, nullptr},
    {DriveKind::Single525, 1,
     "a single-sided 5.25-inch drive, which the list has not: its 160/180 KB media read as in "
     "the 360 KB drive"},
    {DriveKind::Double525, 1, nullptr},
    {DriveKind::Quad525, 2,
     "a 720 KB 5.25-inch drive, which the list has not: the nearest is the 80-track 1.2 MB drive"},
    {DriveKind::High525, 2, nullptr},
    {DriveKind::High525DualRpm, 2, "a dual-speed 1.2 MB drive: the BIOS uses it as the 1.2 MB drive"},
    {DriveKind::Single35, 3,
     "a single-sided 3.5-inch drive, which the list has not: its 360 KB media read as in the "
     "720 KB drive"},
    {DriveKind::Double35, 3, nullptr},
    {DriveKind::High35, 4, nullptr},
    {DriveKind::High35Nec, 4,
     "a 1.25/1.44 MB drive: the BIOS uses it as the 1.44 MB drive, without the 1.25 MB media"},
    {DriveKind::High35ThreeMode, 4,
     "a three-mode drive: the BIOS uses it as the 1.44 MB drive, without the 1.2 MB media"},
    {DriveKind::Extra35, 4,
     "a 2.88 MB drive, which the list has not: the nearest is the 1.44 MB drive, with whose "
     "media the BIOS reads it"},
    {DriveKind::Extra35DualRpm, 4,
     "a 2.88 MB drive, which the list has not: the nearest is the 1.44 MB drive, with whose "
     "media the BIOS reads it"},
};

// probeClass takes no arguments and returns nothing, so it leaves its result here for typePagesOf
// to pick up once runProgram is back.
CpuClass probedClass = CpuClass::Cpu286;

void probeClass() {
    // In any other chipset mode the detection is skipped, and the class is whatever setup holds
    // already.
    if (probeChipset() == ChipsetMode::Extended) detectCpuClass();
    probedClass = setup.cpuClass;
}

// Gives the item a list code when the drive's kind is known. A 2.88 MB drive, for example, becomes
// code 4 with a note that this is only the nearest.
MatchedSetting diskette(const EmulatorMachine& machine, std::size_t drive) {
    const DisketteDrive& found = machine.diskettes[drive];
    MatchedSetting setting{drive == 0 ? "diskette_a" : "diskette_b", std::nullopt, found.line, {}};
    const Emulator& emulator = emulatorOf(machine.format);
    // An unknown kind has two causes, told apart by the line: number 0 means the configuration
    // says nothing of the drive, any other number means it has a line that names no type.
    if (!found.kind) {
        setting.note = found.line.number == 0
                           ? std::string(emulator.name) + "'s default drive is not known here: the "
                                                          "item is left as it is"
                           : std::string(emulator.name) + " takes the drive from the image's size, "
                                                          "which --match does not read (give "
                                                          "type=): the item is left as it is";
        return setting;
    }
    for (const DriveCode& code : kDriveCodes) {
        if (code.kind != *found.kind) continue;
        setting.value = code.code;
        if (code.nearest != nullptr) setting.note = code.nearest;
    }
    // A default's note replaces the nearest-drive note. It has words for two defaults only, no
    // drive and the 360 KB drive, so a reader that fills in another default kind needs new words
    // here.
    if (found.line.number == 0)
        setting.note = std::string(emulator.name) + "'s default, " +
                       (*found.kind == DriveKind::None ? "no drive" : "a 5.25-inch 360 KB drive");
    return setting;
}

// skip is a position in types, not a type number: types 2, 8 and 15 with skip 1 give "2, 15".
std::string typeList(const std::vector<uint8_t>& types, std::size_t skip) {
    std::string list;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i == skip) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(types[i]);
    }
    return list;
}

// type: from the cylinder on, 0 on all, none for NONE.
bool precompensationMatches(const std::optional<long>& stated, const std::optional<long>& type) {
    // An unstated precompensation matches no type, so the choice falls to the first type that
    // fits.
    if (!stated) return false;
    // Negative values and those from 65535 up both mean none, and match only a type that has none.
    // 0 is a real value and goes on to the exact comparison.
    if (*stated < 0 || *stated >= kNoPrecompensation) return !type.has_value();
    return type.has_value() && *type == *stated;
}

// Why no type fits, and what that means on this emulator.
std::string noTypeNote(const FixedDiskSpec& disk, const Emulator& emulator) {
    std::string why = std::to_string(disk.cylinders) + " cylinders, " + std::to_string(disk.heads) +
                      " heads, " + std::to_string(disk.sectors) + " sectors a track: ";
    // With other than 17 sectors fixedDisk never searches the tables, so the reason has to be the
    // sector count and not a missing geometry.
    why += disk.sectors != kTypeSectors
               ? "every type has 17 sectors a track, so none fits"
               : "no type of this board's tables has that geometry";
    why += "; the item is left as it is: a BIOS that finds its disks by type cannot use this disk";
    why += emulator.biosAsksDrive ? std::string(" (") + emulator.name + "'s BIOS asks the drive, so the disk works there)"
                                  : std::string(", and ") + emulator.name +
                                        "'s emulated BIOS is one: give the disk a type's geometry";
    return why;
}

// Type 0 stands for no disk, and no value for a geometry that is not known. Otherwise the types
// are searched by cylinders and heads, and precompensation only decides between several that fit.
MatchedSetting fixedDisk(const EmulatorMachine& machine, std::size_t drive, CpuClass pages) {
    const FixedDiskSpec& disk = machine.disks[drive];
    MatchedSetting setting{drive == 0 ? "fixed_disk_c" : "fixed_disk_d", std::nullopt, disk.line, {}};
    const Emulator& emulator = emulatorOf(machine.format);
    if (!disk.present) {
        setting.value = 0;
        setting.note = std::string(emulator.name) + " has no disk there";
        return setting;
    }
    if (disk.cylinders == 0) {
        setting.note = std::string(emulator.name) +
                       " takes the geometry from the image's size, which --match does not read: "
                       "the item is left as it is";
        return setting;
    }
    std::vector<uint8_t> fitting;
    std::optional<std::size_t> precompensated;  // the first whose precompensation matches
    // The sector test in the loop condition keeps the search from starting for a disk without 17
    // sectors; fitting then stays empty and noTypeNote explains why.
    for (uint8_t type = 1; type <= kLastType && disk.sectors == kTypeSectors; ++type) {
        const std::optional<DiskGeometry> geometry = typeGeometry(type, pages);
        // Type numbers without a geometry on these pages are passed over like those that differ.
        if (!geometry || geometry->cylinders != disk.cylinders || geometry->heads != disk.heads)
            continue;
        // This runs before the push_back, so the size is the position this type is about to take.
        // The first match is kept.
        if (!precompensated && precompensationMatches(disk.precompensation, geometry->precompensation))
            precompensated = fitting.size();
        fitting.push_back(type);
    }
    if (fitting.empty()) {
        setting.note = noTypeNote(disk, emulator);
        return setting;
    }
    // If types 4 and 9 fitted and only 9 had the stated precompensation, the position would be 1,
    // the value 9, and the note would name 4. With no match, position 0 gives the lowest type
    // number.
    const std::size_t chosen = precompensated.value_or(0);
    setting.value = fitting[chosen];
    if (fitting.size() > 1) setting.note = "also fits type " + typeList(fitting, chosen);
    return setting;
}

long baseSizeFor(long kb) {
    // The sizes run downward, so the first that is not above kb is the largest that fits: 600
    // gives 512. Less than 256 gives 0, which the caller takes as no size.
    for (long size : kBaseSizes) {
        if (size <= kb) return size;
    }
    return 0;
}

// Splits the total into the two memory items. 8 MB is 8192 KB: 640 base, and 8192 - 1024 = 7168
// extended.
void memory(const EmulatorMachine& machine, std::vector<MatchedSetting>* settings) {
    const Emulator& emulator = emulatorOf(machine.format);
    MatchedSetting base{"base_memory_kb", std::nullopt, machine.memoryLine, {}};
    MatchedSetting extended{"extended_memory_kb", std::nullopt, machine.memoryLine, {}};
    if (!machine.memoryKb) {
        base.note = extended.note = std::string(emulator.name) +
                                    " takes its machine's default, not known here: the item is "
                                    "left as it is";
    } else {
        const long kb = *machine.memoryKb;
        const long below = std::min(kb, kBaseLimitKb);
        // 500 KB gives 256 here, and the note reports the other 244 KB as cut.
        const long baseKb = baseSizeFor(below);
        // Below 256 KB the base item keeps no value, while the extended item is still set, to 0.
        if (baseKb != 0) base.value = baseKb;
        if (baseKb == 0) base.note = std::to_string(kb) + " KB is less than the list's least, 256 KB: the item is left as it is";
        else if (baseKb != below) base.note = std::to_string(below - baseKb) + " KB below 640 KB cut: the list takes 256, 512 or 640";
        const long above = kb > kExtendedStartKb ? kb - kExtendedStartKb : 0;
        // 128 MB leaves 130048 KB above 1 MB; the item gets 65535 and the note reports 64513 KB
        // cut.
        extended.value = std::min(above, kLargestExtendedKb);
        if (above > kLargestExtendedKb)
            extended.note = std::to_string(above - kLargestExtendedKb) + " KB cut: the item takes at most 65535 KB";
        // This note cannot overwrite the one before it, which needs more than 1024 KB. 800 KB
        // gives 0 extended and a note of 160 KB.
        if (kb < kExtendedStartKb && kb > kBaseLimitKb)
            extended.note = std::to_string(kb - kBaseLimitKb) + " KB between 640 KB and 1 MB cut: no item holds it";
        if (machine.memoryLine.number == 0) {
            const std::string note = std::string(emulator.name) + "'s default, " + std::to_string(kb / 1024) + " MB";
            // The default's origin goes in front of a note about a cut, so that neither is lost.
            base.note = base.note.empty() ? note : note + "; " + base.note;
            extended.note = extended.note.empty() ? note : note + "; " + extended.note;
        }
    }
    settings->push_back(base);
    settings->push_back(extended);
}

const char* bootWord(uint8_t device) {
    switch (device) {
        case BootDiskette: return "diskette";
        case BootFixedDisk: return "fixed disk";
        case BootCdrom: return "CD-ROM";
        default: return "nothing";
    }
}

// Writes exactly the given number of digits, highest first; bits above them are dropped, so the
// caller chooses enough digits for its value.
std::string hexByte(unsigned value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0x0F];
    return text + "h";
}

MatchedBytes bootBytes(const EmulatorMachine& machine) {
    // A place past the end of the list reads as 0, no device, so short lists still fill both
    // registers.
    const auto device = [&](std::size_t i) -> uint8_t {
        return i < machine.bootDevices.size() ? machine.bootDevices[i] : 0;
    };
    // The first device goes in the low nibble and the second in the high one: diskette (1) then
    // fixed disk (2) gives 21h.
    const uint8_t order = static_cast<uint8_t>(device(0) | device(1) << 4);
    // The third device takes the high nibble, a CD-ROM giving 30h; the low nibble is written as 0.
    const uint8_t third = static_cast<uint8_t>(device(2) << 4);
    std::string words;
    for (std::size_t i = 0; i < machine.bootDevices.size(); ++i)
        words += std::string(i == 0 ? "" : i + 1 == machine.bootDevices.size() ? ", then " : ", ") + bootWord(device(i));
    MatchedBytes bytes{{{0x3D, order}, {0x38, third}},
                       "3Dh=" + hexByte(order, 2) + " 38h=" + hexByte(third, 2) + ": boot from " + words,
                       machine.bootLine, {}};
    // The wording is fixed and not taken from bootDevices, so it holds only while the reader's
    // default is this order.
    if (machine.bootLine.number == 0) bytes.note = "diskette, then fixed disk, as an AT boots";
    return bytes;
}

// Reads the size after memory() has capped it, so that 30h/31h and the item agree. Names are
// compared as strings because name is a bare pointer.
long matchedExtendedKb(const std::vector<MatchedSetting>& settings) {
    for (const MatchedSetting& setting : settings) {
        if (std::string(setting.name) == "extended_memory_kb" && setting.value) return *setting.value;
    }
    return 0;
}

// Low byte first: 7168 is 1C00h, so at 30h it gives 30h=00h and 31h=1Ch.
std::vector<MatchedRegister> wordAt(uint8_t low, long value) {
    return {{low, static_cast<uint8_t>(value & 0xFF)},
            {static_cast<uint8_t>(low + 1), static_cast<uint8_t>(value >> 8 & 0xFF)}};
}

MatchedBytes memoryBytes(const EmulatorMachine& machine, long kb) {
    return {wordAt(0x30, kb),
            "30h/31h=" + hexByte(static_cast<unsigned>(kb), 4) + ": " + std::to_string(kb) +
                " KB above 1 MB, which INT 15h 88h answers",
            machine.memoryLine, {}};
}

// Bochs' own count for 34h/35h: 64 KB units above 16 MB, at most 0BF00h (3 GB).
MatchedBytes memoryAbove16MBytes(const EmulatorMachine& machine) {
    constexpr long kSixteenMbKb = 16384, kUnitKb = 64, kMostUnits = 0xBF00;
    const long kb = machine.memoryKb.value_or(0);
    // Counts from the whole memory, not from the capped item. 64 MB leaves 49152 KB above 16 MB,
    // which is 768 units or 0300h; a remainder under 64 KB is dropped.
    const long units = kb > kSixteenMbKb ? std::min((kb - kSixteenMbKb) / kUnitKb, kMostUnits) : 0;
    return {wordAt(0x34, units),
            "34h/35h=" + hexByte(static_cast<unsigned>(units), 4) + ": " + std::to_string(units * kUnitKb) +
                " KB above 16 MB, by which Bochs' BIOS sizes the memory",
            machine.memoryLine, {}};
}

// The setting must have a value and a name that findSetting knows. A value outside the menu's
// ranges gives an empty text.
std::string meaningOf(const MatchedSetting& setting, MenuKind menu) {
    const NamedSetting* named = findSetting(setting.name);
    for (const SettingValue& value : valuesOn(*named, menu)) {
        if (*setting.value < value.low || *setting.value > value.high) continue;
        // The range is narrowed to the one value in a copy, so the text describes that value and
        // not the whole range. The portable:: prefix selects the namespace's function instead of
        // this one.
        SettingValue one = value;
        one.low = one.high = *setting.value;
        return portable::meaningOf(one);
    }
    return {};
}

// "FILE:12: floppya: 1_44=a.img", or "FILE: no floppyb:" for what it does not state.
std::string sourceOf(const ConfigLine& line, const std::string& file) {
    // An unstated value uses the name passed in; a stated one uses the file of its own line, which
    // may be an included one.
    if (line.number == 0) return file + ": no " + printable(line.text);
    return line.file + ":" + std::to_string(line.number) + ": " + printable(line.text);
}

std::string withNote(std::string line, const std::string& note) {
    return note.empty() ? line : line + "; " + note;
}

}  // namespace

std::vector<std::string> matchLines(const EmulatorMatch& match, MenuKind menu,
                                    const std::string& file) {
    std::vector<std::string> lines;
    for (const MatchedSetting& setting : match.settings) {
        // meaningOf reads the value, so it is called only where there is one.
        std::string head = setting.value ? std::string(setting.name) + "=" +
                                               std::to_string(*setting.value) + ": " +
                                               meaningOf(setting, menu)
                                         : std::string(setting.name) + " left as it is";
        lines.push_back(withNote(head + "  # " + sourceOf(setting.line, file), setting.note));
    }
    for (const MatchedBytes& bytes : match.biosBytes)
        lines.push_back(withNote(bytes.what + "  # " + sourceOf(bytes.line, file), bytes.note));
    return lines;
}

CpuClass typePagesOf(const at::BoardConfig& board) {
    at::VirtualTime time;
    at::Machine machine(board, time);
    runProgram(machine, probeClass);
    return probedClass;
}

EmulatorMatch matchEmulator(const EmulatorMachine& machine, CpuClass pages) {
    // The pointer goes into the constant emulator table and stays valid for the life of the
    // program.
    EmulatorMatch match{&emulatorOf(machine.format), {}, {}};
    memory(machine, &match.settings);
    for (std::size_t drive = 0; drive < machine.diskettes.size(); ++drive)
        match.settings.push_back(diskette(machine, drive));
    for (std::size_t drive = 0; drive < machine.disks.size(); ++drive)
        match.settings.push_back(fixedDisk(machine, drive, pages));
    // A word takes two registers, such as 30h and 31h, so the flags reduce the list to one entry
    // for each kind. An emulator with an empty list gets no bytes.
    bool boot = false, extended = false, above16M = false;
    for (const BiosRegister& reg : match.emulator->biosRegisters) {
        boot = boot || reg.holds == BiosByte::BootOrder;
        extended = extended || reg.holds == BiosByte::ExtendedMemory;
        above16M = above16M || reg.holds == BiosByte::MemoryAbove16M;
    }
    // Without a known memory size these registers are left out altogether, as a 0 would claim that
    // there is no memory there.
    if (extended && machine.memoryKb)
        match.biosBytes.push_back(memoryBytes(machine, matchedExtendedKb(match.settings)));
    if (above16M && machine.memoryKb) match.biosBytes.push_back(memoryAbove16MBytes(machine));
    if (boot) match.biosBytes.push_back(bootBytes(machine));
    return match;
}

}  // namespace portable
