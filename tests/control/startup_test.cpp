// Start-up: machine refusal, the chipset probe, the processor test, the ROM
// search, the video mode and the banner.
#include "control/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/cmos_trace.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using testing_at::cmosWrites;
using testing_at::kBanner286;
using testing_at::kBanner386;
using testing_at::ScriptedAt;

// Builds a 64 KB image standing for the top ROM segment. FFF0h gets the opcode of a far jump, as
// at the reset vector, and FFFEh the model byte. The text is copied last and without its
// terminator, so it overwrites whatever lies under it: at + strlen(text) must not pass 10000h, and
// must stay at or below FFFEh to spare the model byte. "Awar" at FFFAh ends at FFFDh and just
// fits.
std::vector<uint8_t> romWith(uint8_t model, const char* text = nullptr, size_t at = 0) {
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0xFFF0] = 0xEA;
    rom[0xFFFE] = model;
    if (text) std::memcpy(rom.data() + at, text, std::strlen(text));
    return rom;
}

// Looks at reads and writes alike over the whole recorded trace, so the answer is meaningful only
// after the run.
bool touchedPort(const ScriptedAt& at, uint16_t port) {
    for (const at::TraceEvent& e : at.machine.trace.events)
        if ((e.kind == at::TraceKind::PortOut || e.kind == at::TraceKind::PortIn) && e.port == port)
            return true;
    return false;
}

// Needed where the end state cannot tell whether a service was used, as with a video mode that was
// already the right one.
bool calledService(const ScriptedAt& at, uint16_t service) {
    for (const at::TraceEvent& e : at.machine.trace.events)
        if (e.kind == at::TraceKind::Service && e.service == service) return true;
    return false;
}

TEST(Startup, RefusesEveryModelButFCh) {
    // FCh is the model byte of the AT. Each value gets its own board and machine, so trace, bell
    // count and clock state start afresh.
    for (uint8_t model : {0xFE, 0xFF, 0xFB, 0xF8, 0x00}) {
        at::BoardConfig board;
        board.rom = romWith(model);
        ScriptedAt at(board);
        // Something on the screen before: the refusal does not clear it.
        at.machine.video.setCursorPosition(0, 5, 0);
        // The line ends in CR LF, which takes the cursor from row 5 to the start of row 6. The
        // refusal must appear there, with row 5 still readable above it.
        for (char c : std::string("C:\\>atsetup\r\n")) at.machine.video.teletype(c);
        at::RunResult result = at.runProgram();
        EXPECT_EQ(result.end, at::RunEnd::Terminated);
        EXPECT_EQ(result.exitStatus, kExitRefused);
        EXPECT_EQ(at.row(5), "C:\\>atsetup");
        EXPECT_EQ(at.row(6), "IMPROPER MACHINE TYPE !!!");
        EXPECT_EQ(at.bells(), 1);
        // 71h is the CMOS data port and 22h the chipset's index port. Finding neither in the trace
        // shows that the model check comes before the CMOS and the probe are used.
        EXPECT_FALSE(touchedPort(at, 0x71)) << "CMOS touched";
        EXPECT_FALSE(touchedPort(at, 0x22)) << "chipset probed";
        EXPECT_FALSE(at.machine.rtc.dirty);
    }
}

// refused is the outcome expected on a board without the chipset. With the chipset the same ROM
// must be let through, whatever this field says.
struct AwardCase {
    const char* text;
    size_t offset;
    bool refused;
};

