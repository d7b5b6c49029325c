// The names of --show and --set: one table, each setting with the editor of
// the program it drives, the values it takes and what the item's line shows
// for them. The man page's SETTINGS and the README's table are made from it
// (a test compares them), --list-settings prints it for shell completion, and
// a test holds its words against the program's own lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/main_menu.h"
#include "machine/machine.h"
#include "machine/rtc.h"
#include "platform/setup_settings.h"
#include "portable/expected.h"

namespace portable {

// How a value reaches the setting's editor.
enum class ValueForm {
    Date,        // typed as it is into the date editor
    Time,        // typed as it is into the time editor
    ListEntry,   // the digit of an entry of the editor's list
    BaseMemory,  // a size in KB, given by the key of one of the list's entries
    Kilobytes,   // a size in KB: the list's entry that gives it, else the decimal entry
    TypeNumber,  // a fixed disk type, typed as its number
};

// One value or a range of values, with the program's text that the item's
// line shows for it (as printText takes it: up to '$', padded); in a range's
// text "#" stands for the value.
struct SettingValue {
    long low;
    long high;
    const char* meaning;
    char key = 0;           // BaseMemory: the list's key that gives this size
    bool numbered = false;  // the line shows the value after the text
};

struct NamedSetting {
    const char* name;
    WaitPoint editor;  // the program's editor that the value is typed into
    WaitPoint item;    // the menu item that leads there (EMS for its sub-settings)
    ValueForm form;
    const char* about;                             // what it is, for the documentation
    std::span<const SettingValue> values = {};     // on an 80286 board where the boards differ
    std::span<const SettingValue> values386 = {};  // empty: as on the 80286 board
    // The value the item shows now, from the program's working copy (and the
    // CMOS behind it); none when no value of the setting gives it. Date and
    // time have none: their value is the clock's text.
    std::optional<long> (*shown)(at::Rtc& cmos);
    const char* shape = nullptr;  // Date, Time: the form --show prints
};

// Every setting, in the order of the 80286 board's menu.
std::span<const NamedSetting> namedSettings();
const NamedSetting* findSetting(std::string_view name);
// The settings of a menu in its order, the EMS sub-settings after EMS.
std::vector<const NamedSetting*> settingsOfMenu(MenuKind menu);
// The letter of the item that leads to the setting; 0 when it is not on the menu.
char letterOf(const NamedSetting& setting, MenuKind menu);
std::span<const SettingValue> valuesOn(const NamedSetting& setting, MenuKind menu);
// The values in a few words: "0-14 and 16-46", "256, 512 or 640", "MM-DD-YYYY".
std::string takesText(const NamedSetting& setting, MenuKind menu);
// The values of the setting's list on a menu, each with its meaning:
// "0 = NOT INSTALLED, 1 = 360KB  5.25 INCH DISK, ...".
std::string valuesWithMeanings(const NamedSetting& setting, MenuKind menu);
// Why a value cannot even be typed into the editor, when it has not the
// setting's form. An empty value has the form of a setting whose value can
// be none (that is for the run to judge).
Expected<void> checkForm(const NamedSetting& setting, const std::string& value);
// A value of a numeric form as a number (at most nine digits).
std::optional<long> numberOf(const std::string& value);

// The words a program text shows, as the names table gives them: without
// '$' and line breaks, the item's letter, the padding and a closing period.
std::string shownWords(const char* text);
// What the item line shows for the value (its number put in for "#").
std::string meaningOf(const SettingValue& value);

const char* menuName(MenuKind menu);         // "extended-286"
const char* menuDescription(MenuKind menu);  // "the menu of an 80286 board with the chipset"
// The menu the program shows on this board, by its own probes.
MenuKind menuOfBoard(const at::BoardConfig& board);

// How --list-settings lists a value or range of the table: as the values it
// gives (each a line), each with what follows its meaning on the line.
struct ValueListing {
    std::vector<SettingValue> (*values)(const NamedSetting& setting, MenuKind menu,
                                        const SettingValue& value);
    std::string (*detail)(const NamedSetting& setting, MenuKind menu, const SettingValue& value);
};
// --list-settings: NAME TAB VALUE TAB MEANING, one line a value or range as
// the listing gives them.
std::string settingsList(MenuKind menu, const ValueListing& listing);
// The documentation's lists, made from the table: the man page's SETTINGS
// entries (roff) and the README's table (Markdown).
std::string manSettingsEntries();
std::string readmeSettingsTable();

}  // namespace portable
