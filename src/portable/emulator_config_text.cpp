/*
 * Small text helpers on which the configuration readers are built. physicalLines cuts the text
 * into numbered lines, and iniEntries turns those into entries that carry their section and line,
 * which entryOf then searches. memoryOf takes such an entry to the machine's memory size.
 */
#include "portable/emulator_config_text.h"

#include <cctype>
#include <utility>

#include "portable/printable.h"

namespace portable {

// Returns a view into the given text, which must outlive it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    // The cast is needed because std::tolower is undefined for negative values other than EOF.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}


// Blank lines are kept so that the numbers stay right: "a", an empty line and "b" get 1, 2 and 3.
// A line feed at the very end adds no further line, and an empty text gives none.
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
    // Nine digits reach 999999999 at most, which fits even a 32-bit long, so the loop cannot
    // overflow. A lone minus sign is empty by now and gives no number.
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

std::optional<std::string> sectionOf(std::string_view line) {
    // Both brackets are required, so the line has at least two characters and the length below
    // cannot wrap around.
    if (line.empty() || line.front() != '[' || line.back() != ']') return std::nullopt;
    return lowered(trimmed(line.substr(1, line.size() - 2)));
}

std::vector<IniEntry> iniEntries(const std::string& file, std::string_view text) {
    std::vector<IniEntry> entries;
    std::string section;
    for (ConfigLine& line : physicalLines(file, text)) {
        // Trimmed in place first, since body is a view of this string and the entry keeps the line
        // in this form.
        line.text = std::string(trimmed(line.text));
        const std::string_view body = line.text;
        if (body.empty() || body.front() == '#' || body.front() == ';') continue;
        if (std::optional<std::string> named = sectionOf(body)) {
            section = std::move(*named);
            continue;
        }
        const std::size_t equals = body.find('=');
        if (equals == std::string_view::npos) continue;
        // Split at the first equals sign, so a value may contain more of them.
        entries.push_back({section, lowered(trimmed(body.substr(0, equals))),
                           std::string(trimmed(body.substr(equals + 1))), line});
    }
    return entries;
}

// Both names must be given in lower case, as the entries hold them. The pointer leads into the
// vector and is valid only while that is unchanged.
const IniEntry* entryOf(const std::vector<IniEntry>& entries, const char* section,
                        const std::string& key) {
    const IniEntry* last = nullptr;
    for (const IniEntry& entry : entries) {
        if (entry.section == section && entry.key == key) last = &entry;
    }
    return last;
}

Expected<void> memoryOf(const IniEntry* entry, EmulatorMachine* machine) {
    if (entry == nullptr) {
        // A missing entry is no error: the size stays unknown, and the line with number 0 names
        // the key that was not found.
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

}  // namespace portable
