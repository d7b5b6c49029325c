/*
 * Adapts the values of named settings to users, both for typing them in and for listing them.
 * editorKeysOf rewrites dates and times by shape alone and passes on whatever it does not
 * recognise. takenValues picks the wording of a refusal. listedValues splits the wide ranges of
 * the table into single entries, and listedDetail then adds geometry to the single disk types.
 */
#include "portable/setting_choices.h"

#include <algorithm>

#include "editors/memory_size.h"
#include "portable/disk_types.h"

namespace portable {

namespace {

// Both bounds are inclusive. Only length and digits are tested, not the number's range.
bool digitsOnly(const std::string& text, std::size_t least, std::size_t most) {
    return text.size() >= least && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The parts of text between its separators.
std::vector<std::string> fields(const std::string& text, char separator) {
    // Starts with one part, so the result is never empty: "10:" gives "10" and an empty part,
    // which digitsOnly then refuses in the callers below.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// 1994-3-7 becomes 3-7-1994, with no zeros added. Only the shape counts: 1994-13-40 is turned
// round as well, while 94-3-7 comes back unchanged because the year needs four digits.
std::string isoDateKeys(const std::string& value) {
    const std::vector<std::string> parts = fields(value, '-');
    if (parts.size() != 3 || !digitsOnly(parts[0], 4, 4) || !digitsOnly(parts[1], 1, 2) ||
        !digitsOnly(parts[2], 1, 2))
        return value;
    return parts[1] + "-" + parts[2] + "-" + parts[0];
}

// 9:05 becomes 9:05:00. A value that already has seconds has three parts and is returned as it is.
std::string shortTimeKeys(const std::string& value) {
    const std::vector<std::string> parts = fields(value, ':');
    if (parts.size() != 2 || !digitsOnly(parts[0], 1, 2) || !digitsOnly(parts[1], 1, 2))
        return value;
    return value + ":00";
}

// Text that numberOf cannot read counts as not in the list; a range includes both its ends.
bool inList(const NamedSetting& setting, MenuKind menu, const std::string& value) {
    const std::optional<long> number = numberOf(value);
    const std::span<const SettingValue> values = valuesOn(setting, menu);
    return number && std::any_of(values.begin(), values.end(), [&](const SettingValue& v) {
               return v.low <= *number && *number <= v.high;
           });
}

// The item line's words for each size of the extended memory list, without
// the line's full stop and the blanks that align it.
const std::vector<std::string>& extendedListWords() {
    // Built once and never changed afterwards. listSizesThen hands out pointers into these
    // strings, so they must stay in place for the life of the program.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        // Positions count from 1 and end at the first null text, so the word at index i belongs to
        // position i + 1.
        for (uint8_t position = 1; const char* text = extendedMemoryListText(position); ++position) {
            std::string word(text, std::string_view(text).find('$'));
            // If nothing but dots and blanks is left, the search gives npos, npos + 1 wraps to 0
            // and the whole word is erased.
            word.erase(word.find_last_not_of(". ") + 1);
            all.push_back(word);
        }
        return all;
    }();
    return words;
}

// Each entry is a copy of the range with both bounds set to one type, so it keeps the range's
// meaning. A range from 1 to 3 gives three entries.
std::vector<SettingValue> typeByType(const SettingValue& range) {
    std::vector<SettingValue> types;
    for (long type = range.low; type <= range.high; ++type) {
        SettingValue one = range;
        one.low = one.high = type;
        types.push_back(one);
    }
    return types;
}

// List sizes outside the range are skipped, and the range itself always comes last, since values
// between the list's sizes are accepted too.
std::vector<SettingValue> listSizesThen(const SettingValue& range) {
    std::vector<SettingValue> sizes;
    const std::vector<std::string>& words = extendedListWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const long kb = extendedMemoryListKb(static_cast<uint8_t>(i + 1));
        if (range.low <= kb && kb <= range.high)
            sizes.push_back({.low = kb, .high = kb, .meaning = words[i].c_str()});
    }
    sizes.push_back(range);
    return sizes;
}

}  // namespace

std::string editorKeysOf(const NamedSetting& setting, const std::string& value) {
    if (setting.form == ValueForm::Date) return isoDateKeys(value);
    if (setting.form == ValueForm::Time) return shortTimeKeys(value);
    return value;
}

std::string takenValues(const NamedSetting& setting, MenuKind menu, const std::string& value) {
    const bool list = setting.form == ValueForm::ListEntry || setting.form == ValueForm::BaseMemory;
    // A value that is in the list but was refused all the same gets the short text, as repeating
    // the list would not explain the refusal.
    if (list && !inList(setting, menu, value)) return valuesWithMeanings(setting, menu);
    return takesText(setting, menu);
}

std::vector<SettingValue> listedValues(const NamedSetting& setting, MenuKind,
                                       const SettingValue& value) {
    if (namesDiskType(setting) && value.low != value.high) return typeByType(value);
    if (setting.form == ValueForm::Kilobytes && value.low != value.high)
        return listSizesThen(value);
    return {value};
}

std::string listedDetail(const NamedSetting& setting, MenuKind menu, const SettingValue& value) {
    // A range has no single geometry, so this gives text only for the entries listedValues has
    // split up, or for a value that was single from the start.
    if (!namesDiskType(setting) || value.low != value.high) return {};
    const std::optional<DiskGeometry> geometry = typeGeometry(value.low, pagesOfMenu(menu));
    return geometry ? "\t" + geometryText(*geometry) : std::string();
}

}  // namespace portable
