#include "portable/emulator_config.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "portable/printable.h"

namespace host {

namespace {

constexpr int kMostIncludes = 8;          // nesting of #include, as a guard against loops
constexpr long kBochsDefaultMegs = 32;    // Bochs' memory without memory: or megs:
constexpr long kKilobytesPerMegabyte = 1024;

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Text is what a person edits: no NUL, no control bytes but tab, line breaks and form feed.
bool isText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
}

std::vector<ConfigLine> physicalLines(const std::string& file, std::string_view text) {
    std::vector<ConfigLine> lines;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        lines.push_back({file, ++number, std::string(line)});
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<long> numberIn(std::string_view text) {
    text = trimmed(text);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string atLine(const ConfigLine& line) {
    return line.file + ":" + std::to_string(line.number) + ": ";
}

// ---- bochsrc ----------------------------------------------------------------

// One option line, its parameters as NAME=VALUE (or a bare word) in order.
struct BochsOption {
    ConfigLine line;
    std::vector<std::pair<std::string, std::string>> parameters;
};

struct BochsReader {
    const ConfigAccess& access;
    std::map<std::string, BochsOption> options;  // the last line of each option

    Expected<void> read(const std::string& file, std::string_view text, int depth);
    Expected<void> readLogical(const ConfigLine& line, int depth);
    Expected<void> readInclude(const ConfigLine& line, std::string_view text, int depth);
    Expected<std::string> expand(const ConfigLine& line, const std::string& text) const;
};

// Bochs' option names, by which a bochsrc is told from other files.
constexpr const char* kBochsOptionNames[] = {
    "megs",       "memory",      "floppya",       "floppyb",     "ata0",          "ata0-master",
    "ata0-slave", "ata1",        "ata1-master",   "ata1-slave",  "boot",          "romimage",
    "vgaromimage", "cpu",        "cpuid",         "cmosimage",   "display_library", "log",
    "clock",      "mouse",       "keyboard",      "pci",         "vga",           "port_e9_hack",
    "floppy_bootsig_check", "debug", "info", "error", "panic", "config_interface", "magic_break",
};

// The option a line names before its colon ("" for none).
std::string bochsOptionName(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {};
    return std::string(trimmed(text.substr(0, colon)));
}

bool isBochsOption(const std::string& name) {
    return std::any_of(std::begin(kBochsOptionNames), std::end(kBochsOptionNames),
                       [&](const char* known) { return name == known; });
}

// The value text without a comment (# outside quotes).
std::string_view withoutComment(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == '#' && !quoted) return trimmed(text.substr(0, i));
    }
    return trimmed(text);
}

// The text with each $NAME and ${NAME} replaced by the variable's value.
Expected<std::string> BochsReader::expand(const ConfigLine& line, const std::string& text) const {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            result += text[i];
            continue;
        }
        const bool braced = i + 1 < text.size() && text[i + 1] == '{';
        std::size_t start = i + (braced ? 2 : 1), end = start;
        if (braced) {
            end = text.find('}', start);
            if (end == std::string::npos) end = text.size();
        } else {
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
        }
        const std::string name = text.substr(start, end - start);
        const std::optional<std::string> value =
            access.environment ? access.environment(name) : std::nullopt;
        if (!value)
            return Unexpected(atLine(line) + "$" + printable(name) + " is not set (Bochs stops on it too)");
        result += *value;
        i = braced ? end : end - 1;
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> bochsParameters(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string current;
    bool quoted = false;
    auto finish = [&] {
        const std::string_view word = trimmed(current);
        const std::size_t equals = word.find('=');
        std::string name(trimmed(word.substr(0, equals)));
        std::string value(equals == std::string_view::npos ? "" : trimmed(word.substr(equals + 1)));
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        if (!name.empty()) parameters.emplace_back(lowered(name), value);
        current.clear();
    };
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return parameters;
}

// An #include line (text: what follows "#include"): the file it names, read as a part of this one.
Expected<void> BochsReader::readInclude(const ConfigLine& line, std::string_view text, int depth) {
    std::string written(withoutComment(trimmed(text)));
    written.erase(std::remove(written.begin(), written.end(), '"'), written.end());
    const std::string path = ATSETUP_TRY(expand(line, written));
    const std::string head = atLine(line) + "#include " + printable(path) + ": ";
    if (!access.include) return Unexpected(head + "no files can be read here");
    if (depth >= kMostIncludes) return Unexpected(head + "included too deeply");
    Expected<std::string> included = access.include(path);
    if (!included) return Unexpected(head + included.error());
    return read(printable(path), *included, depth + 1);
}

Expected<void> BochsReader::readLogical(const ConfigLine& line, int depth) {
    const std::string_view text = trimmed(line.text);
    if (text.empty()) return {};
    if (text.substr(0, 8) == "#include") return readInclude(line, text.substr(8), depth);
    if (text.front() == '#') return {};
    const std::string name = bochsOptionName(text);
    if (name.empty() || !isBochsOption(name)) return {};  // Bochs' other lines are not ours
    static const char* const kRead[] = {"floppya", "floppyb", "ata0-master", "ata0-slave",
                                        "ata1-master", "ata1-slave", "memory", "megs", "boot"};
    if (std::none_of(std::begin(kRead), std::end(kRead), [&](const char* r) { return name == r; }))
        return {};
    const std::string value =
        ATSETUP_TRY(expand(line, std::string(withoutComment(text.substr(text.find(':') + 1)))));
    const ConfigLine shown{line.file, line.number, std::string(withoutComment(text))};
    options[name] = BochsOption{shown, bochsParameters(value)};
    return {};
}

Expected<void> BochsReader::read(const std::string& file, std::string_view text, int depth) {
    const std::vector<ConfigLine> lines = physicalLines(file, text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ConfigLine logical = lines[i];
        // A backslash at the end joins the next line, as Bochs reads it.
        while (!trimmed(logical.text).empty() && trimmed(logical.text).back() == '\\' &&
               i + 1 < lines.size()) {
            std::string_view head = trimmed(logical.text);
            logical.text = std::string(head.substr(0, head.size() - 1)) + " " +
                           std::string(trimmed(lines[++i].text));
        }
        ATSETUP_TRY(readLogical(logical, depth));
    }
    return {};
}

const std::string* parameter(const BochsOption& option, const char* name) {
    for (const auto& [key, value] : option.parameters) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Bochs' media options and type= values, each with the drive it means.
struct BochsDrive {
    const char* word;
    DriveKind drive;
};
constexpr BochsDrive kBochsDrives[] = {
    {"2_88", DriveKind::Extra35},  {"1_44", DriveKind::High35},   {"1_2", DriveKind::High525},
    {"720k", DriveKind::Double35}, {"360k", DriveKind::Double525}, {"320k", DriveKind::Double525},
    {"180k", DriveKind::Double525}, {"160k", DriveKind::Double525}, {"none", DriveKind::None},
};

std::optional<DriveKind> bochsDriveWord(const std::string& word) {
    for (const BochsDrive& known : kBochsDrives) {
        if (word == known.word) return known.drive;
    }
    return std::nullopt;
}

Expected<DisketteDrive> bochsDiskette(const BochsReader& reader, const char* name) {
    const auto found = reader.options.find(name);
    if (found == reader.options.end()) return DisketteDrive{DriveKind::None, {"", 0, std::string(name) + ": line"}};
    const BochsOption& option = found->second;
    DisketteDrive drive{std::nullopt, option.line};  // image= alone: Bochs goes by the image's size
    for (const auto& [key, value] : option.parameters) {
        if (key == "type" || key == "image" || key == "status" || key == "write_protected")
            continue;
        if (const auto kind = bochsDriveWord(key); kind && key != "none") drive.kind = kind;
    }
    if (const std::string* type = parameter(option, "type")) {
        drive.kind = bochsDriveWord(*type);
        if (!drive.kind) {
            return Unexpected(atLine(option.line) + "type=" + printable(*type) +
                              " is no drive type Bochs knows (2_88, 1_44, 1_2, 720k, 360k or none)");
        }
    }
    return drive;
}

// The disk of an ata channel's line; none for a line of another device.
Expected<std::optional<FixedDiskSpec>> bochsDisk(const BochsOption& option) {
    const std::string* type = parameter(option, "type");
    if (type == nullptr || *type != "disk") return std::optional<FixedDiskSpec>();
    FixedDiskSpec disk;
    disk.present = true;
    disk.line = option.line;
    long* const fields[] = {&disk.cylinders, &disk.heads, &disk.sectors};
    const char* const names[] = {"cylinders", "heads", "spt"};
    for (int i = 0; i < 3; ++i) {
        const std::string* text = parameter(option, names[i]);
        if (text == nullptr) continue;
        const std::optional<long> number = numberIn(*text);
        if (!number || *number < 0)
            return Unexpected(atLine(option.line) + names[i] + "=" + printable(*text) + " is not a number");
        *fields[i] = *number;
    }
    if (disk.cylinders == 0 || disk.heads == 0 || disk.sectors == 0)
        disk.cylinders = disk.heads = disk.sectors = 0;  // from the image's size
    return std::optional<FixedDiskSpec>(disk);
}

Expected<void> bochsMemory(const BochsReader& reader, EmulatorMachine* machine) {
    const BochsOption* chosen = nullptr;
    std::string text;
    for (const char* name : {"megs", "memory"}) {
        const auto found = reader.options.find(name);
        if (found == reader.options.end()) continue;
        const std::string* value = std::string(name) == "megs" && !found->second.parameters.empty()
                                       ? &found->second.parameters.front().first
                                       : parameter(found->second, "guest");
        if (value == nullptr) continue;
        if (chosen == nullptr || found->second.line.number > chosen->line.number) {
            chosen = &found->second;
            text = *value;
        }
    }
    if (chosen == nullptr) {
        machine->memoryKb = kBochsDefaultMegs * kKilobytesPerMegabyte;
        machine->memoryLine = {"", 0, "memory: or megs: line"};
        return {};
    }
    const std::optional<long> megs = numberIn(text);
    if (!megs || *megs <= 0) return Unexpected(atLine(chosen->line) + printable(text) + " is not a size in MB");
    machine->memoryKb = *megs * kKilobytesPerMegabyte;
    machine->memoryLine = chosen->line;
    return {};
}

Expected<void> bochsBoot(const BochsReader& reader, EmulatorMachine* machine) {
    const auto found = reader.options.find("boot");
    if (found == reader.options.end()) {
        machine->bootDevices = {BootDiskette, BootFixedDisk};
        machine->bootLine = {"", 0, "boot: line"};
        return {};
    }
    machine->bootLine = found->second.line;
    for (const auto& [word, unused] : found->second.parameters) {
        uint8_t device = 0;
        if (word == "floppy" || word == "a") device = BootDiskette;
        if (word == "disk" || word == "c") device = BootFixedDisk;
        if (word == "cdrom") device = BootCdrom;
        if (device == 0) {
            return Unexpected(atLine(found->second.line) + printable(word) +
                              " is no boot device Bochs knows (floppy, disk or cdrom)");
        }
        if (machine->bootDevices.size() < 3) machine->bootDevices.push_back(device);
    }
    return {};
}

// The first two disks in channel order, and what is said of the missing ones.
Expected<void> bochsDisks(const BochsReader& reader, EmulatorMachine* machine) {
    std::size_t found = 0;
    for (const char* channel : {"ata0-master", "ata0-slave", "ata1-master", "ata1-slave"}) {
        const auto option = reader.options.find(channel);
        if (option == reader.options.end() || found == machine->disks.size()) continue;
        if (const std::optional<FixedDiskSpec> disk = ATSETUP_TRY(bochsDisk(option->second)))
            machine->disks[found++] = *disk;
    }
    for (std::size_t i = found; i < machine->disks.size(); ++i)
        machine->disks[i].line = {"", 0, i == 0 ? "disk (ata0-master: type=disk)" : "second disk (ata0-slave: type=disk)"};
    return {};
}

Expected<EmulatorMachine> readBochs(const std::string& name, std::string_view text,
                                    const ConfigAccess& access) {
    BochsReader reader{access, {}};
    ATSETUP_TRY(reader.read(name, text, 0));
    EmulatorMachine machine;
    machine.format = EmulatorFormat::Bochs;
    machine.diskettes[0] = ATSETUP_TRY(bochsDiskette(reader, "floppya"));
    machine.diskettes[1] = ATSETUP_TRY(bochsDiskette(reader, "floppyb"));
    ATSETUP_TRY(bochsDisks(reader, &machine));
    ATSETUP_TRY(bochsMemory(reader, &machine));
    ATSETUP_TRY(bochsBoot(reader, &machine));
    return machine;
}

// ---- 86Box and PCem: NAME = VALUE lines, in [sections] ------------------------

struct IniEntry {
    std::string section;  // lower case, "" before the first
    std::string key;      // lower case
    std::string value;
    ConfigLine line;
};

std::vector<IniEntry> iniEntries(const std::string& file, std::string_view text) {
    std::vector<IniEntry> entries;
    std::string section;
    for (ConfigLine& line : physicalLines(file, text)) {
        line.text = std::string(trimmed(line.text));
        const std::string_view body = line.text;
        if (body.empty() || body.front() == '#' || body.front() == ';') continue;
        if (body.front() == '[' && body.back() == ']') {
            section = lowered(trimmed(body.substr(1, body.size() - 2)));
            continue;
        }
        const std::size_t equals = body.find('=');
        if (equals == std::string_view::npos) continue;
        entries.push_back({section, lowered(trimmed(body.substr(0, equals))),
                           std::string(trimmed(body.substr(equals + 1))), line});
    }
    return entries;
}

const IniEntry* entryOf(const std::vector<IniEntry>& entries, const char* section,
                        const std::string& key) {
    const IniEntry* last = nullptr;
    for (const IniEntry& entry : entries) {
        if (entry.section == section && entry.key == key) last = &entry;
    }
    return last;
}

// The memory of a mem_size entry, in KB (no entry: not known here).
Expected<void> memoryOf(const IniEntry* entry, EmulatorMachine* machine) {
    if (entry == nullptr) {
        machine->memoryKb = std::nullopt;
        machine->memoryLine = {"", 0, "mem_size"};
        return {};
    }
    const std::optional<long> kb = numberIn(entry->value);
    if (!kb || *kb <= 0) return Unexpected(atLine(entry->line) + printable(entry->value) + " is not a size in KB");
    machine->memoryKb = kb;
    machine->memoryLine = entry->line;
    return {};
}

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
        if (lowered(entry->value) == known.name) return DisketteDrive{known.drive, entry->line};
    }
    return Unexpected(atLine(entry->line) + printable(entry->value) + " is no drive type 86Box knows");
}