TEST(Startup, RefusesAnAwardRomOnlyWithoutTheChipset) {
    // The first row places the word at the start, at an odd offset and right before the jump at
    // FFF0h. The second row breaks a partial match on an 'A' that itself begins the real one: in
    // "AwarAward" at 1000h the match starts at 1004h, so a search that skips the failing character
    // would miss it. The rest differ in case, contain a blank, lack the last letter or have no
    // text at all.
    const AwardCase cases[] = {
        {"Award", 0x0000, true},   {"Award", 0x8123, true},  {"Award", 0xFFF0 - 5, true},
        {"AwAward", 0x4000, true}, {"AAward", 0x4000, true}, {"AwarAward", 0x1000, true},
        {"award", 0x4000, false},  {"AWARD", 0x4000, false}, {"Awar d", 0x4000, false},
        {"Awar", 0xFFFA, false},   {nullptr, 0, false},
    };
    for (const AwardCase& c : cases) {
        for (bool chipset : {false, true}) {
            at::BoardConfig board;
            // PulledLow makes the probe read 00h, which counts as no chipset.
            board.chipsetPorts =
                chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
            board.rom = romWith(0xFC, c.text, c.offset);
            ScriptedAt at(board);
            at::RunResult result = at.runProgram();
            // Both parts are needed: the program must have ended by itself and with the refusal's
            // status, not merely have stopped waiting for a key.
            bool refused = result.end == at::RunEnd::Terminated && result.exitStatus == kExitRefused;
            EXPECT_EQ(refused, c.refused && !chipset)
                << (c.text ? c.text : "(none)") << " at " << c.offset << " chipset " << chipset;
        }
    }
}

TEST(Startup, FindsAwardInTheLastFiveBytesOfTheSegment) {
    at::BoardConfig board;
    board.chipsetPorts = at::ChipsetPorts::PulledLow;
    board.rom = romWith(0xFC);
    std::memcpy(board.rom.data() + 0xFFF8, "Award", 5);  // 0xFFF8-0xFFFC, the model byte stays
    board.rom[0xFFFE] = 0xFC;
    ScriptedAt at(board);
    EXPECT_EQ(at.runProgram().exitStatus, kExitRefused);

    // A new image removes the whole word placed above, which would otherwise cause a refusal here
    // too.
    board.rom = romWith(0xFC);
    board.rom[0xFFFB] = 'A';
    board.rom[0xFFFC] = 'w';
    board.rom[0xFFFD] = 'a';
    board.rom[0xFFFF] = 'r';  // "Awa" + model byte + "r": no whole match
    ScriptedAt at2(board);
    EXPECT_NE(at2.runProgram().exitStatus, kExitRefused);
}

// mode and cpuClass are compared with the global setup record that the start-up code fills in.
struct BoardCase {
    at::CpuModel cpu;
    bool chipset;
    ChipsetMode mode;
    CpuClass cpuClass;
    const char* banner;
};

TEST(Startup, DecidesModeAndClassAndPrintsTheBanner) {
    // The last row is the special one: without the chipset a 386 is still classed as a 286 and
    // gets the 286 banner. The processor makes a difference only in Extended mode.
    const BoardCase cases[] = {
        {at::CpuModel::I80286, true, ChipsetMode::Extended, CpuClass::Cpu286, kBanner286},
        {at::CpuModel::I80386, true, ChipsetMode::Extended, CpuClass::Cpu386, kBanner386},
        {at::CpuModel::I80286, false, ChipsetMode::Basic, CpuClass::Cpu286, kBanner286},
        {at::CpuModel::I80386, false, ChipsetMode::Basic, CpuClass::Cpu286, kBanner286},
    };
    for (const BoardCase& c : cases) {
        at::BoardConfig board;
        board.cpu = c.cpu;
        board.chipsetPorts = c.chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
        ScriptedAt at(board, testing_at::validCmos(c.cpu));
        // No keys are queued, so the run stops when the program first waits for one, with the
        // banner still on the screen.
        at.runProgram();
        EXPECT_EQ(setup.chipsetMode, c.mode);
        EXPECT_EQ(setup.cpuClass, c.cpuClass);
        EXPECT_EQ(at.row(0), c.banner);
        EXPECT_EQ(at.row(1), "");
        EXPECT_EQ(at.machine.video.cell(0, 0, 72).character, ' ');  // the banner's trailing blank
        EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
    }
}

