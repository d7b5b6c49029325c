/*
 * Ties a setting's name to its editor, its values and the function that reads what its item shows
 * now, and makes lookups, form checks and text from that one table. A caller starts from a name
 * (findSetting) or a menu (settingsOfMenu); valuesOn then picks the list that holds on that menu,
 * and meaningOf words a value from the program's own texts. Listing, man page and README go
 * through these same helpers, so a changed row changes them together. The shown functions read the
 * program's working copy in setup or ask its own state functions, so their answers depend on what
 * the program has done before. menuOfBoard instead runs the board probes on a machine of its own
 * and reads the menu they lead to.
 */
#include "portable/named_settings_table.h"

#include <algorithm>
#include <iterator>

#include "chipset/dram_banks.h"
#include "chipset/ems.h"
#include "chipset/shadow_ram.h"
#include "chipset/wait_state.h"
#include "control/board_probes.h"
#include "editors/display_diskette.h"
#include "editors/fixed_disk.h"
#include "editors/memory_size.h"
#include "machine/machine.h"
#include "platform/cmos_map.h"
#include "platform/console.h"
#include "portable/power_on.h"

namespace portable {

namespace {

// The values, each with the program's text that its item line shows for it.
const SettingValue kBaseMemoryValues[] = {
    {256, 256, kBaseMemoryTexts[0], '1'},
    {512, 512, kBaseMemoryTexts[1], '2'},
    {640, 640, kBaseMemoryTexts[2], '3'},
};
// The decimal entry's size stands in the line as the program prints it.
const SettingValue kExtendedMemoryValues[] = {
    {0, 0, kNoExtendedMemory},
    {1, 65535, "(#) KB"},
};
// In the lists whose value is an entry's digit, the value is also the index of its text. A new
// entry needs the same number in both places, or a value would be described with another entry's
// words.
const SettingValue kDisplayValues[] = {
    {0, 0, kDisplayTexts[0]},
    {1, 1, kDisplayTexts[1]},
    {2, 2, kDisplayTexts[2]},
    {3, 3, kDisplayTexts[3]},
};
// Shared by diskette_a and diskette_b, so an entry added here is offered for both drives.
const SettingValue kDisketteValues[] = {
    {0, 0, kDisketteTexts[0]}, {1, 1, kDisketteTexts[1]}, {2, 2, kDisketteTexts[2]},
    {3, 3, kDisketteTexts[3]}, {4, 4, kDisketteTexts[4]},
};
// Type 15 is in neither range and so is no value of the setting. The text is the same for a whole
// range; numbered makes meaningOf put the number after it.
const SettingValue kFixedDiskValues[] = {
    {0, 0, kNotInstalled},
    {.low = 1, .high = 14, .meaning = kTypeWord, .numbered = true},
    {.low = 16, .high = 46, .meaning = kTypeWord, .numbered = true},
};
// The two bank pairs have lists of their own on an 80286 board, while both use kBankValues386 on
// an 80386 board.
const SettingValue kBank01Values286[] = {
    {0, 0, bank01ChoiceText286(0)}, {1, 1, bank01ChoiceText286(1)}, {2, 2, bank01ChoiceText286(2)},
    {3, 3, bank01ChoiceText286(3)}, {4, 4, bank01ChoiceText286(4)},
};
const SettingValue kBank23Values286[] = {
    {0, 0, bank23ChoiceText286(0)}, {1, 1, bank23ChoiceText286(1)}, {2, 2, bank23ChoiceText286(2)},
    {3, 3, bank23ChoiceText286(3)}, {4, 4, bank23ChoiceText286(4)},
};
const SettingValue kBankValues386[] = {
    {0, 0, kBankTexts386[0]},
    {1, 1, kBankTexts386[1]},
    {2, 2, kBankTexts386[2]},
};
// Shared by bios_shadow and video_shadow; 0 and 1 match what their shown functions return.
const SettingValue kShadowValues[] = {
    {0, 0, kShadowDisabled},
    {1, 1, kShadowEnabled},
};
const SettingValue kEmsValues[] = {
    {0, 0, kEmsDisabledText},
    {1, 1, kEmsEnabledText},
};
// The EMS sub-settings take the entry's index as their value, and the program's shown-entry
// functions answer with that index too, which lets the two be compared without a conversion.
const SettingValue kEmsIoBaseValues[] = {
    {0, 0, kIoBaseTexts[0]}, {1, 1, kIoBaseTexts[1]}, {2, 2, kIoBaseTexts[2]},
    {3, 3, kIoBaseTexts[3]}, {4, 4, kIoBaseTexts[4]}, {5, 5, kIoBaseTexts[5]},
    {6, 6, kIoBaseTexts[6]},
};
const SettingValue kEmsMemoryBaseValues[] = {
    {0, 0, kMemoryBaseTexts[0]}, {1, 1, kMemoryBaseTexts[1]}, {2, 2, kMemoryBaseTexts[2]},
    {3, 3, kMemoryBaseTexts[3]}, {4, 4, kMemoryBaseTexts[4]}, {5, 5, kMemoryBaseTexts[5]},
    {6, 6, kMemoryBaseTexts[6]}, {7, 7, kMemoryBaseTexts[7]}, {8, 8, kMemoryBaseTexts[8]},
};
const SettingValue kEmsSizeValues[] = {
    {0, 0, kSizeTexts[0]}, {1, 1, kSizeTexts[1]}, {2, 2, kSizeTexts[2]}, {3, 3, kSizeTexts[3]},
    {4, 4, kSizeTexts[4]}, {5, 5, kSizeTexts[5]}, {6, 6, kSizeTexts[6]}, {7, 7, kSizeTexts[7]},
};
const SettingValue kWaitStateValues[] = {
    {0, 0, kZeroWaitStateLine},
    {1, 1, kOneWaitStateLine},
};

// Turns the program's mark for "no entry" into an empty optional. Without this test the mark would
// go out as an ordinary number and be taken for a value of the setting.
std::optional<long> choiceOrNone(uint8_t choice) {
    if (choice == kNothingChosen) return std::nullopt;
    return choice;
}

// A size the list does not give is shown as CMOS holds it.
std::optional<long> shownBaseMemory(at::Rtc& cmos) {
    // The working copy holds the list's key number and not a size, so the size is found through
    // the key: code 2 gives '2', which is the entry for 512.
    for (const SettingValue& value : kBaseMemoryValues) {
        if (value.key == '0' + setup.settings.baseMemoryCode) return value.low;
    }
    // The size is a 16-bit word, low byte first. The shift binds tighter than the |, so a low byte
    // of 0x80 and a high byte of 0x01 give 0x180, or 384.
    return cmos.peek(kCmosBaseMemoryLow) | cmos.peek(kCmosBaseMemoryHigh) << 8;
}
// The working copy holds the size itself, so unlike base memory it needs no lookup by key.
std::optional<long> shownExtendedMemory(at::Rtc&) {
    return setup.settings.extendedMemoryKb;
}
std::optional<long> shownDisplay(at::Rtc&) {
    return setup.settings.displayType;
}
std::optional<long> shownDisketteA(at::Rtc&) {
    return setup.settings.floppyTypeA;
}
std::optional<long> shownDisketteB(at::Rtc&) {
    return setup.settings.floppyTypeB;
}
std::optional<long> shownFixedDiskC(at::Rtc&) {
    return setup.settings.hardDiskTypeC;
}
std::optional<long> shownFixedDiskD(at::Rtc&) {
    return setup.settings.hardDiskTypeD;
}
std::optional<long> shownBank01(at::Rtc&) {
    return choiceOrNone(shownBank01Choice());
}
std::optional<long> shownBank23(at::Rtc&) {
    return choiceOrNone(shownBank23Choice());
}
std::optional<long> shownBiosShadow(at::Rtc&) {
    return biosShadowShownEnabled() ? 1 : 0;
}
std::optional<long> shownVideoShadow(at::Rtc&) {
    return videoShadowShownEnabled() ? 1 : 0;
}
std::optional<long> shownEms(at::Rtc&) {
    return emsEnabled() ? 1 : 0;
}
std::optional<long> shownEmsIoBase(at::Rtc&) {
    return choiceOrNone(shownEmsIoBaseEntry());
}
std::optional<long> shownEmsMemoryBase(at::Rtc&) {
    return choiceOrNone(shownEmsMemoryBaseEntry());
}
std::optional<long> shownEmsSize(at::Rtc&) {
    return choiceOrNone(shownEmsSizeEntry());
}
std::optional<long> shownWaitState(at::Rtc&) {
    return oneWaitStateShown() ? 1 : 0;
}
// For date and time, whose value is text. It fills the shown field so that callers can call it for
// any row without a null test.
std::optional<long> noNumber(at::Rtc&) {
    return std::nullopt;
}

// The order of the rows matters: settingsOfMenu lists the settings of one item in table order,
// which puts ems ahead of its three sub-settings. Those have an editor of their own but EmsEditor
// as their item, since that is the menu line that leads to them. A row with a shape is treated as
// text throughout and needs no values. values386 is filled in just where the 80386 board has
// another list. Names are matched exactly and must be unique, as findSetting stops at the first
// match.
const NamedSetting kSettings[] = {
    {.name = "date",
     .editor = WaitPoint::DateEditor,
     .item = WaitPoint::DateEditor,
     .form = ValueForm::Date,
     .about = "the clock's date; --set takes every form the date editor takes: month, day and "
              "year of one or two digits (or a year 1900-2099 of four), - or / between them, as "
              "12-25-1999 or 1/5/99, and YYYY-MM-DD, as 1999-12-25",
     .shown = noNumber,
     .shape = "MM-DD-YYYY"},
    {.name = "time",
     .editor = WaitPoint::TimeEditor,
     .item = WaitPoint::TimeEditor,
     .form = ValueForm::Time,
     .about = "the clock's time; --set takes every form the time editor takes: hours, minutes "
              "and seconds of one or two digits, : between them, as 23:05:00 or 9:5:0, and "
              "HH:MM for the minute's start, as 23:05",
     .shown = noNumber,
     .shape = "HH:MM:SS"},
    {.name = "base_memory_kb",
     .editor = WaitPoint::BaseMemoryEditor,
     .item = WaitPoint::BaseMemoryEditor,
     .form = ValueForm::BaseMemory,
     .about = "base memory in KB",
     .values = kBaseMemoryValues,
     .shown = shownBaseMemory},
    {.name = "extended_memory_kb",
     .editor = WaitPoint::ExtendedMemoryEditor,
     .item = WaitPoint::ExtendedMemoryEditor,
     .form = ValueForm::Kilobytes,
     .about = "extension memory in KB: a multiple of 512 up to 15360 from the list, any other "
              "size through the decimal entry",
     .values = kExtendedMemoryValues,
     .shown = shownExtendedMemory},
    {.name = "display",
     .editor = WaitPoint::DisplayEditor,
     .item = WaitPoint::DisplayEditor,
     .form = ValueForm::ListEntry,
     .about = "the primary display",
     .values = kDisplayValues,
     .shown = shownDisplay},
    {.name = "diskette_a",
     .editor = WaitPoint::DisketteAEditor,
     .item = WaitPoint::DisketteAEditor,
     .form = ValueForm::ListEntry,
     .about = "diskette drive A",
     .values = kDisketteValues,
     .shown = shownDisketteA},
    {.name = "diskette_b",
     .editor = WaitPoint::DisketteBEditor,
     .item = WaitPoint::DisketteBEditor,
     .form = ValueForm::ListEntry,
     .about = "diskette drive B",
     .values = kDisketteValues,
     .shown = shownDisketteB},
    {.name = "fixed_disk_c",
     .editor = WaitPoint::FixedDiskCEditor,
     .item = WaitPoint::FixedDiskCEditor,
     .form = ValueForm::TypeNumber,
     .about = "the type of fixed disk C, a number of the editor's tables",
     .values = kFixedDiskValues,
     .shown = shownFixedDiskC},
    {.name = "fixed_disk_d",
     .editor = WaitPoint::FixedDiskDEditor,
     .item = WaitPoint::FixedDiskDEditor,
     .form = ValueForm::TypeNumber,
     .about = "the type of fixed disk D, a number of the editor's tables",
     .values = kFixedDiskValues,
     .shown = shownFixedDiskD},
    {.name = "bank01",
     .editor = WaitPoint::Bank01Editor,
     .item = WaitPoint::Bank01Editor,
     .form = ValueForm::ListEntry,
     .about = "the DRAM of bank pair 0/1",
     .values = kBank01Values286,
     .values386 = kBankValues386,
     .shown = shownBank01},
    {.name = "bank23",
     .editor = WaitPoint::Bank23Editor,
     .item = WaitPoint::Bank23Editor,
     .form = ValueForm::ListEntry,
     .about = "the DRAM of bank pair 2/3",
     .values = kBank23Values286,
     .values386 = kBankValues386,
     .shown = shownBank23},
    {.name = "bios_shadow",
     .editor = WaitPoint::BiosShadowEditor,
     .item = WaitPoint::BiosShadowEditor,
     .form = ValueForm::ListEntry,
     .about = "BIOS shadow RAM",
     .values = kShadowValues,
     .shown = shownBiosShadow},
    {.name = "video_shadow",
     .editor = WaitPoint::VideoShadowEditor,
     .item = WaitPoint::VideoShadowEditor,
     .form = ValueForm::ListEntry,
     .about = "video shadow RAM",
     .values = kShadowValues,
     .shown = shownVideoShadow},
    {.name = "ems",
     .editor = WaitPoint::EmsEditor,
     .item = WaitPoint::EmsEditor,
     .form = ValueForm::ListEntry,
     .about = "EMS",
     .values = kEmsValues,
     .shown = shownEms},
    {.name = "ems_io_base",
     .editor = WaitPoint::EmsIoBaseEditor,
     .item = WaitPoint::EmsEditor,
     .form = ValueForm::ListEntry,
     .about = "the EMS I/O base address, in the EMS sub-menu (open while EMS is enabled)",
     .values = kEmsIoBaseValues,
     .shown = shownEmsIoBase},
    {.name = "ems_memory_base",
     .editor = WaitPoint::EmsMemoryBaseEditor,
     .item = WaitPoint::EmsEditor,
     .form = ValueForm::ListEntry,
     .about = "the EMS page frame, in the EMS sub-menu",
     .values = kEmsMemoryBaseValues,
     .shown = shownEmsMemoryBase},
    {.name = "ems_memory_size",
     .editor = WaitPoint::EmsSizeEditor,
     .item = WaitPoint::EmsEditor,
     .form = ValueForm::ListEntry,
     .about = "the EMS memory size, in the EMS sub-menu",
     .values = kEmsSizeValues,
     .shown = shownEmsSize},
    {.name = "wait_state",
     .editor = WaitPoint::WaitStateEditor,
     .item = WaitPoint::WaitStateEditor,
     .form = ValueForm::ListEntry,
     .about = "the DRAM timing",
     .values = kWaitStateValues,
     .shown = shownWaitState},
};

// Indexed by the number of the MenuKind, so the order here and in the descriptions must follow
// that enum. The size comes from kMenuKinds: a kind added there without a text here still compiles
// and leaves a null pointer.
constexpr const char* kMenuNames[kMenuKinds] = {"basic", "extended-286", "extended-386"};
constexpr const char* kMenuDescriptions[kMenuKinds] = {
    "the menu without the chipset items",
    "the menu of an 80286 board with the chipset",
    "the menu of an 80386 board with the chipset",
};

// A single value is written once, as 512, and a range with both ends, as 1-14.
std::string rangeText(const SettingValue& value) {
    if (value.low == value.high) return std::to_string(value.low);
    return std::to_string(value.low) + "-" + std::to_string(value.high);
}

// Values next to each other in one range: 0, 1-14, 16-46 is 0-14 and 16-46.
std::vector<SettingValue> joinedRanges(std::span<const SettingValue> values) {
    std::vector<SettingValue> ranges;
    for (const SettingValue& value : values) {
        // Joins when the next value starts right after the last range: 0 and 1-14 become 0-14, but
        // 14 + 1 is not 16, so 16-46 starts a new range. The list must be in ascending order for
        // this to work. A joined range keeps the meaning and key of its first value, so just its
        // low and high are of use afterwards.
        if (!ranges.empty() && ranges.back().high + 1 == value.low) {
            ranges.back().high = value.high;
        } else {
            ranges.push_back(value);
        }
    }
    return ranges;
}

// The menus a setting is on, in words.
std::string menusOf(const NamedSetting& setting) {
    // An item of the basic menu is taken to be on the other two as well. Otherwise the 80386 menu
    // decides, and a setting missing from both is described as one of the 80286 board.
    const bool basic = letterOf(setting, MenuKind::BasicMenu) != 0;
    const bool on386 = letterOf(setting, MenuKind::Extended386Menu) != 0;
    if (basic) return "every board";
    return on386 ? "with the chipset" : "80286 board with the chipset";
}

// How the documentation sets the program's words: as they are (roff), or
// in code spans, which keep Markdown from reading <C0000H,...> as a tag.
enum class Words { Plain, CodeSpans };

// Keeps table order and does not join neighbours, because each entry has a meaning of its own to
// show.
std::string valueList(std::span<const SettingValue> values, Words words) {
    const std::string quote = words == Words::CodeSpans ? "`" : "";
    std::string text;
    for (const SettingValue& value : values) {
        if (!text.empty()) text += ", ";
        text += rangeText(value) + " = " + quote + meaningOf(value) + quote;
    }
    return text;
}

// The values of a setting on the boards it is on, and what the item shows.
std::string valuesText(const NamedSetting& setting, Words words) {
    // The shape is tested first because date and time have no values and would otherwise give an
    // empty text.
    if (setting.shape != nullptr) return std::string("shown as ") + setting.shape;
    if (setting.values386.empty()) return valueList(setting.values, words);
    return "on an 80286 board " + valueList(setting.values, words) + "; on an 80386 board " +
           valueList(setting.values386, words);
}

// Text for a roff line: a backslash and a minus written as roff wants them.
std::string roffText(const std::string& text) {
    // Works character by character into a new string, so the backslashes it adds are not escaped
    // again. A plain minus could be set as a hyphen, which would no longer match when copied from
    // the page.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::span<const NamedSetting> namedSettings() {
    return kSettings;
}

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and the caller must not free it; an unknown name gives null.
const NamedSetting* findSetting(std::string_view name) {
    for (const NamedSetting& setting : kSettings) {
        if (name == setting.name) return &setting;
    }
    return nullptr;
}

char letterOf(const NamedSetting& setting, MenuKind menu) {
    const MenuVariant& variant = menuOfKind(menu);
    for (uint8_t i = 0; i < variant.itemCount; ++i) {
        // Compares with the item and not the editor: ems_io_base gets the letter of EMS, since its
        // own editor is reached from there. The position gives the letter, so index 2 is C.
        if (menuItem(variant, i).editor == setting.item) return static_cast<char>('A' + i);
    }
    return 0;
}

// The menu sets the outer order and the table the inner one. One item can bring several settings,
// as EMS does, and a setting whose item is not on the menu is left out.
std::vector<const NamedSetting*> settingsOfMenu(MenuKind menu) {
    std::vector<const NamedSetting*> settings;
    const MenuVariant& variant = menuOfKind(menu);
    for (uint8_t i = 0; i < variant.itemCount; ++i) {
        const WaitPoint item = menuItem(variant, i).editor;
        for (const NamedSetting& setting : kSettings) {
            if (setting.item == item) settings.push_back(&setting);
        }
    }
    return settings;
}

// An empty values386 means the boards do not differ, so the common list is returned for it. It
// does not test whether the setting is on the menu; that is what letterOf tells.
std::span<const SettingValue> valuesOn(const NamedSetting& setting, MenuKind menu) {
    if (menu == MenuKind::Extended386Menu && !setting.values386.empty()) return setting.values386;
    return setting.values;
}

std::string takesText(const NamedSetting& setting, MenuKind menu) {
    if (setting.shape != nullptr) return setting.shape;
    const std::vector<SettingValue> ranges = joinedRanges(valuesOn(setting, menu));
    // Decides the last joining word after neighbours are joined: 256, 512 and 640 stay single
    // values and take "or", while 0-14 and 16-46 take "and". The digits 0 to 3 become the one
    // range 0-3 and need no joining word.
    const bool singles = std::all_of(ranges.begin(), ranges.end(),
                                     [](const SettingValue& v) { return v.low == v.high; });
    std::string text;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // The last part gets the word, the ones before it a comma: for three sizes, index 1 gives
        // ", " and index 2 gives " or ".
        if (i > 0) text += i + 1 < ranges.size() ? ", " : singles ? " or " : " and ";
        text += rangeText(ranges[i]);
    }
    return text;
}

std::string valuesWithMeanings(const NamedSetting& setting, MenuKind menu) {
    return valueList(valuesOn(setting, menu), Words::Plain);
}

// Nine digits reach at most 999999999, which fits a long of 32 bits, so the sum below cannot
// overflow. Signs, blanks and an empty text give no number; leading zeros are taken, so 007 is 7.
std::optional<long> numberOf(const std::string& value) {
    if (value.empty() || value.size() > 9) return std::nullopt;
    long number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Judges the characters alone and not whether the value exists: 99 passes for a list entry, and
// whether the list has it must be found out elsewhere. The text of a failure starts with "takes",
// ready to follow the setting's name in a message.
Expected<void> checkForm(const NamedSetting& setting, const std::string& value) {
    // The empty test is needed because find_first_not_of finds nothing in an empty text, which
    // would otherwise pass.
    auto only = [&value](std::string_view characters) {
        return !value.empty() && value.find_first_not_of(characters) == std::string::npos;
    };
    auto needs = [](bool hasForm, const char* takes) -> Expected<void> {
        if (hasForm) return {};
        return Unexpected(takes);
    };
    switch (setting.form) {
        case ValueForm::Date:
            return needs(only("0123456789-/"),
                         "takes a date as MM-DD-YYYY or YYYY-MM-DD, or another form the date "
                         "editor takes (digits with - or /)");
        case ValueForm::Time:
            return needs(only("0123456789:"),
                         "takes a time as HH:MM:SS or HH:MM, or another form the time editor "
                         "takes (digits with :)");
        case ValueForm::BaseMemory:
        case ValueForm::Kilobytes:
            return needs(numberOf(value).has_value(), "takes a size in KB, a decimal number");
        case ValueForm::TypeNumber:
            return needs(numberOf(value).has_value(), "takes a fixed disk type number");
        case ValueForm::ListEntry:
            // The optional is tested for holding a number and not for its value, so "0" passes.
            return needs(value.empty() || numberOf(value),
                         "takes the digit of an entry of its list");
    }
    return {};
}

// Reads up to '$' or the end of the string, whichever comes first. Line breaks are dropped without
// a blank in their place, so text on both sides of one runs together unless it is padded.
std::string shownWords(const char* text) {
    std::string words;
    for (const char* c = text; *c != '\0' && *c != '$'; ++c) {
        if (*c != '\r' && *c != '\n') words += *c;
    }
    // A whole line (wait state) starts with its item's letter.
    if (words.size() > 2 && words[0] == '<' && words[2] == '>') words.erase(0, 3);
    const std::size_t first = words.find_first_not_of(' ');
    // A text of blanks alone ends here, which also ensures that words is not empty when its last
    // character is read below.
    if (first == std::string::npos) return {};
    words = words.substr(first, words.find_last_not_of(' ') + 1 - first);
    if (words.back() == '.') words.pop_back();
    return words;
}

// Handles both ways a line can show its number. A numbered entry gets " #" added at the end, while
// other texts may have the mark inside. The first mark is then replaced: "(#) KB" for 1 to 65535
// becomes "(1-65535) KB", and for the single value 512 "(512) KB". A text without a mark stays as
// it is.
std::string meaningOf(const SettingValue& value) {
    std::string text = shownWords(value.meaning);
    if (value.numbered) text += " #";
    const std::size_t mark = text.find('#');
    if (mark != std::string::npos) text.replace(mark, 1, rangeText(value));
    return text;
}

const char* menuName(MenuKind menu) {
    return kMenuNames[static_cast<uint8_t>(menu)];
}

const char* menuDescription(MenuKind menu) {
    return kMenuDescriptions[static_cast<uint8_t>(menu)];
}

namespace {

// The processor class is looked for just when the chipset answers as extended, since the basic
// menu is the same whatever the processor.
void probeBoard() {
    if (probeChipset() == ChipsetMode::Extended) detectCpuClass();
}

}  // namespace

// The time is declared before the machine that is built on it, so it is destroyed after it. The
// menu is read once the probes have run, because it follows from what they found.
MenuKind menuOfBoard(const at::BoardConfig& board) {
    at::VirtualTime time;
    at::Machine machine(board, time);
    runProgram(machine, probeBoard);
    return currentMenu().kind;
}

std::string settingsList(MenuKind menu, const ValueListing& listing) {
    std::string text;
    for (const NamedSetting* setting : settingsOfMenu(menu)) {
        // Date and time have no list to walk, so they get one line with their shape as the value
        // and their description as the meaning.
        if (setting->shape != nullptr) {
            text +=
                std::string(setting->name) + "\t" + setting->shape + "\t" + setting->about + "\n";
            continue;
        }
        for (const SettingValue& entry : valuesOn(*setting, menu)) {
            // The listing may split a table range into several lines or, by returning none, leave
            // it out. Both of its functions are called without a null test and must be set. The
            // detail follows the meaning directly, so it has to bring its own separator.
            for (const SettingValue& value : listing.values(*setting, menu, entry))
                text += std::string(setting->name) + "\t" + rangeText(value) + "\t" +
                        meaningOf(value) + listing.detail(*setting, menu, value) + "\n";
        }
    }
    return text;
}

std::string manSettingsEntries() {
    std::string text;
    for (const NamedSetting& setting : kSettings) {
        // .BR sets its arguments in bold and roman by turns. The quotes keep the blank and the
        // words in parentheses together as one roman argument; without them the words would
        // alternate and lose their blanks.
        text += ".TP\n.BR " + roffText(setting.name) + " \" (" + menusOf(setting) + ")\"\n";
        text += roffText(std::string(setting.about) + ": " + valuesText(setting, Words::Plain) + ".") +
                "\n";
    }
    return text;
}

std::string readmeSettingsTable() {
    std::string text = "| name | on | what it is | values |\n| --- | --- | --- | --- |\n";
    for (const NamedSetting& setting : kSettings) {
        // The description goes into its cell unescaped, so it must not contain a | or the row
        // would gain a column. The meanings are put in code spans for Markdown.
        text += "| `" + std::string(setting.name) + "` | " + menusOf(setting) + " | " +
                setting.about + " | " + valuesText(setting, Words::CodeSpans) + " |\n";
    }
    return text;
}

}  // namespace portable
