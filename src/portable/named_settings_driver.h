// The drivers of settings by name: they type keys into the program as a user
// at the keyboard would, and know where it stands from what it says it waits
// for (its wait point, what the prompt has taken, its last refusal) and from
// its menu tables, never from its screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/main_menu.h"
#include "machine/machine.h"
#include "portable/expected.h"
#include "portable/named_settings_table.h"
#include "portable/setting_assignment.h"

namespace portable {

// Why a driver ended its run early: the exit status and the line for it.
struct DriverFailure {
    int status = 0;
    std::string line;
};

class SettingsDriver : public at::HostHooks {
public:
    // pendingSignal: the signal that asks the run to stop, 0 while none has.
    using PendingSignal = std::function<int()>;
    SettingsDriver(at::Machine& machine, at::VirtualTime& time, PendingSignal pendingSignal);

    bool waitForKey(bool mustHaveKey) override;
    void busyWait(int64_t micros) override;
    void bell() override {}

    // Nothing, or why the driver ended the run.
    const Expected<void, DriverFailure>& outcome() const { return outcome_; }
    int stopSignal() const { return stopSignal_; }
    // The menu, once the program has shown its item prompt.
    std::optional<MenuKind> menu() const { return menu_; }

protected:
    // Queues what comes next at this key wait; false ends the run. A plan
    // that queues nothing is asked again.
    virtual bool plan() = 0;

    bool failed() const { return !outcome_; }
    bool fail(int status, std::string line);
    void key(uint8_t character);
    void keys(const std::string& text);
    void check(std::function<bool()> test);
    // At the first key waits: passes the diagnostic report's wait with a
    // blank, as a user strikes a key, then learns the menu. False while the
    // program has not got to its item prompt.
    bool reachMenu();

    at::Machine& machine_;

private:
    struct Step {
        uint16_t key;
        std::function<bool()> check;  // a check instead of a key
    };
    bool endRun();

    at::VirtualTime& time_;
    PendingSignal pendingSignal_;
    std::deque<Step> steps_;
    std::optional<MenuKind> menu_;
    bool reportPassed_ = false;
    Expected<void, DriverFailure> outcome_;
    int stopSignal_ = 0;
};

// --show: the program's own start on a copy, up to its item prompt, then Z.
class ShowStartDriver : public SettingsDriver {
public:
    using SettingsDriver::SettingsDriver;
    // Whether the program wrote to CMOS before its menu (the start-up defaults).
    bool wroteBeforeMenu() const { return wroteBeforeMenu_; }

protected:
    bool plan() override;

private:
    bool wroteBeforeMenu_ = false;
};

// --set: each value typed into its editor, in order, then Enter and Enter.
// A value the item already shows is no change and is not typed.
class SetDriver : public SettingsDriver {
public:
    SetDriver(at::Machine& machine, at::VirtualTime& time, PendingSignal pendingSignal,
              const std::vector<SettingAssignment>& settings);
    bool committing() const { return committing_; }
    // Whether a setting was refused for not being an item of the menu shown.
    bool namesRefused() const { return namesRefused_; }

protected:
    bool plan() override;

private:
    bool namesOnMenu();
    bool planSetting(const SettingAssignment& setting);
    void planClock(const SettingAssignment& setting, const NamedSetting& named);
    bool planNumber(const SettingAssignment& setting, const NamedSetting& named, long wanted);
    void planEmsSubSetting(const SettingAssignment& setting, const NamedSetting& named,
                           long wanted);
    void expectAt(const SettingAssignment& setting, const NamedSetting& named, WaitPoint point,
                  const char* why);
    void typed(const SettingAssignment& setting, const NamedSetting& named,
               const std::string& text);
    void enterTo(const SettingAssignment& setting, const NamedSetting& named, WaitPoint point,
                 const char* why);
    void verify(const SettingAssignment& setting, const NamedSetting& named, long wanted);
    bool arrived(const SettingAssignment& setting, const NamedSetting& named, WaitPoint point,
                 const char* why);
    bool refuse(const SettingAssignment& setting, const NamedSetting& named,
                const std::string& why);
    bool refusedWith(const SettingAssignment& setting, const std::vector<std::string>& lines);

    const std::vector<SettingAssignment>& settings_;
    std::size_t next_ = 0;
    bool committing_ = false;
    bool namesRefused_ = false;
};

// "--set NAME=VALUE", escaped for an error line.
std::string setText(const SettingAssignment& setting);

// A text of the program ($-terminated, CP437, CR LF between lines) as its
// lines in UTF-8, right-trimmed, the empty ones left out. What follows the
// last line break of a refusal that waits for Enter is its prompt.
enum class PromptLine { Kept, Dropped };
std::vector<std::string> programLines(const char* text, PromptLine prompt);

}  // namespace portable