TEST(Startup, KeepsTextModesThreeAndSevenAndSwitchesEveryOtherToThree) {
    // Each pair is the mode at the start and the mode expected afterwards.
    const std::pair<uint8_t, uint8_t> cases[] = {{3, 3}, {7, 7}, {0, 3}, {1, 3},
                                                 {2, 3}, {4, 3}, {6, 3}, {0x13, 3}};
    for (auto [start, expected] : cases) {
        at::BoardConfig board;
        board.videoMode = start;
        ScriptedAt at(board);
        at.runProgram();
        EXPECT_EQ(at.machine.video.mode(), expected) << "start mode " << int(start);
        // The final mode alone cannot tell a kept mode 3 from one that was set again, so the trace
        // must show the mode service for the other start modes and not for 3 or 7.
        EXPECT_EQ(calledService(at, 0x1000), start != 3 && start != 7) << int(start);
        EXPECT_EQ(at.row(0), kBanner286);
    }
}

TEST(Startup, ProbesWithInterruptsOffAndLeavesThePicMask) {
    ScriptedAt at;
    // A mask with mixed bits, so that a mask left at 00h or FFh would be noticed.
    at.machine.pic.mask = 0x5A;
    at.runProgram();
    EXPECT_EQ(at.machine.pic.mask, 0x5A);
    std::vector<std::pair<int, int>> probe;
    bool seenCli = false;
    for (const at::TraceEvent& e : at.machine.trace.events) {
        // Counts only while no probe access has been recorded, which proves that interrupts went
        // off before the first one and not somewhere in the middle.
        if (e.kind == at::TraceKind::DisableInterrupts && probe.empty()) seenCli = true;
        if ((e.kind == at::TraceKind::PortOut || e.kind == at::TraceKind::PortIn) &&
            (e.port == 0x21 || e.port == 0x22 || e.port == 0x23) && probe.size() < 6) {
            // The size limit of six keeps later traffic on these ports, with interrupts possibly
            // on again, out of the check.
            EXPECT_FALSE(e.interruptsEnabled) << "port " << e.port;
            probe.emplace_back(e.port, e.value);
        }
    }
    EXPECT_TRUE(seenCli);
    // Port and value in order, without the direction. The mask 5Ah frames the sequence, and index
    // 64h goes out before each of the two accesses to 23h. The first of these carries 00h, the
    // second brings the chipset's answer, so a missing or swapped step changes the list.
    const std::vector<std::pair<int, int>> expected = {{0x21, 0x5A}, {0x22, 0x64}, {0x23, 0x00},
                                                       {0x22, 0x64}, {0x23, at::kChipsetIdentity},
                                                       {0x21, 0x5A}};
    EXPECT_EQ(probe, expected);
}

// Data lines pulled low (00h) or left floating high (FFh) are no chipset; any
// other read-back is the chipset's answer.
TEST(Startup, TakesTheChipsetForPresentUnlessTheProbeReadsAllLowOrAllHigh) {
    // 01h and FEh are one bit away from the two values that mean no chipset, so a test of single
    // bits instead of the whole byte would fail here.
    const std::pair<uint8_t, ChipsetMode> cases[] = {
        {0x00, ChipsetMode::Basic},
        {0xFF, ChipsetMode::Basic},
        {at::kChipsetIdentity, ChipsetMode::Extended},
        {0x01, ChipsetMode::Extended},
        {0x7F, ChipsetMode::Extended},
        {0x80, ChipsetMode::Extended},
        {0xFE, ChipsetMode::Extended},
    };
    for (auto [answer, mode] : cases) {
        ScriptedAt at;
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const uint8_t readBack = answer;
        // Port 23h gives the same answer whatever was written before, and 22h reads FFh, so the
        // outcome depends on the data port's value alone.
        at.machine.bus.claim(
            0x22, 0x23, [readBack](uint16_t port) -> uint8_t { return port == 0x23 ? readBack : 0xFF; },
            nullptr);
        at.runProgram();
        EXPECT_EQ(setup.chipsetMode, mode) << "read-back " << int(answer);
        EXPECT_EQ(at.row(0), kBanner286) << int(answer);
    }
}

