#include "host/named_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "chipset/chipset_page.h"
#include "chipset/ems.h"
#include "control/board_probes.h"
#include "control/cmos_check.h"
#include "control/main_menu.h"
#include "control/startup.h"
#include "host/cmos_image.h"
#include "host/cmos_keeper.h"
#include "host/save_notice.h"
#include "host/session.h"
#include "host/signals.h"
#include "machine/machine.h"
#include "platform/cmos.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "portable/cp437.h"
#include "portable/key_script.h"
#include "portable/printable.h"

namespace host {

namespace {

// The three menus the program shows, by the letter of its ALL OF THE ABOVE item.
enum Variant : unsigned { kBasic = 0, kExtended286 = 1, kExtended386 = 2 };
constexpr unsigned kVariants = 3;
constexpr char kAllOfTheAboveLetter[kVariants] = {'J', 'P', 'N'};
constexpr const char* kVariantNames[kVariants] = {"basic", "extended-286", "extended-386"};
constexpr const char* kVariantDescriptions[kVariants] = {
    "the menu without the chipset items",
    "the menu of an 80286 board with the chipset",
    "the menu of an 80386 board with the chipset",
};
// Rows of the item prompt and the confirmation prompt.
constexpr int kItemPromptRow[kVariants] = {16, 21, 21};
constexpr int kConfirmationRow[kVariants] = {18, 23, 23};
constexpr int kFirstItemRow = 3;

// Texts of the program's screens by which the driver knows where it is.
const char kItemPrompt[] = "SELECT AN ITEM OR PRESS 'ENTER' KEY TO RESET PC :";
const char kConfirmationPrompt[] =
    "PRESS 'ENTER' TO RESET THE SYSTEM OR 'ESC' TO CONFIRM ABOVE LIST :";
const char kStrikeAnyKey[] = "Strike any key to continue ...";
const char kEmsSubMenuPrompt[] = " SELECT AN ITEM :";
const char kRuleRefusalStart[] = " Your selection";
const char kRuleRefusalClosing[] = " PLEASE PRESS ";
const char* const kEntryRefusals[] = {"INVALID DATE", "INVALID TIME"};
const char kAllOfTheAbove[] = ">  ALL OF THE ABOVE";

enum class ValueKind {
    Date,
    Time,
    BaseMemory,
    ExtendedMemory,
    ListDigit,
    FixedDiskType,
    Ems,
    EmsSub
};

struct NamedItem {
    const char* name;
    char letter[kVariants];  // 0: not on that menu
    ValueKind kind;
    const char* takes[kVariants];  // what the editor takes, for refusal lines
    char emsSubItem;               // the EMS sub-menu's digit of a sub-setting
};

// In menu order of the 80286 board; the 80386 board has its shadow RAM items
// before its DRAM banks, which menuOrder() follows.
const NamedItem kItems[] = {
    {"date", {'A', 'A', 'A'}, ValueKind::Date, {"MM-DD-YYYY", "MM-DD-YYYY", "MM-DD-YYYY"}, 0},
    {"time", {'B', 'B', 'B'}, ValueKind::Time, {"HH:MM:SS", "HH:MM:SS", "HH:MM:SS"}, 0},
    {"base_memory_kb",
     {'C', 'C', 'C'},
     ValueKind::BaseMemory,
     {"256, 512 or 640", "256, 512 or 640", "256, 512 or 640"},
     0},
    {"extended_memory_kb",
     {'D', 'D', 'D'},
     ValueKind::ExtendedMemory,
     {"0-65535", "0-65535", "0-65535"},
     0},
    {"display", {'E', 'E', 'E'}, ValueKind::ListDigit, {"0-3", "0-3", "0-3"}, 0},
    {"diskette_a", {'F', 'F', 'F'}, ValueKind::ListDigit, {"0-4", "0-4", "0-4"}, 0},
    {"diskette_b", {'G', 'G', 'G'}, ValueKind::ListDigit, {"0-4", "0-4", "0-4"}, 0},
    {"fixed_disk_c",
     {'H', 'H', 'H'},
     ValueKind::FixedDiskType,
     {"0-14 and 16-46", "0-14 and 16-46", "0-14 and 16-46"},
     0},
    {"fixed_disk_d",
     {'I', 'I', 'I'},
     ValueKind::FixedDiskType,
     {"0-14 and 16-46", "0-14 and 16-46", "0-14 and 16-46"},
     0},
    {"bank01", {0, 'J', 'L'}, ValueKind::ListDigit, {"", "0-4", "0-2"}, 0},
    {"bank23", {0, 'K', 'M'}, ValueKind::ListDigit, {"", "0-4", "0-2"}, 0},
    {"bios_shadow", {0, 'L', 'J'}, ValueKind::ListDigit, {"", "0-1", "0-1"}, 0},
    {"video_shadow", {0, 'M', 'K'}, ValueKind::ListDigit, {"", "0-1", "0-1"}, 0},
    {"ems", {0, 'N', 0}, ValueKind::Ems, {"", "0-1", ""}, 0},
    {"ems_io_base", {0, 'N', 0}, ValueKind::EmsSub, {"", "0-6", ""}, '0'},
    {"ems_memory_base", {0, 'N', 0}, ValueKind::EmsSub, {"", "0-8", ""}, '1'},
    {"ems_memory_size", {0, 'N', 0}, ValueKind::EmsSub, {"", "0-7", ""}, '2'},
    {"wait_state", {0, 'O', 0}, ValueKind::ListDigit, {"", "0-1", ""}, 0},
};

const NamedItem* findItem(const std::string& name) {
    for (const NamedItem& item : kItems) {
        if (name == item.name) return &item;
    }
    return nullptr;
}

// The items of a menu in the order of their letters (sub-settings after EMS).
std::vector<const NamedItem*> menuOrder(Variant variant) {
    std::vector<const NamedItem*> items;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (const NamedItem& item : kItems) {
            if (item.letter[variant] == letter) items.push_back(&item);
        }
    }
    return items;
}

std::string joinedNames(Variant variant) {
    std::string names;
    for (const NamedItem* item : menuOrder(variant)) {
        if (!names.empty()) names += ", ";
        names += item->name;
    }
    return names;
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return trimmedRight(text.substr(first));
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A decimal number of at most nine digits.
std::optional<unsigned long> parseDecimal(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

// Digits and separators in the places of a form such as "99-99-9999".
bool matchesForm(const std::string& text, std::string_view form) {
    if (text.size() != form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (form[i] == '9' ? !digit : text[i] != form[i]) return false;
    }
    return true;
}

// Why a value cannot even be typed into its item; empty when it has the
// item's form.
std::string formProblem(const NamedItem& item, const std::string& value) {
    switch (item.kind) {
        case ValueKind::Date:
            return matchesForm(value, "99-99-9999") ? "" : "takes a date as MM-DD-YYYY";
        case ValueKind::Time:
            return matchesForm(value, "99:99:99") ? "" : "takes a time as HH:MM:SS";
        case ValueKind::BaseMemory:
        case ValueKind::ExtendedMemory:
            return parseDecimal(value) ? "" : "takes a size in KB, a decimal number";
        case ValueKind::FixedDiskType:
            return parseDecimal(value) ? "" : "takes a fixed disk type number";
        case ValueKind::ListDigit:
        case ValueKind::Ems:
        case ValueKind::EmsSub:
            return parseDecimal(value) ? "" : "takes the digit of an entry of its list";
    }
    return {};
}

std::string setText(const SettingAssignment& setting) {
    return "--set " + printable(setting.name) + "=" + printable(setting.value);
}

// The board and image as the session sets them up, and the RTC's RAM at
// power-on: the file with its clock run on, before POST.
struct SettingsBoard : PreparedBoard {
    std::vector<uint8_t> beforePost;
};

// One run of the virtual AT on a copy of the image, with virtual time: the
// clock moves only by the program's own pauses, as in a --keys run.
struct Run {
    at::VirtualTime time;
    std::unique_ptr<at::Machine> machine;
};

std::unique_ptr<Run> powerOn(SettingsBoard& prepared) {
    const at::BoardConfig& board = prepared.board;
    auto run = std::make_unique<Run>();
    run->machine = std::make_unique<at::Machine>(board, run->time);
    const CmosImage& image = *prepared.image;
    powerOnFromImage(*run->machine, image.existed() ? &image.content() : nullptr,
                     image.secondsOff(), std::nullopt, &prepared.beforePost);
    return run;
}

std::string rowText(const at::VideoBios& video, int row) {
    return video.isText() ? trimmedRight(video.rowBytes(row)) : std::string();
}

std::vector<std::string> screenText(const at::VideoBios& video) {
    std::vector<std::string> rows;
    for (int r = 0; r < at::kTextRows; ++r) rows.push_back(rowText(video, r));
    return rows;
}

// The menu the screen shows, if it shows one at its item prompt.
std::optional<Variant> menuShown(const at::VideoBios& video) {
    for (int r = kFirstItemRow; r < at::kTextRows; ++r) {
        const std::string row = rowText(video, r);
        if (row.size() != 2 + sizeof kAllOfTheAbove - 1 || row[0] != '<' ||
            row.compare(2, std::string::npos, kAllOfTheAbove) != 0)
            continue;
        for (unsigned v = 0; v < kVariants; ++v) {
            if (row[1] == kAllOfTheAboveLetter[v] &&
                rowText(video, kItemPromptRow[v]) == kItemPrompt &&
                rowText(video, kConfirmationRow[v]).empty())
                return static_cast<Variant>(v);
        }
    }
    return std::nullopt;
}

// Drives the program as a user at the keyboard would: whenever the program
// waits for a key, the driver looks at the screen and types the next key.
// What it does is a queue of keys and checks that plan() fills.
class ScreenDriver : public at::HostHooks {
public:
    ScreenDriver(at::Machine& machine, at::VirtualTime& time, const SignalWatch& signals)
        : machine_(machine), time_(time), signals_(signals) {}

    bool waitForKey(bool) override {
        if (signals_.pending() != 0) {
            stopSignal_ = signals_.pending();
            machine_.stop(at::RunEnd::Stopped);
            return false;
        }
        for (;;) {
            if (steps_.empty() && (failed() || !plan() || steps_.empty())) return endRun();
            Step step = std::move(steps_.front());
            steps_.pop_front();
            if (!step.check) {
                machine_.keyboard.push(step.key);
                return true;
            }
            if (!step.check()) return endRun();
        }
    }
    void busyWait(int64_t micros) override {
        time_.advance(micros);
        pauseScreen_ = screenText(machine_.video);
    }
    void bell() override {}

    bool failed() const { return status_ != 0; }
    int status() const { return status_; }
    const std::string& error() const { return error_; }
    int stopSignal() const { return stopSignal_; }
    std::optional<Variant> variant() const { return variant_; }

protected:
    // Queues what comes next at this key wait; false ends the run.
    virtual bool plan() = 0;

    bool fail(int status, std::string error) {
        status_ = status;
        error_ = std::move(error);
        return false;
    }
    void key(uint8_t character) { steps_.push_back({keyWordForChar(character), nullptr}); }
    void keys(const std::string& text) {
        for (char c : text) key(static_cast<uint8_t>(c));
    }
    void check(std::function<bool()> test) { steps_.push_back({0, std::move(test)}); }

    // Remembers where the entry now waiting echoes what is typed.
    void markEntry() {
        check([this] {
            entry_ = setup.promptCursor;
            pauseScreen_.clear();
            return true;
        });
    }
    // The screen shows text where the entry echoes, in either case (the
    // extended memory list echoes its letters in lower case).
    bool typedShown(const std::string& text) const {
        const std::string row = machine_.video.rowBytes(entry_.row);
        if (entry_.column + text.size() > row.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(row[entry_.column + i])) !=
                std::tolower(static_cast<unsigned char>(text[i])))
                return false;
        }
        return true;
    }

    // The refusal the program shows or has just shown, if any, one line each.
    std::vector<std::string> refusalShown() const {
        std::vector<std::string> lines;
        const std::vector<std::string> rows = screenText(machine_.video);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!startsWith(rows[r], kRuleRefusalStart)) continue;
            for (; r < rows.size() && !startsWith(rows[r], kRuleRefusalClosing); ++r) {
                if (!rows[r].empty()) lines.push_back(cp437ToUtf8(rows[r]));
            }
            return lines;
        }
        for (const std::string& row : pauseScreen_) {
            for (const char* refusal : kEntryRefusals) {
                if (row.find(refusal) != std::string::npos) return {trimmed(row)};
            }
        }
        return lines;
    }

    // At the menu's first key wait: passes the diagnostic report's key wait,
    // then learns the menu. False while the program has not got there.
    bool reachMenu() {
        if (variant_) return true;
        for (const std::string& row : screenText(machine_.video)) {
            if (row == kStrikeAnyKey && !diagnosticPassed_) {
                diagnosticPassed_ = true;
                key(' ');
                return false;
            }
        }
        variant_ = menuShown(machine_.video);
        if (!variant_) return fail(kExitError, "the program did not reach its menu");
        return true;
    }

    at::Machine& machine_;

