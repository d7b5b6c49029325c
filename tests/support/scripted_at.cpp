#include "support/scripted_at.h"

#include <gtest/gtest.h>

#include "control/startup.h"
#include "platform/setup_settings.h"

namespace testing_at {

namespace {

constexpr std::size_t kCmosBytes = 128;
constexpr uint16_t kVisibleCursor = 0x0607;
constexpr uint8_t kBlankAttribute = 0x07;
constexpr char kBanner286[] =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS) ";
constexpr char kBanner386[] =
    "SETUP FOR 80386 SERIES      Ver. 4.30    (Not support under Award BIOS) ";

struct CmosByte {
    uint8_t index;
    uint8_t value;
};

// 1990-06-15 (a Friday) 12:00:00, BCD, 24-hour clock running.
constexpr CmosByte kClock[] = {
    {0x00, 0x00}, {0x02, 0x00}, {0x04, 0x12}, {0x06, 0x06}, {0x07, 0x15}, {0x08, 0x06},
    {0x09, 0x90}, {0x0A, 0x26}, {0x0B, 0x02}, {0x0D, 0x80}, {0x0E, 0x00}, {0x32, 0x19},
};
// A 1.2 MB and a 1.44 MB diskette, no fixed disk, two drives and display code 2,
// 640 KB base and 3072 KB extended memory.
constexpr CmosByte kStandard[] = {
    {0x10, 0x24}, {0x12, 0x00}, {0x14, 0x61}, {0x15, 0x80},
    {0x16, 0x02}, {0x17, 0x00}, {0x18, 0x0C},
};
constexpr CmosByte kChipset286[] = {
    {0x40, 0x80}, {0x41, 0xC0}, {0x45, 0x45}, {0x46, 0x3E}, {0x49, 0x0E},
    {0x4E, 0x80}, {0x4F, 0x2B}, {0x50, 0x10}, {0x51, 0x20},
};
constexpr CmosByte kChipset386[] = {
    {0x40, 0x80}, {0x41, 0x40}, {0x45, 0x05}, {0x46, 0x57}, {0x48, 0x03}, {0x49, 0xF1},
    {0x4D, 0xFF}, {0x4E, 0xFF}, {0x4F, 0xFF}, {0x50, 0x40}, {0x6A, 0x11},
};

template <std::size_t N>
void put(std::vector<uint8_t>& cmos, const CmosByte (&bytes)[N]) {
    for (const CmosByte& b : bytes) cmos[b.index] = b.value;
}

void storeSum(std::vector<uint8_t>& cmos, unsigned first, unsigned last, unsigned high) {
    uint16_t sum = 0;
    for (unsigned i = first; i <= last; ++i) sum = static_cast<uint16_t>(sum + cmos.at(i));
    cmos.at(high) = static_cast<uint8_t>(sum >> 8);
    cmos.at(high + 1) = static_cast<uint8_t>(sum & 0xFF);
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::vector<uint8_t> validCmos(at::CpuModel cpu) {
    std::vector<uint8_t> cmos(kCmosBytes, 0x00);
    put(cmos, kClock);
    put(cmos, kStandard);
    fixStandardChecksum(cmos);
    if (cpu == at::CpuModel::I80386)
        put(cmos, kChipset386);
    else
        put(cmos, kChipset286);
    fixChipsetChecksum(cmos, cpu);
    return cmos;
}

void fixStandardChecksum(std::vector<uint8_t>& cmos) {
    storeSum(cmos, 0x10, 0x2D, 0x2E);
}

void fixChipsetChecksum(std::vector<uint8_t>& cmos, at::CpuModel cpu) {
    storeSum(cmos, 0x41, cpu == at::CpuModel::I80386 ? 0x6A : 0x53, 0x7E);
}

class ScriptedAt::Hooks : public at::HostHooks {
public:
    explicit Hooks(ScriptedAt& at) : at_(at) {}

    // A wait step lets its time pass and hands back without a key, so a
    // polling prompt shows the moved clock before the next key arrives.
    bool waitForKey(bool) override {
        if (at_.next_ >= at_.steps_.size()) return false;
        const host::ScriptStep& step = at_.steps_[at_.next_++];
        if (step.waitMicros != 0)
            at_.time.advance(step.waitMicros);
        else
            at_.machine.keyboard.push(step.key);
        return true;
    }
    void busyWait(int64_t micros) override { at_.time.advance(micros); }
    void bell() override { ++at_.bells_; }

private:
    ScriptedAt& at_;
};

ScriptedAt::ScriptedAt(at::BoardConfig board, std::vector<uint8_t> cmos, bool contentLost)
    : machine(board, time), hooks_(std::make_unique<Hooks>(*this)) {
    machine.setHooks(hooks_.get());
    machine.trace.enabled = true;
    machine.rtc.load(cmos);
    machine.powerOn(contentLost);
}

void ScriptedAt::type(std::string_view keys) {
    std::string error;
    auto steps = host::parseKeyScript(keys, &error);
    if (!steps) {
        ADD_FAILURE() << "bad key script \"" << keys << "\": " << error;
        return;
    }
    steps_.insert(steps_.end(), steps->begin(), steps->end());
}

at::RunResult ScriptedAt::run(void (*entry)()) {
    return machine.run(entry);
}

at::RunResult ScriptedAt::runProgram() {
    setup = ProgramState{};
    return run(setupMain);
}

at::RunResult ScriptedAt::runEditor(void (*editor)()) {
    const bool extended = machine.board.chipsetExtended;
    setup.chipsetMode = extended ? Extended : Basic;
    setup.cpuClass = extended && machine.board.cpu == at::CpuModel::I80386 ? Cpu386 : Cpu286;
    setup.displayPage = machine.video.activePage();
    setup.savedCursorShape = kVisibleCursor;

    at::VideoBios& video = machine.video;
    video.scroll(false, 0, kBlankAttribute, 0, 0, at::kTextRows - 1, at::kTextColumns - 1);
    video.putText(setup.displayPage, 0, 0, setup.cpuClass == Cpu386 ? kBanner386 : kBanner286);
    video.setCursorPosition(setup.displayPage, 2, 0);
    video.setCursorShape(kVisibleCursor);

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
