// The chipset registers, the interrupt controller's mask, the processor's
// flags and the system ROM, as the program and the BIOS reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "machine/machine.h"

namespace {

using at::BoardConfig;
using at::CpuModel;
using at::Machine;
using at::VirtualTime;

// Drives the virtual machine through port reads and writes, processor flags and ROM reads, and
// compares what comes back. Board ties a machine to its own virtual clock; time is declared before
// machine because members are built in declaration order and the machine's constructor is given
// the clock. The port tests go through machine.bus, with probe making the chipset's index and data
// sequence, while the processor and ROM tests build those parts directly. No board is shared
// between tests, so registers written in one cannot reach another.
struct Board {
    explicit Board(BoardConfig b = {}) : machine(b, time) {}
    VirtualTime time;
    Machine machine;
};

// Absence here means PulledLow, whose data port reads 00h; a test for a floating bus overrides
// chipsetPorts afterwards.
BoardConfig withChipset(bool present) {
    BoardConfig b;
    b.chipsetPorts = present ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
    return b;
}

// The probe as the program makes it: 64h to the index, 00h to the data, 64h, read.
uint8_t probe(Machine& m) {
    m.bus.out(0x22, 0x64);
    m.bus.out(0x23, 0x00);
    m.bus.out(0x22, 0x64);
    return m.bus.in(0x23);
}

TEST(Chipset, ProbeAnswersOnlyWithTheChipset) {
    Board with(withChipset(true));
    EXPECT_EQ(probe(with.machine), at::kChipsetIdentity);
    // The probe has just written 00h, so an identity of zero could not be told from a plain
    // register or from a board without the chipset.
    EXPECT_NE(at::kChipsetIdentity, 0x00);
    with.machine.bus.out(0x22, 0x41);
    with.machine.bus.out(0x23, 0x37);
    // A second register is written before the first is read again: one latch shared by both
    // indexes would give 99h instead of 37h.
    with.machine.bus.out(0x22, 0x42);
    with.machine.bus.out(0x23, 0x99);
    with.machine.bus.out(0x22, 0x41);
    EXPECT_EQ(with.machine.bus.in(0x23), 0x37) << "other registers keep what was written";

    Board without(withChipset(false));
    EXPECT_EQ(probe(without.machine), 0x00);
    without.machine.bus.out(0x22, 0x41);
    without.machine.bus.out(0x23, 0x37);
    EXPECT_EQ(without.machine.bus.in(0x23), 0x00);
}

TEST(Chipset, AFloatingBusReadsFFhWhateverWasWritten) {
    BoardConfig b = withChipset(false);
    b.chipsetPorts = at::ChipsetPorts::Floating;
    Board floating(b);
    EXPECT_EQ(probe(floating.machine), 0xFF);
    for (uint8_t index : {0x41, 0x64, 0x7F}) {
        floating.machine.bus.out(0x22, index);
        floating.machine.bus.out(0x23, 0x00);
        EXPECT_EQ(floating.machine.bus.in(0x23), 0xFF) << int(index);
    }
}

TEST(Pic, MaskReadsBackWhatWasWritten) {
    Board board;
    for (uint8_t mask : {0x00, 0xAB, 0xFF}) {
        board.machine.bus.out(0x21, mask);
        board.machine.bus.out(0x20, 0x20);  // end of interrupt: no effect on the mask
        EXPECT_EQ(board.machine.bus.in(0x21), mask);
    }
}

TEST(IoBus, UnclaimedPortsReadFFh) {
    Board board;
    EXPECT_EQ(board.machine.bus.in(0x80), 0xFF);
    EXPECT_EQ(board.machine.bus.in(0x70), 0xFF) << "the CMOS index port is write-only";
}

struct FlagsCase {
    CpuModel cpu;
    uint16_t loaded;
    uint16_t reads;
};

TEST(Cpu, FlagBits12To15FollowTheProcessor) {
    // Bit 1 reads as set whatever was loaded. The 286 clears bits 12 to 15, so FFFFh reads 0FFFh;
    // the 386 keeps 12 to 14 and clears 15, giving 7FFFh.
    const FlagsCase cases[] = {
        {CpuModel::I80286, 0x7000, 0x0002}, {CpuModel::I80386, 0x7000, 0x7002},
        {CpuModel::I80286, 0xFFFF, 0x0FFF}, {CpuModel::I80386, 0xFFFF, 0x7FFF},
        {CpuModel::I80286, 0x0000, 0x0002}, {CpuModel::I80386, 0x0200, 0x0202},
    };
    for (const FlagsCase& c : cases) {
        at::Cpu cpu(c.cpu);
        cpu.loadFlags(c.loaded);
        EXPECT_EQ(cpu.flags(), c.reads) << std::hex << c.loaded;
        EXPECT_EQ(cpu.interruptsEnabled(), (c.loaded & 0x0200) != 0);
    }
    at::Cpu cpu(CpuModel::I80286);
    EXPECT_TRUE(cpu.interruptsEnabled()) << "a program starts with interrupts on";
    cpu.setInterrupts(false);
    EXPECT_EQ(cpu.flags() & 0x0200, 0);
    cpu.setInterrupts(true);
    EXPECT_EQ(cpu.flags() & 0x0200, 0x0200);
}

TEST(SystemRom, BuiltInRomIsAnAtWithoutVendorText) {
    // An empty image selects the built-in ROM.
    at::SystemRom rom({});
    EXPECT_EQ(rom.read(0xF000, 0xFFFE), 0xFC);
    EXPECT_EQ(rom.read(0xFFFF, 0x000E), 0xFC) << "the same byte through another segment";
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rom.read(0xF000, 0xFFF0 + i), reset[i]);
    // The sum wraps at 256, so zero at the end means that the bytes of the ROM add up to a
    // multiple of 256.
    uint8_t sum = 0;
    int run = 0, longestRun = 0;
    for (uint8_t b : rom.bytes()) {
        sum = static_cast<uint8_t>(sum + b);
        // Counts neighbouring letters and starts over at any other byte; a longest run below 2
        // means that no two letters stand side by side.
        run = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_EQ(sum, 0x00) << "ROM checksum";
    EXPECT_LT(longestRun, 2) << "no vendor text";
    EXPECT_EQ(rom.read(0xE000, 0xFFFF), 0xFF) << "below the segment";
}

TEST(SystemRom, ImageGivesTheWholeSegment) {
    std::vector<uint8_t> image(0x10000);
    // Neighbouring bytes differ by 7, so a segment copied one byte off would not compare equal.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memcpy(image.data() + 0x1234, "Award", 5);
    at::SystemRom rom(image);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rom.bytes().begin()));
    // F123h * 16 + 0004h = F1234h, which is offset 1234h of the segment, where the text was
    // placed.
    EXPECT_EQ(rom.read(0xF123, 0x0004), 'A');

    // A larger file holds the segment at its end.
    std::vector<uint8_t> big(0x20000, 0x11);
    // The last 64 KB begin at 10000h, so 1FFFEh becomes offset FFFEh and 10000h becomes offset 0;
    // the filler 11h would show a wrong start.
    big[0x1FFFE] = 0xFC;
    big[0x10000] = 0x22;
    at::SystemRom fromBig(big);
    EXPECT_EQ(fromBig.read(0xF000, 0xFFFE), 0xFC);
    EXPECT_EQ(fromBig.read(0xF000, 0x0000), 0x22);
}

}  // namespace