private:
    struct Step {
        uint16_t key;
        std::function<bool()> check;  // a check instead of a key
    };
    bool endRun() {
        machine_.stop(at::RunEnd::KeysRanOut);
        return false;
    }

    at::VirtualTime& time_;
    const SignalWatch& signals_;
    std::deque<Step> steps_;
    ScreenPosition entry_{0, 0};
    std::vector<std::string> pauseScreen_;  // the screen during the latest pause
    std::optional<Variant> variant_;
    bool diagnosticPassed_ = false;
    int status_ = 0;
    std::string error_;
    int stopSignal_ = 0;
};

// --show, first run: the program's own start on a copy, up to its menu.
class ShowDriver : public ScreenDriver {
public:
    using ScreenDriver::ScreenDriver;

    bool wroteBeforeMenu() const { return wroteBeforeMenu_; }

protected:
    bool plan() override {
        if (variant()) return false;
        if (!reachMenu()) return !failed();
        wroteBeforeMenu_ = machine_.rtc.dirty;
        key('Z');
        return true;
    }

private:
    bool wroteBeforeMenu_ = false;
};

// --set: each setting typed into its item's editor, then Enter and Enter.
class SetDriver : public ScreenDriver {
public:
    SetDriver(at::Machine& machine, at::VirtualTime& time, const SignalWatch& signals,
              const std::vector<SettingAssignment>& settings)
        : ScreenDriver(machine, time, signals), settings_(settings) {}

