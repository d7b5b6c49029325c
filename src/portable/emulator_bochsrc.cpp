/*
 * Reads a bochsrc in two stages. First the text is walked line by line, with continued lines
 * joined, includes read in place and variables expanded, and the last line of each option is kept
 * in a map. Then the drives, disks, memory and boot order are each taken from that map, so the
 * order of different options in the file matters little. Whatever is absent gets a ConfigLine with
 * number 0 whose text names the missing line. The first error ends the reading and is returned as
 * one line of text.
 */
#include "portable/emulator_bochsrc.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "portable/emulator_config_text.h"
#include "portable/printable.h"

namespace portable {

namespace {

// The top file is read at depth 0 and an include is refused from depth 8 on, so eight files can be
// nested below it.
constexpr int kMostIncludes = 8;          // nesting of #include, as a guard against loops
constexpr long kBochsDefaultMegs = 32;    // Bochs' memory without memory: or megs:
constexpr long kKilobytesPerMegabyte = 1024;

// One option line, its parameters as NAME=VALUE (or a bare word) in order.
struct BochsOption {
    ConfigLine line;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// One reader serves the whole tree of files. An included file writes into the same map, so a later
// line replaces an earlier one whichever file either stands in. access is a reference and must
// outlive the reader.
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
    // Only the first colon counts, so a later one, as in a path, stays in the value. The case is
    // kept, and the comparison with the known names is exact.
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
    // The result is a view into the given text, which has to stay alive. A # inside quotes is
    // kept, so a quoted path may contain one.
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
            // Without a closing brace the name runs to the end of the text.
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
        // Stops on the last character used, as the loop adds one. In "$DIR/a" the name spans 1 to
        // 4, end is 4 and i becomes 3, so the next character read is the slash.
        i = braced ? end : end - 1;
    }
    return result;
}

// Splits at commas outside quotes, then each piece at its first equals sign. Names are lowered and
// values keep their case, less their quotes: type=disk, path="a,b.img", spt=17 gives type with
// disk, path with a,b.img and spt with 17. A bare word becomes a name with an empty value, and an
// empty piece is dropped.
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
        // name and value are copies by now, while word still points into current and must not be
        // used after this.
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
    // The last piece has no comma after it and is finished here.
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
    // Checked before the file is fetched, so a file that includes itself ends in this error rather
    // than in endless recursion.
    if (depth >= kMostIncludes) return Unexpected(head + "included too deeply");
    Expected<std::string> included = access.include(path);
    if (!included) return Unexpected(head + included.error());
    return read(printable(path), *included, depth + 1);
}

Expected<void> BochsReader::readLogical(const ConfigLine& line, int depth) {
    const std::string_view text = trimmed(line.text);
    if (text.empty()) return {};
    // Has to precede the comment test below, since an #include line starts with # as well.
    if (text.substr(0, 8) == "#include") return readInclude(line, text.substr(8), depth);
    if (text.front() == '#') return {};
    const std::string name = bochsOptionName(text);
    if (name.empty() || !isBochsOption(name)) return {};  // Bochs' other lines are not ours
    static const char* const kRead[] = {"floppya", "floppyb", "ata0-master", "ata0-slave",
                                        "ata1-master", "ata1-slave", "memory", "megs", "boot"};
    // Left before the expansion, so an unset variable in an option that is not used here, such as
    // log:, does not stop the reading.
    if (std::none_of(std::begin(kRead), std::end(kRead), [&](const char* r) { return name == r; }))
        return {};
    const std::string value =
        ATSETUP_TRY(expand(line, std::string(withoutComment(text.substr(text.find(':') + 1)))));
    // Keeps the line as written, without its comment and with its variables unexpanded, while the
    // parameters come from the expanded value.
    const ConfigLine shown{line.file, line.number, std::string(withoutComment(text))};
    options[name] = BochsOption{shown, bochsParameters(value)};
    return {};
}

Expected<void> BochsReader::read(const std::string& file, std::string_view text, int depth) {
    const std::vector<ConfigLine> lines = physicalLines(file, text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The joined line keeps the number of its first physical line, which is the one that
        // messages give.
        ConfigLine logical = lines[i];
        // A backslash at the end joins the next line, as Bochs reads it.
        while (!trimmed(logical.text).empty() && trimmed(logical.text).back() == '\\' &&
               i + 1 < lines.size()) {
            std::string_view head = trimmed(logical.text);
            // head points into logical.text. The new string is complete before the assignment
            // replaces that text, and ++i consumes the joined line so that it is not read again on
            // its own.
            logical.text = std::string(head.substr(0, head.size() - 1)) + " " +
                           std::string(trimmed(lines[++i].text));
        }
        ATSETUP_TRY(readLogical(logical, depth));
    }
    return {};
}

