/*
 * Runs code on a virtual machine and feeds it scripted input. type() parses key text into a list
 * of steps; during a run the machine calls back into Hooks, which takes the next step and either
 * pushes a key or moves the clock. The steps, the place in them and the bell count belong to
 * ScriptedAt and carry over between runs, so keys are typed before the run that needs them, and
 * unused ones are left for the next.
 */
#include "support/scripted_at.h"

#include <gtest/gtest.h>

#include "control/startup.h"
#include "platform/setup_settings.h"
#include "support/menu_screens.h"

namespace testing_at {

namespace {

constexpr uint16_t kVisibleCursor = 0x0607;
constexpr uint8_t kBlankAttribute = 0x07;

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

class ScriptedAt::Hooks : public at::HostHooks {
public:
    explicit Hooks(ScriptedAt& at) : at_(at) {}

    // A wait step lets its time pass and hands back without a key, so a
    // polling prompt shows the moved clock before the next key arrives.
    bool waitForKey(bool) override {
        // False says that the script has run out. Used steps stay in the list and only next_ moves
        // on, so a later type() can add more.
        if (at_.next_ >= at_.steps_.size()) return false;
        const portable::ScriptStep& step = at_.steps_[at_.next_++];
        if (step.waitMicros != 0)
            at_.time.advance(step.waitMicros);
        else
            at_.machine.keyboard.push(step.key);
        return true;
    }
    // The delay passes on the virtual clock alone, without sleeping.
    void busyWait(int64_t micros) override { at_.time.advance(micros); }
    void bell() override { ++at_.bells_; }

private:
    ScriptedAt& at_;
};

ScriptedAt::ScriptedAt(at::BoardConfig board, std::vector<uint8_t> cmos, bool contentLost)
    : machine(board, time), hooks_(std::make_unique<Hooks>(*this)) {
    // Hooks, trace and CMOS content are all set before powerOn(), so power-on already runs with
    // them.
    machine.setHooks(hooks_.get());
    machine.trace.enabled = true;
    machine.rtc.load(cmos);
    machine.powerOn(contentLost);
}

void ScriptedAt::type(std::string_view keys) {
    // The whole text is parsed before a step is added, so a bad script adds none. ADD_FAILURE
    // marks the test as failed but does not end it.
    auto steps = portable::parseKeyScript(keys);
    if (!steps) {
        ADD_FAILURE() << "bad key script \"" << keys << "\": " << steps.error();
        return;
    }
    steps_.insert(steps_.end(), steps->begin(), steps->end());
}

at::RunResult ScriptedAt::run(void (*entry)()) {
    return machine.run(entry);
}

at::RunResult ScriptedAt::runProgram() {
    // This also drops settings the caller has put into setup, which runEditor() keeps.
    setup = ProgramState{};
    return run(setupMain);
}

at::RunResult ScriptedAt::runEditor(void (*editor)()) {
    // The 386 class needs both the chipset and the CPU: an 80386 board without the chipset runs as
    // Cpu286 and gets the 286 banner.
    const bool extended = machine.board.hasChipset();
    setup.chipsetMode = extended ? ChipsetMode::Extended : ChipsetMode::Basic;
    setup.cpuClass =
        extended && machine.board.cpu == at::CpuModel::I80386 ? CpuClass::Cpu386 : CpuClass::Cpu286;
    setup.displayPage = machine.video.activePage();
    setup.savedCursorShape = kVisibleCursor;

    at::VideoBios& video = machine.video;
    // By the BIOS convention a scroll by 0 lines blanks the whole window.
    video.scroll(false, 0, kBlankAttribute, 0, 0, at::kTextRows - 1, at::kTextColumns - 1);
    // The banner as the program prints it, with its trailing blank.
    const std::string banner =
        std::string(setup.cpuClass == CpuClass::Cpu386 ? kBanner386 : kBanner286) + " ";
    video.putText(setup.displayPage, 0, 0, banner);
    video.setCursorPosition(setup.displayPage, 2, 0);
    video.setCursorShape(kVisibleCursor);

    // Comes after the preparation, so that the trace and the dirty flag show what the editor did
    // and not the steps above.
    machine.trace.clear();
    machine.rtc.dirty = false;
    return run(editor);
}

std::string ScriptedAt::row(int r) const {
    return trimRight(machine.video.rowBytes(r));
}

std::vector<std::string> ScriptedAt::screen() const {
    std::vector<std::string> rows;
    for (int r = 0; r < at::kTextRows; ++r) rows.push_back(row(r));
    return rows;
}

// Empty rows between filled ones stay, so a line's place in the text is its row on the screen.
std::string ScriptedAt::screenText() const {
    std::vector<std::string> rows = screen();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) text += '\n';
        text += rows[i];
    }
    return text;
}

uint8_t ScriptedAt::cmos(uint8_t index) {
    return machine.rtc.peek(index);
}

std::vector<uint8_t> ScriptedAt::cmosBytes() {
    return machine.rtc.snapshot();
}

}  // namespace testing_at