    bool committing() const { return committing_; }

protected:
    bool plan() override {
        if (committing_) return fail(kExitError, "the program did not commit the settings");
        if (!variant()) {
            if (!reachMenu()) return !failed();
            if (!namesOnMenu()) return false;
        }
        if (next_ < settings_.size()) return planSetting(settings_[next_++]);
        const Variant v = *variant();
        key('\r');
        check([this, v] {
            return rowText(machine_.video, kConfirmationRow[v]) == kConfirmationPrompt ||
                   fail(kExitError, "the program did not ask to confirm the settings");
        });
        key('\r');
        committing_ = true;
        return true;
    }

private:
    bool namesOnMenu() {
        const Variant v = *variant();
        for (const SettingAssignment& setting : settings_) {
            const NamedItem* item = findItem(setting.name);
            if (item != nullptr && item->letter[v] != 0) continue;
            std::string why =
                item == nullptr
                    ? "unknown setting '" + printable(setting.name) + "'"
                    : "'" + setting.name + "' is not an item of " + kVariantDescriptions[v];
            return fail(kExitError, "--set: " + why + "; the settings here: " + joinedNames(v));
        }
        return true;
    }

    bool refuse(const SettingAssignment& setting, const NamedItem& item, const std::string& why) {
        return fail(kExitRefused, setText(setting) + ": refused: " + why + " (" + item.name +
                                      " takes " + item.takes[*variant()] + ")");
    }