// A disk of the [Hard disks] section and where it sits: (channel, number).
struct Box86Disk {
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
    fields.emplace_back(trimmed(rest));
    if (fields.size() < 5) return Unexpected(atLine(entry.line) + "takes spt, hpc, tracks, wp, bus");
    const std::string bus = lowered(fields[4]);
    if (bus != "mfm" && bus != "esdi" && bus != "ide") return std::optional<Box86Disk>();  // not a disk of the CMOS
    const auto spt = numberIn(fields[0]), heads = numberIn(fields[1]), tracks = numberIn(fields[2]),
               wp = numberIn(fields[3]);
    if (!spt || !heads || !tracks || !wp) return Unexpected(atLine(entry.line) + "spt, hpc, tracks and wp are numbers");
    const std::string prefix = entry.key.substr(0, entry.key.size() - std::string("parameters").size());
    const IniEntry* channel = entryOf(entries, "hard disks", prefix + bus + "_channel");
    long position = std::stol(prefix.substr(4, 2)) - 1;  // hdd_NN_: NN in order, without a channel
    if (channel != nullptr) {
        const std::string& text = channel->value;
        const std::size_t colon = text.find(':');
        const auto first = numberIn(text.substr(0, colon));
        const auto second = colon == std::string::npos ? std::optional<long>(0) : numberIn(text.substr(colon + 1));
        if (first && second) position = colon == std::string::npos ? *first : *first * 2 + *second;
    }
    return std::optional<Box86Disk>(Box86Disk{position, {true, *tracks, *heads, *spt, *wp, entry.line}});
}

