/*
 * Turns an emulator's configuration and an optional CMOS image into a new image by running the
 * setup program on a simulated machine. matchImage reads and matches the configuration, powers the
 * machine on, has the settings typed and committed, then pokes the remaining registers and takes
 * the snapshot. A failure in reading or typing ends the run early, with the status and one line of
 * error in the result.
 */
#include "portable/emulator_apply.h"

#include "control/startup.h"
#include "portable/emulator_config.h"
#include "portable/emulator_match.h"
#include "portable/exit_codes.h"
#include "portable/held_image.h"
#include "portable/named_settings_driver.h"
#include "portable/power_on.h"
#include "portable/screen_text.h"

namespace portable {

std::vector<SettingAssignment> settingsOf(const EmulatorMatch& match) {
    std::vector<SettingAssignment> settings;
    for (const MatchedSetting& setting : match.settings) {
        // A setting without a value is left out, so the driver types nothing for it.
        if (setting.value) settings.push_back({setting.name, std::to_string(*setting.value)});
    }
    return settings;
}

std::vector<std::pair<uint8_t, uint8_t>> registersOf(const EmulatorMatch& match) {
    std::vector<std::pair<uint8_t, uint8_t>> registers;
    for (const MatchedBytes& bytes : match.biosBytes) {
        for (const MatchedRegister& reg : bytes.registers) registers.emplace_back(reg.index, reg.value);
    }
    return registers;
}

namespace {

// Types the settings into the editors and commits; or the status and why not.
Expected<void, DriverFailure> typeAndCommit(at::Machine& machine, at::VirtualTime& time,
                                            const std::vector<SettingAssignment>& settings) {
    // The driver lives only in this call while the machine lives on, so the hooks are taken off
    // again before returning.
    SetDriver driver(machine, time, {}, settings);
    machine.setHooks(&driver);
    const at::RunResult result = runProgram(machine, setupMain);
    machine.setHooks(nullptr);
    // The driver's own failure comes first, as it is more exact than what the way the program
    // ended can tell. After it, only a restart during the commit counts as success.
    if (!driver.outcome()) return driver.outcome();
    if (result.end == at::RunEnd::Restarted && driver.committing()) return {};
    if (result.end == at::RunEnd::Terminated && result.exitStatus != kExitEnded)
        return Unexpected(DriverFailure{kExitRefused, refusalLine(machine.video)});
    return Unexpected(DriverFailure{kExitError, "the program ended before its menu"});
}

}  // namespace

void setRegisters(at::Rtc& rtc, const std::vector<std::pair<uint8_t, uint8_t>>& registers) {
    for (const auto& [index, value] : registers) {
        // An index past the chip's size is passed over, and an equal value is not written, so
        // dirty is set only by a real change.
        if (index < rtc.size() && rtc.peek(index) != value) {
            rtc.poke(index, value);
            rtc.dirty = true;
        }
    }
}

at::BoardConfig matchBoard(at::BoardConfig board, bool chipsetChosen) {
    if (!chipsetChosen) board.chipsetPorts = at::ChipsetPorts::Floating;
    return board;
}

MatchedImage matchImage(const std::string& configName, std::string_view configText,
                        at::BoardConfig board, const std::vector<uint8_t>* image,
                        int64_t secondsOff, bool chipsetChosen) {
    MatchedImage matched;
    // The empty access gives neither files nor environment, so a bochsrc that needs an #include or
    // a $NAME in a line that is read fails here.
    const Expected<EmulatorMachine> reading = readEmulatorConfig(configName, configText, {});
    if (!reading) {
        matched.status = kExitError;
        matched.error = reading.error();
        return matched;
    }
    board = matchBoard(board, chipsetChosen);
    if (image == nullptr) board.cmosSize = emulatorOf(reading->format).nvrSize;
    const EmulatorMatch match = matchEmulator(*reading, typePagesOf(board));
    // Filled before the program runs, so the lines are there even when the typing fails.
    matched.lines = matchLines(match, menuOfBoard(board), configName);
    at::VirtualTime time;
    at::Machine machine(board, time);
    std::vector<uint8_t> beforePost;
    powerOnFromImage(machine, image, secondsOff, std::nullopt, &beforePost);
    HeldImage held;
    if (image != nullptr) held.holdAtPowerOn(machine.rtc, {.bytes = *image, .runOn = beforePost});
    if (auto typed = typeAndCommit(machine, time, settingsOf(match)); !typed) {
        matched.status = typed.error().status;
        matched.error = typed.error().line;
        return matched;
    }
    matched.status = kExitEnded;
    // Must come before the snapshot, or the image would lack these registers.
    setRegisters(machine.rtc, registersOf(match));
    matched.image = machine.rtc.snapshot();
    matched.unchanged = held.holds(matched.image);
    return matched;
}

}  // namespace portable
