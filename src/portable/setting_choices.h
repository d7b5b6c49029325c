// What settings by name offer and accept beyond the names table's own
// values: the clock in the forms users type (YYYY-MM-DD, HH:MM) turned into
// the editor's keys, the list of an item's values with their meanings for a
// refusal, and what --list-settings lists of each value (a fixed disk type
// with its geometry, the sizes of the extended memory list).
#pragma once

#include <string>
#include <vector>

#include "portable/named_settings_table.h"

namespace portable {

// The keys --set types into the setting's editor for a value: a date
// YYYY-MM-DD as M-D-YYYY in the same digits, a time HH:MM as HH:MM:00, any
// other value as it is.
std::string editorKeysOf(const NamedSetting& setting, const std::string& value);

// What a refusal says the setting takes, after "NAME takes ": for a value
// that is none of the entries of its list, the list with each entry's
// meaning; otherwise the values in a few words.
std::string takenValues(const NamedSetting& setting, MenuKind menu, const std::string& value);

// The values --list-settings lists for one value of the table: a range of
// fixed disk types type by type, the extended memory range after the sizes
// of the editor's list; any other value as it is.
std::vector<SettingValue> listedValues(const NamedSetting& setting, MenuKind menu,
                                       const SettingValue& value);
// What follows a listed value's meaning: a tab and the type's geometry for a
// fixed disk type that has one, else nothing.
std::string listedDetail(const NamedSetting& setting, MenuKind menu, const SettingValue& value);

}  // namespace portable