// The first two disks of the CMOS's buses in channel order, and what is said of the missing ones.
Expected<void> box86Disks(const std::vector<IniEntry>& entries, EmulatorMachine* machine) {
    std::vector<Box86Disk> disks;
    for (const IniEntry& entry : entries) {
        if (entry.section != "hard disks" || entry.key.size() != 17 ||
            entry.key.substr(0, 4) != "hdd_" || entry.key.substr(6) != "_parameters")
            continue;
        if (const std::optional<Box86Disk> disk = ATSETUP_TRY(box86Disk(entries, entry))) disks.push_back(*disk);
    }
    std::stable_sort(disks.begin(), disks.end(),
                     [](const Box86Disk& a, const Box86Disk& b) { return a.channel < b.channel; });
    for (std::size_t i = 0; i < machine->disks.size(); ++i) {
        if (i < disks.size()) {
            machine->disks[i] = disks[i].spec;
        } else {
            machine->disks[i].line = {"", 0, i == 0 ? "disk (hdd_NN_parameters)" : "second disk (hdd_NN_parameters)"};
        }
    }
    return {};
}

Expected<EmulatorMachine> read86Box(const std::string& name, std::string_view text) {
    const std::vector<IniEntry> entries = iniEntries(name, text);
    EmulatorMachine machine;
    machine.format = EmulatorFormat::Box86;
    machine.diskettes[0] = ATSETUP_TRY(box86Diskette(entries, 1));
    machine.diskettes[1] = ATSETUP_TRY(box86Diskette(entries, 2));
    ATSETUP_TRY(box86Disks(entries, &machine));
    ATSETUP_TRY(memoryOf(entryOf(entries, "machine", "mem_size"), &machine));
    return machine;
}