// Gives the first parameter of that name, nullptr for none. The pointer leads into the option and
// holds as long as the reader's map is unchanged.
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

// No value means an unknown word, which differs from DriveKind::None, the known word none.
std::optional<DriveKind> bochsDriveWord(const std::string& word) {
    for (const BochsDrive& known : kBochsDrives) {
        if (word == known.word) return known.drive;
    }
    return std::nullopt;
}

// Without a line there is no drive. With one, the kind comes from type= if given, else from the
// last media word, as in 1_44=a.img. A line with neither leaves the kind open, which is not the
// same as no drive.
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
        // Overrides what a media word set above: 720k=a.img, type=1_44 gives High35. An unknown
        // type is an error even if a media word was understood.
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
        // A dimension that is not given keeps the default of FixedDiskSpec.
        if (text == nullptr) continue;
        const std::optional<long> number = numberIn(*text);
        if (!number || *number < 0)
            return Unexpected(atLine(option.line) + names[i] + "=" + printable(*text) + " is not a number");
        *fields[i] = *number;
    }
    // A geometry counts only when complete. With cylinders=0, heads=4, spt=17 all three become 0.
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
        // megs: 32 has no equals sign, so the parser stored 32 as the name of the first parameter
        // and left its value empty.
        const std::string* value = std::string(name) == "megs" && !found->second.parameters.empty()
                                       ? &found->second.parameters.front().first
                                       : parameter(found->second, "guest");
        // A memory: line without guest= says nothing here and leaves a megs: line in force.
        if (value == nullptr) continue;
        if (chosen == nullptr || found->second.line.number > chosen->line.number) {
            chosen = &found->second;
            text = *value;
        }
    }
    if (chosen == nullptr) {
        // 32 * 1024 = 32768 KB.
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
        // Without a boot: line the diskette comes first, then the fixed disk.
        machine->bootDevices = {BootDiskette, BootFixedDisk};
        machine->bootLine = {"", 0, "boot: line"};
        return {};
    }
    machine->bootLine = found->second.line;
    for (const auto& [word, unused] : found->second.parameters) {
        // 0 stands for a word not recognized and is caught below before anything is stored.
        uint8_t device = 0;
        if (word == "floppy" || word == "a") device = BootDiskette;
        if (word == "disk" || word == "c") device = BootFixedDisk;
        if (word == "cdrom") device = BootCdrom;
        if (device == 0) {
            return Unexpected(atLine(found->second.line) + printable(word) +
                              " is no boot device Bochs knows (floppy, disk or cdrom)");
        }
        // Words after the third are still checked, so an unknown one is an error, but they are not
        // stored.
        if (machine->bootDevices.size() < 3) machine->bootDevices.push_back(device);
    }
    return {};
}

// The first two disks in channel order, and what is said of the missing ones.
Expected<void> bochsDisks(const BochsReader& reader, EmulatorMachine* machine) {
    std::size_t found = 0;
    for (const char* channel : {"ata0-master", "ata0-slave", "ata1-master", "ata1-slave"}) {
        const auto option = reader.options.find(channel);
        // Once the slots are full, further channels are not looked at, so a bad number in their
        // lines raises no error.
        if (option == reader.options.end() || found == machine->disks.size()) continue;
        // Slots are filled without gaps: with a CD-ROM on ata0-master and a disk on ata0-slave,
        // that disk becomes disks[0].
        if (const std::optional<FixedDiskSpec> disk = ATSETUP_TRY(bochsDisk(option->second)))
            machine->disks[found++] = *disk;
    }
    for (std::size_t i = found; i < machine->disks.size(); ++i)
        machine->disks[i].line = {"", 0, i == 0 ? "disk (ata0-master: type=disk)" : "second disk (ata0-slave: type=disk)"};
    return {};
}

}  // namespace

Expected<EmulatorMachine> readBochs(const std::string& name, std::string_view text,
                                    const ConfigAccess& access) {
    BochsReader reader{access, {}};
    // Must be done before the calls below, which look only at the finished map.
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

bool isBochsOptionLine(std::string_view line) {
    // The colon must come before any equals sign. A line without one passes too, as npos is larger
    // than any position: megs: 32 is an option line.
    return isBochsOption(bochsOptionName(line)) && line.find(':') < line.find('=');
}

}  // namespace portable