// PC emulators and most boards without the chipset: nothing answers at
// 22h/23h. Their BIOS keeps its own data at 40h-7Fh, which must survive.
TEST(Startup, ABoardWhoseChipsetPortsFloatGetsTheBasicMenuAndKeepsFortyToSeventyF) {
    struct Case {
        const char* name;
        std::vector<uint8_t> cmos;
        bool contentLost;
    };
    std::vector<uint8_t> healthy = testing_at::validCmos();
    std::vector<uint8_t> foreignPage = healthy;
    // Gives each byte of the page its own value, from 83h at 40h to BCh at 7Fh, so a byte that is
    // moved or cleared shows up. The standard checksum covers 10h-2Dh and stays valid.
    for (int i = 0x40; i < 0x80; ++i) foreignPage[i] = static_cast<uint8_t>(0xC3 ^ i);
    std::vector<uint8_t> badChecksum = foreignPage;
    // Flipping one bit of the stored checksum's low byte is enough to make it disagree with the
    // sum.
    badChecksum[0x2F] ^= 0x01;
    const Case cases[] = {
        {"healthy", healthy, false},
        {"foreign page", foreignPage, false},
        {"checksum mismatch", badChecksum, false},
        {"lost power", std::vector<uint8_t>(128, 0x00), true},
    };
    const std::vector<std::string> basicMenu =
        testing_at::menuScreen(testing_at::MenuVariant::Basic);
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            at::BoardConfig board;
            board.cpu = cpu;
            board.chipsetPorts = at::ChipsetPorts::Floating;
            ScriptedAt at(board, c.cmos, c.contentLost);
            // Taken from the machine before the run, as the reference for the comparison at the
            // end.
            const std::vector<uint8_t> before = at.cmosBytes();
            at.type("{Esc}Z");
            at::RunResult result = at.runProgram();
            EXPECT_EQ(result.end, at::RunEnd::Terminated);
            EXPECT_EQ(setup.chipsetMode, ChipsetMode::Basic);
            EXPECT_EQ(setup.cpuClass, CpuClass::Cpu286);
            EXPECT_EQ(at.row(0), kBanner286);
            EXPECT_EQ(at.row(12), basicMenu[12]);  // ALL OF THE ABOVE
            EXPECT_EQ(at.row(14), basicMenu[14]);  // Z
            // The register, without the NMI mask bit of the index.
            for (uint8_t index : cmosWrites(at)) EXPECT_LT(index & 0x7F, 0x40) << int(index);
            const std::vector<uint8_t> after = at.cmosBytes();
            // Complements the check of the indexes: this one looks at the resulting contents,
            // while the trace would also reveal a write that stored the value already there.
            EXPECT_TRUE(std::equal(before.begin() + 0x40, before.end(), after.begin() + 0x40));
        }
    }
}

// A floating bus must count as a missing chipset for the ROM search too, and the refusal must come
// before the first CMOS write.
TEST(Startup, ABoardWhoseChipsetPortsFloatIsRefusedForAnAwardRom) {
    at::BoardConfig board;
    board.chipsetPorts = at::ChipsetPorts::Floating;
    board.rom = romWith(0xFC, "Award", 0x2345);
    ScriptedAt at(board);
    at::RunResult result = at.runProgram();
    EXPECT_EQ(result.end, at::RunEnd::Terminated);
    EXPECT_EQ(result.exitStatus, kExitRefused);
    EXPECT_TRUE(cmosWrites(at).empty());
}

TEST(Startup, ProcessorTestLoadsTheFlagsAndEnablesInterruptsAgain) {
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        at::BoardConfig board;
        board.cpu = cpu;
        ScriptedAt at(board, testing_at::validCmos(cpu));
        at.runProgram();
        bool loaded = false;
        // 7000h sets the I/O privilege and nested task bits. In real mode a 286 keeps them clear
        // and a 386 can hold them, which is how the two are told apart. The flags have changed
        // again by the end of the run, so the load is looked up in the trace.
        for (const at::TraceEvent& e : at.machine.trace.events)
            if (e.kind == at::TraceKind::LoadFlags && e.value16 == 0x7000) loaded = true;
        EXPECT_TRUE(loaded);
        // The interrupt flag is bit 9 and is clear in 7000h, so loading that value turns
        // interrupts off. They stay off unless the code enables them afterwards.
        EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
    }
}

}  // namespace