    // After the last key of an editor: the menu again, or what refused it.
    void backAtMenu(const SettingAssignment& setting, const NamedItem& item,
                    const std::string& silentRefusal) {
        check([this, &setting, &item, silentRefusal] {
            if (menuShown(machine_.video) == variant()) return true;
            return refused(setting, item, silentRefusal);
        });
    }
    bool refused(const SettingAssignment& setting, const NamedItem& item,
                 const std::string& silentRefusal) {
        const std::vector<std::string> shown = refusalShown();
        if (shown.empty()) return refuse(setting, item, silentRefusal);
        std::string text = setText(setting) + ": refused:";
        if (shown.size() == 1) return fail(kExitRefused, text + " " + shown.front());
        for (const std::string& line : shown) text += "\n" + line;
        return fail(kExitRefused, text);
    }
    void typedThenEnter(const SettingAssignment& setting, const NamedItem& item,
                        const std::string& text) {
        markEntry();
        keys(text);
        check([this, &setting, &item, text] {
            return typedShown(text) || refuse(setting, item, "the editor does not take it");
        });
        key('\r');
    }
    void atEmsSubMenu(const SettingAssignment& setting, const NamedItem& item,
                      const std::string& silentRefusal) {
        check([this, &setting, &item, silentRefusal] {
            for (const std::string& row : screenText(machine_.video)) {
                if (row == kEmsSubMenuPrompt) return true;
            }
            return refused(setting, item, silentRefusal);
        });
    }

