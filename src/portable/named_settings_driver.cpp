/*
 * Plays the user of the setup program. Each time the program waits for a key, waitForKey() takes
 * steps from a queue, running checks until it can push a key, and asks plan() for more when the
 * queue is empty. A check queued behind a key therefore runs at the program's next wait, when the
 * effect of that key can be seen. A failure stores its outcome and returns false, which ends the
 * run. ShowStartDriver goes as far as the menu and sends one key; SetDriver checks the names,
 * works through the settings one by one and then confirms them.
 */
#include "portable/named_settings_driver.h"

#include <utility>

#include "chipset/ems.h"
#include "editors/memory_size.h"
#include "portable/setting_choices.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "portable/cp437.h"
#include "portable/exit_codes.h"
#include "portable/key_script.h"
#include "portable/printable.h"

namespace portable {

namespace {

constexpr char kDollarEnd = '$';
constexpr uint8_t kEnter = '\r';
constexpr uint8_t kEsc = 0x1B;

std::string rightTrimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// The digit of the EMS sub-menu that opens this editor.
char emsSubMenuDigit(WaitPoint editor) {
    // The index in the table is the digit, so the entry at index 2 is opened by '2'; a single
    // character serves indexes 0 to 9.
    for (uint8_t i = 0; i < kEmsSubItems; ++i) {
        if (kEmsSubMenu[i].editor == editor) return static_cast<char>('0' + i);
    }
    return 0;
}

}  // namespace

std::string setText(const SettingAssignment& setting) {
    return "--set " + printable(setting.name) + "=" + printable(setting.value);
}

// Splits a text that ends at '$' or a zero byte into trimmed lines, leaving out blank ones. What
// follows the last line feed counts as the prompt: "Too big", CR, LF, "Press a key$" gives both
// lines with Kept and only "Too big" with Dropped.
std::vector<std::string> programLines(const char* text, PromptLine prompt) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* c = text; *c != kDollarEnd && *c != '\0'; ++c) {
        if (*c != '\n') {
            line += *c;
            continue;
        }
        line = rightTrimmed(line);
        if (!line.empty()) lines.push_back(cp437ToUtf8(line));
        line.clear();
    }
    line = rightTrimmed(line);
    if (prompt == PromptLine::Kept && !line.empty()) lines.push_back(cp437ToUtf8(line));
    return lines;
}

SettingsDriver::SettingsDriver(at::Machine& machine, at::VirtualTime& time,
                               PendingSignal pendingSignal)
    : machine_(machine), time_(time), pendingSignal_(std::move(pendingSignal)) {}

