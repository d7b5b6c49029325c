// Commit and restart: the standard area rebuilt from the working copy with
// its checksum, the chipset images in Extended mode, the jump to the reset
// entry, and what the next power-on finds.
#include "control/commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/setup_settings.h"
#include "support/cmos_trace.h"
#include "support/scripted_at.h"

namespace {

using testing_at::cmosWrites;
using testing_at::ScriptedAt;

std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// cpu and chipset shape the simulated machine, while mode and cpuClass go into the program's own
// state through prepare(). The direct calls of commitAndRestart work on what prepare() left, so
// both halves of a row have to describe the same board.
struct Board {
    const char* name;
    at::CpuModel cpu;
    bool chipset;
    ChipsetMode mode;
    CpuClass cpuClass;
};
const Board kBoards[] = {
    {"286", at::CpuModel::I80286, true, ChipsetMode::Extended, CpuClass::Cpu286},
    {"386", at::CpuModel::I80386, true, ChipsetMode::Extended, CpuClass::Cpu386},
    {"basic", at::CpuModel::I80286, false, ChipsetMode::Basic, CpuClass::Cpu286},
};

at::BoardConfig boardOf(const Board& b) {
    at::BoardConfig board;
    board.cpu = b.cpu;
    board.chipsetPorts = b.chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
    return board;
}

// What the commit found: every standard register it rewrites holds FFh, and
// the registers it must not touch hold marks of their own.
std::vector<uint8_t> cmosBeforeCommit(const Board& b) {
    std::vector<uint8_t> cmos = testing_at::validCmos(b.cpu);
    // FFh makes an omitted write visible: a register that must end up as 00h, such as 11h or 1Bh,
    // would still read FFh if the commit skipped it.
    for (int i = 0x10; i <= 0x2F; ++i) cmos[i] = 0xFF;
    cmos[0x0E] = 0xFC;
    cmos[0x0F] = 0x5A;
    for (int i = 0x30; i < 0x40; ++i) cmos[i] = static_cast<uint8_t>(0xC0 + i);
    cmos[0x32] = 0x19;
    // On a 386 board the chipset sum runs up to 6Ah, so 54h to 6Ah count towards it, while the 286
    // sum ends at 53h. These marks therefore have to be in place before the checksum is fixed.
    for (int i = 0x54; i < 0x7E; ++i) cmos[i] = static_cast<uint8_t>(i);
    testing_at::fixChipsetChecksum(cmos, b.cpu);
    return cmos;
}

struct Working {
    uint8_t floppyA, floppyB, display, baseCode;
    uint16_t extendedKb;
    // extendedBits has bit 0 for drive C and bit 1 for drive D. A set bit puts Fh into that
    // drive's half of 12h and the type itself into 19h or 1Ah: with type 5 and bit 0 set, the high
    // half of 12h is Fh and 19h is 05h.
    uint8_t diskC, diskD, extendedBits;
};

// Each name is the CMOS index it is compared with. 11h, 13h and 1Bh to 2Dh have no field because
// they must be 00h in every case.
struct Expected {
    uint8_t r10, r12, r14, r15, r16, r17, r18, r19, r1A;
};

struct CommitCase {
    const char* name;
    Working in;
    Expected out;
};

// Traced for diskette types 2 and 4: 10h is 24h, and 14h is 40h for the second drive, 30h for
// display 3 and 01h for a drive being present, together 71h. Base code FFh gives the same 0280h
// (640 KB) as code 3. Disk types 14 and 46 give EFh in 12h, with 46 in 1Ah. Tests pick rows 0, 2
// and 6 by position, so the order matters.
const CommitCase kCases[] = {
    {"no diskette, 256 KB", {0, 0, 0, 1, 0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0}},
    {"only drive B, 512 KB",
     {0, 3, 1, 2, 0x0180, 1, 0, 0},
     {0x03, 0x10, 0x11, 0x00, 0x02, 0x80, 0x01, 0, 0}},
    {"only drive A, 640 KB", {4, 0, 2, 3, 0, 0, 2, 0}, {0x40, 0x02, 0x21, 0x80, 0x02, 0, 0, 0, 0}},
    {"both drives, size illegal at load",
     {2, 4, 3, 0xFF, 0xFFFF, 14, 46, 2},
     {0x24, 0xEF, 0x71, 0x80, 0x02, 0xFF, 0xFF, 0x00, 46}},
    {"C type 16 and above",
     {1, 1, 0, 3, 0x3C00, 16, 1, 1},
     {0x11, 0xF1, 0x41, 0x80, 0x02, 0x00, 0x3C, 16, 0}},
    {"extended types below 16 as loaded",
     {1, 0, 0, 2, 0, 5, 0, 3},
     {0x10, 0xFF, 0x01, 0x00, 0x02, 0, 0, 5, 0}},
    {"largest values loadable",
     {15, 15, 3, 0xFF, 0xFFFF, 255, 255, 3},
     {0xFF, 0xFF, 0x71, 0x80, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
};

void prepare(const Board& b, const Working& w) {
    // setup is a global that survives from one case to the next, so it is emptied first; otherwise
    // an Extended row would leave its images behind for a Basic one.
    setup = {};
    setup.chipsetMode = b.mode;
    setup.cpuClass = b.cpuClass;
    SetupSettings& s = setup.settings;
    s.floppyTypeA = w.floppyA;
    s.floppyTypeB = w.floppyB;
    s.displayType = w.display;
    s.baseMemoryCode = w.baseCode;
    s.extendedMemoryKb = w.extendedKb;
    s.hardDiskTypeC = w.diskC;
    s.hardDiskTypeD = w.diskD;
    s.hardDiskExtendedTypes = w.extendedBits;
    s.extendedMemoryChoice = 3;  // never stored
    if (b.mode == ChipsetMode::Extended) {
        s.shadowImage = 0x88;
        s.bank01Image = 0xA0;
        s.bank23Image = 0x20;
        s.cmos4AImage = 0x80;
        s.memoryControlImage = 0x2B;
        s.cmos4DImage = 0xF0;
        s.emsAddressImage = 0x21;
        s.emsSizeImage = 0x40;
    }
}

unsigned standardSum(const std::vector<uint8_t>& c) {
    unsigned sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum += c[i];
    return sum & 0xFFFF;
}

bool chipsetSumRight(const std::vector<uint8_t>& c, at::CpuModel cpu) {
    unsigned sum = 0;
    for (int i = 0x41; i <= (cpu == at::CpuModel::I80386 ? 0x6A : 0x53); ++i) sum += c[i];
    return c[0x7E] == (sum >> 8) && c[0x7F] == (sum & 0xFF);
}

TEST(Commit, RebuildsTheStandardAreaAndRestarts) {
    for (const Board& b : kBoards) {
        for (const CommitCase& c : kCases) {
            SCOPED_TRACE(std::string(b.name) + ": " + c.name);
            ScriptedAt at(boardOf(b), cmosBeforeCommit(b));
            const std::vector<uint8_t> before = at.cmosBytes();
            prepare(b, c.in);
            at.machine.trace.clear();
            EXPECT_EQ(at.run(commitAndRestart).end, at::RunEnd::Restarted);
            const std::vector<uint8_t> after = at.cmosBytes();

            EXPECT_EQ(after[0x0E], 0x00);
            EXPECT_EQ(after[0x10], c.out.r10);
            EXPECT_EQ(after[0x12], c.out.r12);
            EXPECT_EQ(after[0x14], c.out.r14);
            EXPECT_EQ(after[0x15], c.out.r15);
            EXPECT_EQ(after[0x16], c.out.r16);
            EXPECT_EQ(after[0x17], c.out.r17);
            EXPECT_EQ(after[0x18], c.out.r18);
            EXPECT_EQ(after[0x19], c.out.r19);
            EXPECT_EQ(after[0x1A], c.out.r1A);
            EXPECT_EQ(after[0x11], 0x00);
            EXPECT_EQ(after[0x13], 0x00);
            for (int i = 0x1B; i <= 0x2D; ++i) EXPECT_EQ(after[i], 0x00) << std::hex << i;
            const unsigned sum = standardSum(after);
            EXPECT_EQ(after[0x2E], sum >> 8);
            EXPECT_EQ(after[0x2F], sum & 0xFF);
            // The clock, the shutdown code and 30h-3Fh are not the commit's.
            for (int i = 0x00; i < 0x0E; ++i) EXPECT_EQ(after[i], before[i]) << std::hex << i;
            EXPECT_EQ(after[0x0F], 0x5A);
            for (int i = 0x30; i < 0x40; ++i) EXPECT_EQ(after[i], before[i]) << std::hex << i;

            const std::vector<uint8_t> writes = cmosWrites(at);
            if (b.mode == ChipsetMode::Basic) {
                // Two separate checks: the trace shows that no chipset index was written at all,
                // the bytes show that nothing there changed. A write of the same value would pass
                // the second one only.
                for (uint8_t index : writes) EXPECT_LT(index, 0x40);
                for (int i = 0x40; i < 0x80; ++i) EXPECT_EQ(after[i], before[i]) << std::hex << i;
            } else {
                EXPECT_EQ(after[0x40], 0x88);
                EXPECT_TRUE(chipsetSumRight(after, b.cpu));
            }
        }
    }
}

TEST(Commit, StoresTheChecksumOfTheLargestValuesHighByteFirst) {
    // The Basic board with the last case, both picked by index. Six FFh make 1530, and 71h, 80h
    // and 02h add 113 + 128 + 2, in all 1773 = 06EDh. The two bytes differ, so swapped halves
    // would fail.
    const Board& b = kBoards[2];
    ScriptedAt at(boardOf(b), cmosBeforeCommit(b));
    prepare(b, kCases[6].in);
    at.run(commitAndRestart);
    // FFh x 6, 71h, 80h, 02h: 06EDh.
    EXPECT_EQ(at.cmos(0x2E), 0x06);
    EXPECT_EQ(at.cmos(0x2F), 0xED);
}

// The repeats count as much as the order: 14h is written three times, 10h and 12h twice, and 15h a
// second time for 640 KB, whose low byte is 80h where 256 and 512 KB have 00h. That makes 37
// writes, or 38 with base640.
std::vector<uint8_t> standardOrder(bool base640) {
    std::vector<uint8_t> order = {0x0E, 0x14, 0x15, 0x16};
    if (base640) order.push_back(0x15);
    for (uint8_t i : {0x17, 0x18, 0x14, 0x10, 0x10, 0x14, 0x12, 0x19, 0x12, 0x1A, 0x11, 0x13})
        order.push_back(i);
    for (int i = 0x1B; i <= 0x2D; ++i) order.push_back(static_cast<uint8_t>(i));
    order.push_back(0x2E);
    order.push_back(0x2F);
    return order;
}

TEST(Commit, WritesInOrderWithInterruptsOnlyOffAroundTheChipsetImages) {
    const std::vector<uint8_t> images286 = {0x40, 0x4E, 0x50, 0x4A, 0x4F,
                                            0x4D, 0x51, 0x53, 0x7E, 0x7F};
    const std::vector<uint8_t> images386 = {0x40, 0x50, 0x52, 0x7E, 0x7F};
    for (const Board& b : kBoards) {
        // Case 0 has 256 KB and case 2 has 640 KB, which covers both lengths of the standard
        // order.
        for (int caseIndex : {0, 2}) {
            SCOPED_TRACE(std::string(b.name) + ": " + kCases[caseIndex].name);
            ScriptedAt at(boardOf(b), cmosBeforeCommit(b));
            prepare(b, kCases[caseIndex].in);
            at.machine.trace.clear();
            at.run(commitAndRestart);

            std::vector<uint8_t> expected = standardOrder(kCases[caseIndex].in.baseCode == 3);
            const size_t standardWrites = expected.size();
            if (b.mode == ChipsetMode::Extended) {
                const std::vector<uint8_t>& images =
                    b.cpuClass == CpuClass::Cpu386 ? images386 : images286;
                expected.insert(expected.end(), images.begin(), images.end());
            }
            EXPECT_EQ(cmosWrites(at), expected);

            // The checksum is summed from 10h-2Dh read back after the last of them was written.
            std::vector<std::string> accesses;
            uint8_t index = 0;
            size_t written = 0, cli = 0, sti = 0;
            for (const at::TraceEvent& e : at.machine.trace.events) {
                if (e.kind == at::TraceKind::DisableInterrupts) ++cli;
                if (e.kind == at::TraceKind::EnableInterrupts) ++sti;
                // A transfer on port 71h does not name its register; the last value sent to port
                // 70h does. It is kept whole, so an index sent with bit 7 set would show up as R90
                // instead of R10.
                if (e.kind == at::TraceKind::PortOut && e.port == 0x70) index = e.value;
                if (e.port != 0x71 ||
                    (e.kind != at::TraceKind::PortOut && e.kind != at::TraceKind::PortIn))
                    continue;
                const bool write = e.kind == at::TraceKind::PortOut;
                accesses.push_back((write ? "W" : "R") + hex2(index));
                // Standard area with interrupts on; chipset images with them off.
                EXPECT_EQ(e.interruptsEnabled, written < standardWrites) << accesses.back();
                if (write) ++written;
            }
            EXPECT_EQ(cli, b.mode == ChipsetMode::Extended ? 1u : 0u);
            EXPECT_EQ(sti, b.mode == ChipsetMode::Extended ? 1u : 0u);
            EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
            std::vector<std::string> sumReads;
            for (int i = 0x10; i <= 0x2D; ++i) sumReads.push_back("R" + hex2(i));
            sumReads.push_back("W2E");
            // The search wants an unbroken run of 30 reads and the write of 2Eh, so another data
            // access in between makes it fail. The entry just before must be the write of 2Dh, the
            // last summed register: a sum taken earlier could miss later writes.
            auto it =
                std::search(accesses.begin(), accesses.end(), sumReads.begin(), sumReads.end());
            ASSERT_NE(it, accesses.end());
            EXPECT_EQ(*(it - 1), "W2D");
        }
    }
}

// The restart is the machine's next power-on: its POST finds both checksums
// right and the start reads back what was committed without writing anything.
TEST(Commit, NextPowerOnFindsTheCommittedConfiguration) {
    for (const Board& b : kBoards) {
        for (const CommitCase& c : kCases) {
            SCOPED_TRACE(std::string(b.name) + ": " + c.name);
            ScriptedAt at(boardOf(b), cmosBeforeCommit(b));
            prepare(b, c.in);
            at.run(commitAndRestart);
            // Copied after the run, because on a 286 the commit itself changes bank23Image in the
            // working copy, and before the second machine, whose runProgram() fills the same
            // global anew.
            const ProgramState committed = setup;

            // Takes over the bytes the first machine left. 0Eh is read before the program starts,
            // so 00h is the verdict of the power-on alone.
            ScriptedAt next(boardOf(b), at.cmosBytes());
            EXPECT_EQ(next.cmos(0x0E), 0x00);
            next.machine.trace.clear();
            next.runProgram();
            EXPECT_TRUE(cmosWrites(next).empty());
            const SetupSettings& was = committed.settings;
            const SetupSettings& now = setup.settings;
            // Codes 3 and FFh are both stored as 0280h, so FFh cannot come back and is read as 3.
            EXPECT_EQ(now.baseMemoryCode, was.baseMemoryCode == 0xFF ? 3 : was.baseMemoryCode);
            EXPECT_EQ(now.extendedMemoryKb, was.extendedMemoryKb);
            EXPECT_EQ(now.displayType, was.displayType);
            EXPECT_EQ(now.floppyTypeA, was.floppyTypeA);
            EXPECT_EQ(now.floppyTypeB, was.floppyTypeB);
            EXPECT_EQ(now.hardDiskTypeC, was.hardDiskTypeC);
            EXPECT_EQ(now.hardDiskTypeD, was.hardDiskTypeD);
            EXPECT_EQ(now.hardDiskExtendedTypes, was.hardDiskExtendedTypes);
            if (b.mode == ChipsetMode::Extended) {
                EXPECT_EQ(now.shadowImage, was.shadowImage);
                EXPECT_EQ(now.bank01Image, was.bank01Image);
                EXPECT_EQ(now.bank23Image, was.bank23Image);
                // On a 386 the commit writes only 40h, 50h and 52h besides the sum, so these
                // images are compared on the 286 alone.
                if (b.cpuClass == CpuClass::Cpu286) {
                    EXPECT_EQ(now.bank23Image, 0x30);  // bit 4 joined bit 5
                    EXPECT_EQ(now.memoryControlImage, was.memoryControlImage);
                    EXPECT_EQ(now.cmos4AImage, was.cmos4AImage);
                    EXPECT_EQ(now.cmos4DImage, was.cmos4DImage);
                    EXPECT_EQ(now.emsAddressImage, was.emsAddressImage);
                    EXPECT_EQ(now.emsSizeImage, was.emsSizeImage);
                }
            }
        }
    }
}

// From the end of the check to the commit nothing reaches CMOS but the clock,
// and that only through the clock services.
TEST(Commit, OnlyTheClockIsWrittenBeforeTheCommit) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.name);
        ScriptedAt at(boardOf(b), testing_at::validCmos(b.cpu));
        // A sets the date, B the time, and C1 picks 256 KB. The last two Enters answer the item
        // prompt and the confirmation, which starts the commit.
        at.type("A12-25-1999{Enter}B10:11:12{Enter}C1{Enter}{Enter}{Enter}");
        EXPECT_EQ(at.runProgram().end, at::RunEnd::Restarted);

        // 256 KB means a single write of 15h. The trace is not cleared in this test, so a port
        // write made before the commit would show up as an extra entry.
        std::vector<uint8_t> expected = standardOrder(false);
        if (b.mode == ChipsetMode::Extended) {
            const std::vector<uint8_t> images =
                b.cpuClass == CpuClass::Cpu386 ? std::vector<uint8_t>{0x40, 0x50, 0x52, 0x7E, 0x7F}
                                               : std::vector<uint8_t>{0x40, 0x4E, 0x50, 0x4A, 0x4F,
                                                                      0x4D, 0x51, 0x53, 0x7E, 0x7F};
            expected.insert(expected.end(), images.begin(), images.end());
        }
        EXPECT_EQ(cmosWrites(at), expected);

        std::vector<uint16_t> clockSets;
        // Flips at the first write to port 71h; a clock service after that fails the test. The
        // service number has the interrupt in its high byte and the AH function in its low byte:
        // 1A05h sets the date and 1A03h the time.
        bool committing = false;
        for (const at::TraceEvent& e : at.machine.trace.events) {
            if (e.kind == at::TraceKind::PortOut && e.port == 0x71) committing = true;
            if (e.kind == at::TraceKind::Service && (e.service == 0x1A03 || e.service == 0x1A05)) {
                EXPECT_FALSE(committing);
                clockSets.push_back(e.service);
            }
        }
        EXPECT_EQ(clockSets, (std::vector<uint16_t>{0x1A05, 0x1A03}));
        EXPECT_EQ(at.cmos(0x32), 0x19);
        EXPECT_EQ(at.cmos(0x09), 0x99);
        EXPECT_EQ(at.cmos(0x08), 0x12);
        EXPECT_EQ(at.cmos(0x07), 0x25);
        EXPECT_EQ(at.cmos(0x04), 0x10);
        EXPECT_EQ(at.cmos(0x02), 0x11);
        EXPECT_EQ(at.cmos(0x16), 0x01);
        EXPECT_EQ(at.cmos(0x0E), 0x00);
    }
}

}  // namespace