    bool planSetting(const SettingAssignment& setting) {
        const NamedItem& item = *findItem(setting.name);
        const uint8_t letter = static_cast<uint8_t>(item.letter[*variant()]);
        const std::string& value = setting.value;
        const unsigned long number = parseDecimal(value).value_or(0);
        switch (item.kind) {
            case ValueKind::Date:
            case ValueKind::Time:
                key(letter);
                typedThenEnter(setting, item, value);
                backAtMenu(setting, item, "the editor does not take it");
                return true;
            case ValueKind::BaseMemory: {
                const char* digit = number == 256   ? "1"
                                    : number == 512 ? "2"
                                    : number == 640 ? "3"
                                                    : nullptr;
                if (digit == nullptr) return refuse(setting, item, "no entry of the list gives it");
                key(letter);
                typedThenEnter(setting, item, digit);
                backAtMenu(setting, item, "the editor does not take it");
                return true;
            }
            case ValueKind::ExtendedMemory: {
                constexpr unsigned long kListStep = 512, kListPositions = 31;
                key(letter);
                if (number % kListStep == 0 && number / kListStep < kListPositions) {
                    const unsigned long p = number / kListStep;
                    typedThenEnter(
                        setting, item,
                        std::string(1, static_cast<char>(p < 10 ? '0' + p : 'A' + p - 10)));
                } else {
                    key(0x1B);  // Esc: the decimal entry
                    typedThenEnter(setting, item, std::to_string(number));
                }
                backAtMenu(setting, item, "the decimal entry does not take it");
                return true;
            }
            case ValueKind::ListDigit:
            case ValueKind::FixedDiskType:
                key(letter);
                typedThenEnter(setting, item, std::to_string(number));
                backAtMenu(setting, item, "the editor does not take it");
                return true;
            case ValueKind::Ems:
                key(letter);
                typedThenEnter(setting, item, std::to_string(number));
                if (number == 1) {
                    // Enabling opens the sub-menu, unless the memory rules refuse.
                    atEmsSubMenu(setting, item, "the EMS sub-menu did not open");
                    key('\r');
                }
                backAtMenu(setting, item, "the editor does not take it");
                return true;
            case ValueKind::EmsSub:
                key(letter);
                key('\r');  // Enter at the status prompt opens the sub-menu while EMS is on
                atEmsSubMenu(setting, item,
                             "the EMS sub-menu opens only while EMS is enabled; set ems=1 first");
                key(static_cast<uint8_t>(item.emsSubItem));
                key('\r');
                typedThenEnter(setting, item, std::to_string(number));
                atEmsSubMenu(setting, item, "the editor does not take it");
                key('\r');
                backAtMenu(setting, item, "the EMS sub-menu did not close");
                return true;
        }
        return false;
    }

    const std::vector<SettingAssignment>& settings_;
    std::size_t next_ = 0;
    bool committing_ = false;
};

// What a --show reads off the program for the image as found.
struct FoundView {
    bool chipsetPageValid = false;
    std::vector<std::string> emsSubScreens[3];  // rows of each EMS sub-editor's screen
};
FoundView found;

// The program's own start-up detection, the load of the working copy from the
// image as it stands (without the defaults the check at start would write),
// and its menu and EMS screens drawn from it.
void showFoundImage() {
    found = FoundView{};
    if (probeChipset() == Extended) detectCpuClass();
    at::Machine& machine = *at::Machine::current();
    if (setup.chipsetMode == Extended) found.chipsetPageValid = isChipsetPageValid();
    loadSetupSettings();
    if (setup.chipsetMode == Extended && setup.cpuClass == Cpu286) {
        void (*const screens[])() = {printEmsIoBase, printEmsMemoryBase, printEmsSize};
        for (unsigned i = 0; i < 3; ++i) {
            clearScreen();
            setCursor(2, 0);
            screens[i]();
            found.emsSubScreens[i] = screenText(machine.video);
        }
    }
    clearScreen();
    drawMainMenu();
}

// The entry of an EMS sub-editor's list whose text is the current value on
// its first line ("TITLE = value"); -1 for a value the list does not hold.
int emsListEntry(const std::vector<std::string>& rows) {
    const std::string& first = rows.at(2);
    const std::size_t equals = first.find('=');
    if (equals == std::string::npos) return -1;
    const std::string current = trimmed(first.substr(equals + 1));
    for (std::size_t r = 3; r < rows.size(); ++r) {
        const std::size_t sign = rows[r].find('=');
        if (sign == std::string::npos) continue;
        const std::string entry = trimmed(rows[r].substr(0, sign));
        if (entry.size() == 1 && std::isdigit(static_cast<unsigned char>(entry[0])) &&
            !current.empty() && trimmed(rows[r].substr(sign + 1)) == current)
            return entry[0] - '0';
    }
    return -1;
}