bool SettingsDriver::waitForKey(bool) {
    // A signal is looked at before any step, so a stop asked for from outside wins over keys still
    // queued, and it ends the run as Stopped rather than KeysRanOut.
    if (const int signal = pendingSignal_ ? pendingSignal_() : 0; signal != 0) {
        stopSignal_ = signal;
        machine_.stop(at::RunEnd::Stopped);
        return false;
    }
    for (;;) {
        // This is a loop because plan() may succeed without queuing anything, as for a setting
        // that already has its value. failed() is asked first so that nothing more is planned
        // after a failure.
        while (steps_.empty()) {
            if (failed() || !plan()) return endRun();
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (!step.check) {
            machine_.keyboard.push(step.key);
            return true;
        }
        // A check that passes uses up no wait of the program, so the loop goes on to the next step
        // until a key is pushed.
        if (!step.check()) return endRun();
    }
}

void SettingsDriver::busyWait(int64_t micros) {
    // Delays of the program move the virtual clock instead of holding up the run.
    time_.advance(micros);
}

// The result is false in every case, so a check can be written as "condition || fail(...)" and a
// planner can return the call directly.
bool SettingsDriver::fail(int status, std::string line) {
    outcome_ = Unexpected(DriverFailure{.status = status, .line = std::move(line)});
    return false;
}

void SettingsDriver::key(uint8_t character) {
    steps_.push_back({keyWordForChar(character), nullptr});
}

void SettingsDriver::keys(const std::string& text) {
    for (char c : text) key(static_cast<uint8_t>(c));
}

void SettingsDriver::check(std::function<bool()> test) {
    steps_.push_back({0, std::move(test)});
}

// True once the menu is there. False means either that a key was queued to get past the diagnostic
// report or that it failed, so callers return !failed() to tell the two apart.
bool SettingsDriver::reachMenu() {
    if (menu_) return true;
    // The report is passed once only; if the program still waits there afterwards, the next test
    // ends the run instead of sending spaces for ever.
    if (setup.waitingAt == WaitPoint::DiagnosticReportWait && !reportPassed_) {
        reportPassed_ = true;
        key(' ');
        return false;
    }
    if (setup.waitingAt != WaitPoint::ItemPromptWait)
        return fail(kExitError, "the program did not reach its menu");
    menu_ = currentMenu().kind;
    return true;
}

bool SettingsDriver::endRun() {
    machine_.stop(at::RunEnd::KeysRanOut);
    return false;
}

bool ShowStartDriver::plan() {
    // The menu is known only after an earlier call queued the key below, so being asked again
    // means there is nothing left to type.
    if (menu()) return false;
    if (!reachMenu()) return !failed();
    // This must be read before the key goes in, while whatever made the RTC dirty can only have
    // happened on the way to the menu.
    wroteBeforeMenu_ = machine_.rtc.dirty;
    key('Z');
    return true;
}

SetDriver::SetDriver(at::Machine& machine, at::VirtualTime& time, PendingSignal pendingSignal,
                     const std::vector<SettingAssignment>& settings)
    : SettingsDriver(machine, time, std::move(pendingSignal)), settings_(settings) {}

bool SetDriver::plan() {
    // After the confirming Enter the program should want no more keys; being asked for another
    // plan means that it went on without committing.
    if (committing_) return fail(kExitError, "the program did not commit the settings");
    if (!menu()) {
        if (!reachMenu()) return !failed();
        // All names are checked before the first editor is opened, so a misspelt last name does
        // not leave the earlier settings half typed in.
        if (!namesOnMenu()) return false;
    }
    // One setting is planned per call, and only when the steps of the one before have run, because
    // planSetting() compares with what the RTC shows at that moment.
    if (next_ < settings_.size()) return planSetting(settings_[next_++]);
    key(kEnter);
    check([this] {
        return setup.waitingAt == WaitPoint::ConfirmationWait ||
               fail(kExitError, "the program did not ask to confirm the settings");
    });
    key(kEnter);
    committing_ = true;
    return true;
}

bool SetDriver::namesOnMenu() {
    const MenuKind kind = *menu();
    for (const SettingAssignment& setting : settings_) {
        const NamedSetting* named = findSetting(setting.name);
        if (named != nullptr && letterOf(*named, kind) != 0) continue;
        std::string names;
        for (const NamedSetting* here : settingsOfMenu(kind))
            names += (names.empty() ? "" : ", ") + std::string(here->name);
        const std::string why =
            named == nullptr ? "unknown setting '" + printable(setting.name) + "'"
                             : "'" + setting.name + "' is not an item of " + menuDescription(kind);
        namesRefused_ = true;
        return fail(kExitError, "--set: " + why + "; the settings here: " + names);
    }
    return true;
}

bool SetDriver::planSetting(const SettingAssignment& setting) {
    // namesOnMenu() has already found every name, which is why the pointer is not tested here.
    // Dates and times go straight to their editor without being compared with the present value.
    const NamedSetting& named = *findSetting(setting.name);
    if (named.form == ValueForm::Date || named.form == ValueForm::Time) {
        planClock(setting, named);
        return true;
    }
    const std::optional<long> now = named.shown(machine_.rtc);
    const std::optional<long> wanted = numberOf(setting.value);
    if (!wanted) {
        // An empty value stands for none, which only an item showing none has.
        if (!now) return true;
        return fail(kExitError, setText(setting) + ": " + named.name + " " +
                                    "takes the digit of an entry of its list: " +
                                    valuesWithMeanings(named, *menu()));
    }
    // No keys are needed for a value that already stands. An item that shows none never equals a
    // number, so it goes on to be typed.
    if (now == wanted) return true;
    return planNumber(setting, named, *wanted);
}

void SetDriver::planClock(const SettingAssignment& setting, const NamedSetting& named) {
    key(static_cast<uint8_t>(letterOf(named, *menu())));
    expectAt(setting, named, named.editor, "the program did not open the editor");
    typed(setting, named, editorKeysOf(named, setting.value));
    enterTo(setting, named, WaitPoint::ItemPromptWait, "the editor does not take it");
}

bool SetDriver::planNumber(const SettingAssignment& setting, const NamedSetting& named,
                           long wanted) {
    std::string text = std::to_string(wanted);
    if (named.form == ValueForm::BaseMemory) {
        // The list is answered with an entry's key, not with the number, so the entry whose low
        // value is the wanted one supplies the text. Without one the setting is refused before any
        // key is queued.
        text.clear();
        for (const SettingValue& value : named.values) {
            if (value.low == wanted) text = std::string(1, value.key);
        }
        if (text.empty()) return refuse(setting, named, "no entry of the list gives it");
    }
    key(static_cast<uint8_t>(letterOf(named, *menu())));
    expectAt(setting, named, named.item, "the program did not open the editor");
    if (named.editor != named.item) {
        planEmsSubSetting(setting, named, wanted);
        return true;
    }
    if (named.form == ValueForm::Kilobytes) {
        // Above FFFFh the list is not asked, since the cast would wrap: 65537 would be looked up
        // as 1. A size with no list key is typed in decimal, in the entry that Esc opens.
        const uint8_t listKey = wanted <= 0xFFFF
                                    ? extendedMemoryListKey(static_cast<uint16_t>(wanted))
                                    : kNothingChosen;
        if (listKey != kNothingChosen) {
            text = std::string(1, static_cast<char>(listKey));
        } else {
            key(kEsc);
            expectAt(setting, named, WaitPoint::DecimalExtendedMemoryEditor,
                     "the decimal entry did not open");
        }
    }
    typed(setting, named, text);
    // Enabling EMS opens its sub-menu, unless a memory rule refuses.
    if (named.editor == WaitPoint::EmsEditor && wanted == 1)
        enterTo(setting, named, WaitPoint::EmsSubMenuWait, "the EMS sub-menu did not open");
    // A list key is one character, so a longer text can only have gone to the decimal entry. After
    // ems=1 this second Enter is the one that leaves the sub-menu.
    enterTo(setting, named, WaitPoint::ItemPromptWait,
            named.form == ValueForm::Kilobytes && text.size() > 1
                ? "the decimal entry does not take it"
                : "the editor does not take it");
    verify(setting, named, wanted);
    return true;
}

void SetDriver::planEmsSubSetting(const SettingAssignment& setting, const NamedSetting& named,
                                  long wanted) {
    // Enter at the status prompt opens the sub-menu while EMS is enabled.
    enterTo(setting, named, WaitPoint::EmsSubMenuWait,
            "the EMS sub-menu opens only while EMS is enabled; set ems=1 first");
    typed(setting, named, std::string(1, emsSubMenuDigit(named.editor)));
    enterTo(setting, named, named.editor, "the EMS sub-menu did not open the editor");
    typed(setting, named, std::to_string(wanted));
    // The first Enter ends the editor and returns to the sub-menu; the second, with nothing typed,
    // closes that, so the item is verified from the menu.
    enterTo(setting, named, WaitPoint::EmsSubMenuWait, "the editor does not take it");
    enterTo(setting, named, WaitPoint::ItemPromptWait, "the EMS sub-menu did not close");
    verify(setting, named, wanted);
}

void SetDriver::expectAt(const SettingAssignment& setting, const NamedSetting& named,
                         WaitPoint point, const char* why) {
    // The check runs at a later wait but holds references, so setting has to be an element of
    // settings_ and named an entry from findSetting(), not temporaries.
    check([this, &setting, &named, point, why] { return arrived(setting, named, point, why); });
}

// Every key the editor takes counts: a key it passes over is a value it
// does not take.
void SetDriver::typed(const SettingAssignment& setting, const NamedSetting& named,
                      const std::string& text) {
    keys(text);
    // The length is captured by value because text may be gone when the check runs. It runs before
    // the Enter that follows is pushed, so a shortened value is never entered.
    check([this, &setting, &named, length = text.size()] {
        return setup.typedLength == length || refuse(setting, named, "the editor does not take it");
    });
}

void SetDriver::enterTo(const SettingAssignment& setting, const NamedSetting& named,
                        WaitPoint point, const char* why) {
    key(kEnter);
    expectAt(setting, named, point, why);
}

void SetDriver::verify(const SettingAssignment& setting, const NamedSetting& named, long wanted) {
    check([this, &setting, &named, wanted] {
        // Reading the RTC again catches a value the editor took but stored differently; an item
        // that shows none fails too.
        return named.shown(machine_.rtc) == wanted ||
               refuse(setting, named, "the item does not show it afterwards");
    });
}

// Where the program waits now, or what stopped it on the way: a memory rule's
// refusal, or an editor that said why it did not take the value.
bool SetDriver::arrived(const SettingAssignment& setting, const NamedSetting& named,
                        WaitPoint point, const char* why) {
    // The place is tested first, so a refusal text counts only when the program is not where it
    // was expected. The message of a memory rule ends in a prompt, which is dropped; an editor's
    // last line belongs to its reason and is kept.
    if (setup.waitingAt == point) return true;
    if (setup.waitingAt == WaitPoint::RuleRefusalWait)
        return refusedWith(setting, programLines(setup.refusal, PromptLine::Dropped));
    if (setup.refusal != nullptr)
        return refusedWith(setting, programLines(setup.refusal, PromptLine::Kept));
    return refuse(setting, named, why);
}

bool SetDriver::refuse(const SettingAssignment& setting, const NamedSetting& named,
                       const std::string& why) {
    // The list of accepted values depends on the menu, so this may be called only after
    // reachMenu() has found it.
    return fail(kExitRefused, setText(setting) + ": refused: " + why + " (" + named.name +
                                  " takes " + takenValues(named, *menu(), setting.value) + ")");
}

bool SetDriver::refusedWith(const SettingAssignment& setting,
                            const std::vector<std::string>& lines) {
    std::string text = setText(setting) + ": refused:";
    // A single line follows on the same line as the setting; several are put below it, each on its
    // own.
    if (lines.size() == 1) return fail(kExitRefused, text + " " + lines.front());
    for (const std::string& line : lines) text += "\n" + line;
    return fail(kExitRefused, text);
}

}  // namespace portable