// PCem's drive_a_type/drive_b_type indexes.
constexpr DriveKind kPcemDrives[] = {
    DriveKind::None,   DriveKind::Double525, DriveKind::High525,         DriveKind::High525DualRpm,
    DriveKind::Double35, DriveKind::High35,  DriveKind::High35ThreeMode, DriveKind::Extra35,
};

Expected<DisketteDrive> pcemDiskette(const std::vector<IniEntry>& entries, const char* key) {
    const IniEntry* entry = entryOf(entries, "", key);
    if (entry == nullptr) return DisketteDrive{std::nullopt, {"", 0, key}};  // PCem's default: not known here
    const std::optional<long> index = numberIn(entry->value);
    if (!index || *index < 0 || *index >= static_cast<long>(std::size(kPcemDrives)))
        return Unexpected(atLine(entry->line) + printable(entry->value) + " is no drive index PCem knows (0-7)");
    return DisketteDrive{kPcemDrives[*index], entry->line};
}

Expected<FixedDiskSpec> pcemDisk(const std::vector<IniEntry>& entries, const std::string& prefix) {
    FixedDiskSpec disk;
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
    disk.present = disk.cylinders > 0 && disk.heads > 0 && disk.sectors > 0;
    if (!disk.present) {
        disk.line = {"", 0, prefix + "_cylinders"};
        return disk;
    }
    // The disk's line is the first of its three, naming them all in the file's order.
    std::sort(stated.begin(), stated.end(),
              [](const IniEntry* a, const IniEntry* b) { return a->line.number < b->line.number; });
    disk.line = stated.front()->line;
    for (std::size_t i = 1; i < stated.size(); ++i) disk.line.text += ", " + stated[i]->line.text;
    return disk;
}