struct ShownItem {
    const NamedItem* item;
    std::optional<std::string> text;  // the value as --set takes it; none if no entry gives it
    bool number;                      // a number in JSON
    std::string line;                 // UTF-8
};

// Bits 7-5 of an 80286 bank register to the list digit whose line it shows.
constexpr int kBank01Entry286[8] = {-1, -1, 0, 2, 0, 3, 1, 4};
constexpr int kBank23Entry286[8] = {0, 0, 0, 2, 1, 3, 2, 4};

std::vector<ShownItem> shownItems(Variant variant, const std::vector<std::string>& menu,
                                  const std::vector<uint8_t>& bytes) {
    const SetupSettings& s = setup.settings;
    auto numberOrNone = [](int value) -> std::optional<std::string> {
        if (value < 0) return std::nullopt;
        return std::to_string(value);
    };
    auto bankEntry = [&](uint8_t image, const int* table286) {
        if (variant == kExtended286) return table286[image >> 5];
        const int type = image >> kBankTypeShift;
        return type <= 2 ? type : -1;
    };
    std::vector<ShownItem> shown;
    for (const NamedItem* item : menuOrder(variant)) {
        ShownItem entry{item, std::nullopt, true, {}};
        const int row = kFirstItemRow + (item->letter[variant] - 'A');
        std::string line = menu.at(static_cast<std::size_t>(row));
        const std::string name = item->name;
        if (name == "date" || name == "time") {
            // The value as the line shows it, behind "<A>  CURRENT DATE IS ".
            constexpr std::size_t kLabelLength = 21;
            entry.text = line.size() > kLabelLength ? line.substr(kLabelLength) : "";
            entry.number = false;
        } else if (name == "base_memory_kb") {
            entry.text =
                std::to_string(bytes[kCmosBaseMemoryLow] | bytes[kCmosBaseMemoryHigh] << 8);
        } else if (name == "extended_memory_kb") {
            entry.text = std::to_string(s.extendedMemoryKb);
        } else if (name == "display") {
            entry.text = std::to_string(s.displayType);
        } else if (name == "diskette_a") {
            entry.text = std::to_string(s.floppyTypeA);
        } else if (name == "diskette_b") {
            entry.text = std::to_string(s.floppyTypeB);
        } else if (name == "fixed_disk_c") {
            entry.text = std::to_string(s.hardDiskTypeC);
        } else if (name == "fixed_disk_d") {
            entry.text = std::to_string(s.hardDiskTypeD);
        } else if (name == "bank01") {
            entry.text = numberOrNone(bankEntry(s.bank01Image, kBank01Entry286));
        } else if (name == "bank23") {
            entry.text = numberOrNone(bankEntry(s.bank23Image, kBank23Entry286));
        } else if (name == "bios_shadow") {
            const uint8_t bits = kPageValid | kShadowBios;
            entry.text = (s.shadowImage & bits) == bits ? "1" : "0";
        } else if (name == "video_shadow") {
            const uint8_t bits = kPageValid | kShadowVideo;
            entry.text = (s.shadowImage & bits) == bits ? "1" : "0";
        } else if (name == "ems") {
            entry.text = (s.memoryControlImage & kEmsEnabled) != 0 ? "1" : "0";
        } else if (name == "wait_state") {
            entry.text = (s.memoryControlImage & kOneWaitState) != 0 ? "1" : "0";
        } else if (item->kind == ValueKind::EmsSub) {
            const auto& rows = found.emsSubScreens[item->emsSubItem - '0'];
            entry.text = numberOrNone(emsListEntry(rows));
            line = rows.at(2);
        }
        entry.line = cp437ToUtf8(line);
        shown.push_back(std::move(entry));
    }
    return shown;
}

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

struct DiagnosticBit {
    uint8_t mask;
    const char* key;
};
constexpr DiagnosticBit kDiagnosticBits[] = {
    {kDiagLostPower, "rtc_lost_power"},
    {kDiagChecksumBad, "checksum_mismatch"},
    {kDiagConfiguration, "incorrect_configuration"},
    {kDiagMemorySize, "memory_size_mismatch"},
    {kDiagFixedDisk, "fixed_disk_failed"},
    {kDiagTimeInvalid, "time_invalid"},
};

bool standardChecksumValid(const std::vector<uint8_t>& bytes) {
    unsigned sum = 0;
    for (unsigned i = kCmosChecksumFirst; i <= kCmosChecksumLast; ++i) sum += bytes[i];
    return (sum & 0xFFFF) ==
           static_cast<unsigned>(bytes[kCmosChecksumHigh] << 8 | bytes[kCmosChecksumLow]);
}

