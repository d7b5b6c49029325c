// The text of an emulator's configuration as its readers take it: lines with
// their numbers, trimmed and lowered words, numbers, the "FILE:3: " head of a
// message, and the NAME = VALUE entries of 86Box's and PCem's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portable/emulator_machine.h"
#include "portable/expected.h"

namespace portable {

// Without the blanks (space, tab, CR, form feed) around it.
std::string_view trimmed(std::string_view text);
std::string lowered(std::string_view text);
// The lines of a text, numbered from 1, without their line feeds.
std::vector<ConfigLine> physicalLines(const std::string& file, std::string_view text);
// A decimal number of at most 9 digits, with a minus sign or not, blanks around it.
std::optional<long> numberIn(std::string_view text);
// "FILE:3: ", the head of a message about the line.
std::string atLine(const ConfigLine& line);
// The name of a "[Section]" line, lowered; none for another line (trimmed).
std::optional<std::string> sectionOf(std::string_view line);

// A NAME = VALUE line of an 86Box or a PCem configuration.
struct IniEntry {
    std::string section;  // lower case, "" before the first
    std::string key;      // lower case
    std::string value;
    ConfigLine line;
};

std::vector<IniEntry> iniEntries(const std::string& file, std::string_view text);
// The last entry of the key in the section; nullptr for none.
const IniEntry* entryOf(const std::vector<IniEntry>& entries, const char* section,
                        const std::string& key);
// The memory of a mem_size entry, in KB (no entry: not known here).
Expected<void> memoryOf(const IniEntry* entry, EmulatorMachine* machine);

}  // namespace portable