Expected<EmulatorMachine> readPcem(const std::string& name, std::string_view text) {
    const std::vector<IniEntry> entries = iniEntries(name, text);
    EmulatorMachine machine;
    machine.format = EmulatorFormat::PCem;
    machine.diskettes[0] = ATSETUP_TRY(pcemDiskette(entries, "drive_a_type"));
    machine.diskettes[1] = ATSETUP_TRY(pcemDiskette(entries, "drive_b_type"));
    machine.disks[0] = ATSETUP_TRY(pcemDisk(entries, "hdc"));
    machine.disks[1] = ATSETUP_TRY(pcemDisk(entries, "hdd"));
    ATSETUP_TRY(memoryOf(entryOf(entries, "", "mem_size"), &machine));
    return machine;
}

// ---- telling the formats apart -------------------------------------------------

std::optional<EmulatorFormat> formatOf(std::string_view text) {
    std::string section;
    bool inSection = false;
    for (const ConfigLine& line : physicalLines("", text)) {
        const std::string_view body = trimmed(line.text);
        if (body.empty() || body.front() == '#' || body.front() == ';') continue;
        if (body.front() == '[' && body.back() == ']') {
            section = lowered(trimmed(body.substr(1, body.size() - 2)));
            if (section == "machine" || section == "floppy and cd-rom drives" || section == "hard disks")
                return EmulatorFormat::Box86;
            inSection = true;
            continue;
        }
        if (isBochsOption(bochsOptionName(body)) && body.find(':') < body.find('='))
            return EmulatorFormat::Bochs;
        const std::size_t equals = body.find('=');
        if (!inSection && equals != std::string_view::npos) {
            const std::string key = lowered(trimmed(body.substr(0, equals)));
            for (const char* known : {"model", "mem_size", "drive_a_type", "drive_b_type", "hdc_sectors", "gfxcard"}) {
                if (key == known) return EmulatorFormat::PCem;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Expected<EmulatorMachine> readEmulatorConfig(const std::string& name, std::string_view text,
                                             const ConfigAccess& access) {
    if (!isText(text)) return Unexpected(name + ": not text, so no emulator configuration");
    const std::optional<EmulatorFormat> format = formatOf(text);
    if (!format) {
        return Unexpected(name + ": no emulator configuration this program knows (a bochsrc, "
                                 "an 86Box or a PCem .cfg)");
    }
    switch (*format) {
        case EmulatorFormat::Bochs: return readBochs(name, text, access);
        case EmulatorFormat::Box86: return read86Box(name, text);
        case EmulatorFormat::PCem: return readPcem(name, text);
    }
    return Unexpected(name + ": no emulator configuration this program knows");
}

}  // namespace host