// The program's last words when it refused the machine, on one line.
std::string refusalLine(const at::VideoBios& video) {
    std::string text;
    for (const std::string& row : screenText(video)) {
        if (row.empty()) continue;
        if (!text.empty()) text += ' ';
        text += cp437ToUtf8(row);
    }
    return text;
}

// How a run of the program that did not come to its planned end ends the command.
int unplannedEnd(const at::RunResult& result, const ScreenDriver& driver, at::Machine& machine,
                 std::ostream& err) {
    if (result.end == at::RunEnd::Terminated && result.exitStatus != kExitEnded) {
        err << "atsetup: " << refusalLine(machine.video) << '\n';
        return kExitRefused;
    }
    if (result.end == at::RunEnd::Stopped && driver.stopSignal() != 0)
        return kExitSignalBase + driver.stopSignal();
    if (driver.failed()) {
        err << "atsetup: " << driver.error() << '\n';
        return driver.status();
    }
    err << "atsetup: the program ended before its menu\n";
    return kExitError;
}

int runShow(const Options& options, SettingsBoard& prepared, std::ostream& out, std::ostream& err) {
    // The program's own start on a copy: what it reports and whether it would
    // write defaults before its menu.
    auto first = powerOn(prepared);
    const std::vector<uint8_t> bytes = first->machine->rtc.snapshot();
    std::vector<std::string> diagnosticRows;
    SignalWatch signals;
    ShowDriver driver(*first->machine, first->time, signals);
    first->machine->setHooks(&driver);
    at::RunResult result = runProgram(*first->machine, setupMain);
    first->machine->setHooks(nullptr);
    if (result.end != at::RunEnd::Terminated || result.exitStatus != kExitEnded ||
        !driver.variant())
        return unplannedEnd(result, driver, *first->machine, err);
    const Variant variant = *driver.variant();
    const bool wouldWrite = driver.wroteBeforeMenu();

    // The menu drawn from the image as it stands.
    at::BoardConfig board = prepared.board;
    board.videoMode = 3;
    at::VirtualTime time;
    at::Machine machine(board, time);
    machine.rtc.load(bytes);
    runProgram(machine, showFoundImage);
    const std::vector<std::string> menu = screenText(machine.video);
    const std::vector<ShownItem> items = shownItems(variant, menu, bytes);

    const uint8_t status = bytes[kCmosDiagnostic];
    const bool extended = variant != kBasic;
    const bool standardDefaults = (status & (kDiagLostPower | kDiagChecksumBad)) != 0;
    const bool chipsetDefaults = extended && !found.chipsetPageValid;
    const bool checksumValid = standardChecksumValid(bytes);

    if (options.json) {
        out << "{\n  \"image\": " << jsonString(prepared.path) << ",\n";
        out << "  \"variant\": \"" << kVariantNames[variant] << "\",\n";
        out << "  \"defaults_at_start\": {\"would_write\": " << jsonBool(wouldWrite)
            << ", \"standard\": " << jsonBool(standardDefaults)
            << ", \"chipset\": " << jsonBool(chipsetDefaults) << "},\n";
        out << "  \"items\": {\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ShownItem& item = items[i];
            std::string value = !item.text    ? "null"
                                : item.number ? *item.text
                                              : jsonString(*item.text);
            out << "    " << jsonString(item.item->name) << ": {\"letter\": \""
                << item.item->letter[variant] << "\", \"value\": " << value
                << ", \"line\": " << jsonString(item.line) << "}"
                << (i + 1 < items.size() ? ",\n" : "\n");
        }
        out << "  },\n  \"diagnostic_status\": {\"value\": " << unsigned{status};
        for (const DiagnosticBit& bit : kDiagnosticBits)
            out << ", \"" << bit.key << "\": " << jsonBool((status & bit.mask) != 0);
        out << "},\n  \"standard_checksum_valid\": " << jsonBool(checksumValid) << ",\n";
        out << "  \"chipset_page_valid\": "
            << (extended ? jsonBool(found.chipsetPageValid) : "null") << "\n}\n";
    } else {
        out << "# " << printable(prepared.path) << ": " << kVariantDescriptions[variant]
            << "\n";
        if (wouldWrite) {
            out << "# at start the program would write "
                << (standardDefaults && chipsetDefaults ? "the standard and the chipset defaults"
                    : standardDefaults                  ? "the standard defaults"
                                                        : "the chipset defaults")
                << "; nothing was written: shown is what the image holds\n";
        }
        for (const ShownItem& item : items) {
            out << item.item->name << "=" << item.text.value_or("") << "  # " << item.line << "\n";
        }
        out << "# diagnostic status (0Eh): " << hexByte(status);
        bool any = false;
        for (const DiagnosticBit& bit : kDiagnosticBits) {
            if ((status & bit.mask) == 0) continue;
            out << (any ? ", " : " ") << bit.key;
            any = true;
        }
        out << "\n# standard checksum (2Eh/2Fh): " << (checksumValid ? "valid" : "invalid")
            << "\n# chipset page (40h-7Fh): "
            << (!extended                ? "not used on this board"
                : found.chipsetPageValid ? "valid"
                                         : "invalid")
            << "\n";
    }
    out.flush();
    if (!out) {
        err << "atsetup: cannot write to standard output\n";
        return kExitError;
    }
    return kExitEnded;
}

// Time, date and century move with the running clock, and register C's flags
// with its updates; a dry run lists them only when the run sets the clock.
bool isClockRegister(std::size_t index) {
    return index <= 0x09 || index == 0x0C || index == 0x32;
}

int runSet(const Options& options, SettingsBoard& prepared, std::ostream& out, std::ostream& err) {
    auto run = powerOn(prepared);
    at::Machine& machine = *run->machine;
    // What the file holds, its clock running with the run's: a commit of the same bytes writes nothing.
    CmosKeeper keeper(*prepared.image, machine.rtc, prepared.beforePost, options.dryRun);
    SignalWatch signals;
    SetDriver driver(machine, run->time, signals, options.settings);
    machine.setHooks(&driver);
    const at::RunResult result = runProgram(machine, setupMain);
    machine.setHooks(nullptr);
    if (result.end != at::RunEnd::Restarted || !driver.committing() || driver.failed())
        return unplannedEnd(result, driver, machine, err);

    const std::vector<uint8_t> bytes = machine.rtc.snapshot();
    if (options.dryRun) {
        bool clockSet = false;
        for (const SettingAssignment& setting : options.settings)
            clockSet = clockSet || setting.name == "date" || setting.name == "time";
        out << "atsetup: not saved to " << printable(prepared.path)
            << " (--dry-run); the registers that would change:\n";
        bool any = false;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == prepared.beforePost[i] || (isClockRegister(i) && !clockSet)) continue;
            out << "  " << hexByte(static_cast<unsigned>(i)) << ": "
                << hexByte(prepared.beforePost[i]) << " -> " << hexByte(bytes[i]) << "\n";
            any = true;
        }
        if (!any) out << "  none\n";
    } else {
        const std::string backup = keptBackup(*prepared.image);
        if (!keeper.saveIfDirty()) {
            err << "atsetup: " << keeper.error() << '\n';
            return kExitError;
        }
        if (!keeper.wroteImage()) {
            out << "atsetup: " << printable(prepared.path)
                << " already holds this configuration; nothing was written.\n";
        } else {
            out << "atsetup: configuration saved to " << printable(prepared.path) << ".\n";
            out.flush();
            printSaveNotice(prepared.board, prepared.beforePost, bytes,
                            {.committed = true, .image = prepared.path, .backup = backup}, err);
        }
    }
    out.flush();
    if (!out) {
        err << "atsetup: cannot write to standard output\n";
        return kExitError;
    }
    return kExitEnded;
}

}  // namespace

const std::vector<std::string>& settingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const NamedItem& item : kItems) all.push_back(item.name);
        return all;
    }();
    return names;
}

int runNamedSettings(const Options& options, std::ostream& out, std::ostream& err) {
    for (const SettingAssignment& setting : options.settings) {
        const NamedItem* item = findItem(setting.name);
        if (item == nullptr) continue;  // judged against the menu the program shows
        const std::string problem = formProblem(*item, setting.value);
        if (!problem.empty()) {
            err << "atsetup: " << setText(setting) << ": " << item->name << " " << problem << "\n";
            return kExitError;
        }
    }
    std::string error;
    auto board = prepareBoard(options, FileOps::system(), &error);
    if (!board) {
        err << "atsetup: " << error << '\n';
        return kExitError;
    }
    SettingsBoard prepared;
    static_cast<PreparedBoard&>(prepared) = std::move(*board);
    return options.show ? runShow(options, prepared, out, err)
                        : runSet(options, prepared, out, err);
}

}  // namespace host
