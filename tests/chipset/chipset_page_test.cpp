// The chipset settings page: validity at start, the defaults of both layouts,
// loading the images, the DRAM configuration class and writing the images back.
#include "chipset/chipset_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/setup_settings.h"
#include "support/cmos_trace.h"
#include "support/scripted_at.h"

namespace {

using testing_at::CmosAccess;
using testing_at::cmosAccesses;
using testing_at::ScriptedAt;

// Default pages as the board's BIOS expects them (all other registers 00h).
const std::map<int, uint8_t> kDefaults286 = {
    {0x40, 0x80}, {0x41, 0xC0}, {0x45, 0x45}, {0x46, 0x3E}, {0x49, 0x0E}, {0x4E, 0x80},
    {0x4F, 0x2B}, {0x50, 0x10}, {0x51, 0x20}, {0x7E, 0x02}, {0x7F, 0x2C},
};
// The map holds the finished page, checksum included: the values at 41h to 6Ah add up to 4DEh, so
// 7Eh is 04h and 7Fh is DEh, while 40h stays outside the sum. Iteration is in ascending index
// order, and the defaults test takes that as the expected order of the table writes, so a new row
// changes both the checksum and that order.
const std::map<int, uint8_t> kDefaults386 = {
    {0x40, 0x80}, {0x41, 0x40}, {0x45, 0x05}, {0x46, 0x57}, {0x48, 0x03},
    {0x49, 0xF1}, {0x4D, 0xFF}, {0x4E, 0xFF}, {0x4F, 0xFF}, {0x50, 0x40},
    {0x6A, 0x11}, {0x7E, 0x04}, {0x7F, 0xDE},
};

// Builds the 64 bytes of 40h-7Fh with 40h at offset 0, so 45h lands at offset 5. Registers that
// the table does not name stay 00h.
std::vector<uint8_t> defaultPage(at::CpuModel cpu) {
    std::vector<uint8_t> page(0x40, 0x00);
    for (auto [index, value] : cpu == at::CpuModel::I80386 ? kDefaults386 : kDefaults286)
        page[index - 0x40] = value;
    return page;
}

// The end iterator is one past 7Fh, so the checksum bytes belong to the page; cmos must hold at
// least 80h bytes.
std::vector<uint8_t> pageOf(const std::vector<uint8_t>& cmos) {
    return std::vector<uint8_t>(cmos.begin() + 0x40, cmos.begin() + 0x80);
}

// The end of the summed range is what tells the two layouts' checksums apart: 54h-6Ah count on the
// 386 and not on the 286.
int lastSummed(at::CpuModel cpu) {
    return cpu == at::CpuModel::I80386 ? 0x6A : 0x53;
}

// Works the checksum out from the bytes themselves. The sum is wider than a byte so that carries
// reach the high half, which is stored first, at 7Eh. 40h is left out, so a right checksum says
// nothing about its bit 7.
bool pageChecksumRight(const std::vector<uint8_t>& cmos, at::CpuModel cpu) {
    unsigned sum = 0;
    for (int i = 0x41; i <= lastSummed(cpu); ++i) sum += cmos[i];
    return cmos[0x7E] == ((sum >> 8) & 0xFF) && cmos[0x7F] == (sum & 0xFF);
}

// Turns the board's processor into the program's own type, for tests that fill in setup by hand
// and call one routine.
CpuClass classOf(at::CpuModel cpu) {
    return cpu == at::CpuModel::I80386 ? CpuClass::Cpu386 : CpuClass::Cpu286;
}

// Looks at the index port alone, so a register that is merely selected or read counts as much as
// one that is written. Bit 7 of port 70h is the AT's NMI mask and not part of the index, hence the
// 7Fh mask.
bool indexSelectedAtOrAbove(const ScriptedAt& at, uint8_t lowest) {
    for (const at::TraceEvent& e : at.machine.trace.events)
        if (e.kind == at::TraceKind::PortOut && e.port == 0x70 && (e.value & 0x7F) >= lowest)
            return true;
    return false;
}

// The events from the first CLI to the STI after it, as CMOS writes.
std::vector<std::vector<uint8_t>> writesPerInterruptWindow(const ScriptedAt& at) {
    std::vector<std::vector<uint8_t>> windows;
    bool inside = false;
    // Followed outside the windows too, so an index selected before the CLI still names the
    // register written after it.
    uint8_t index = 0;
    for (const at::TraceEvent& e : at.machine.trace.events) {
        if (e.kind == at::TraceKind::DisableInterrupts) {
            // A second CLI with interrupts already off continues the same window. A count of one
            // window therefore means that interrupts did not come on between two groups of writes.
            if (!inside) windows.emplace_back();
            inside = true;
        } else if (e.kind == at::TraceKind::EnableInterrupts) {
            inside = false;
        } else if (e.kind == at::TraceKind::PortOut && e.port == 0x70) {
            // Kept with bit 7, so an index sent with that bit set would not match the plain
            // register numbers the tests list.
            index = e.value;
        } else if (inside && e.kind == at::TraceKind::PortOut && e.port == 0x71) {
            windows.back().push_back(index);
        }
    }
    return windows;
}

// ---- validity at start --------------------------------------------------

struct PageCase {
    const char* name;
    // Edits a valid CMOS image in place before the machine starts. It gets the processor because a
    // right checksum depends on the range summed.
    void (*change)(std::vector<uint8_t>& cmos, at::CpuModel cpu);
    // The two outcomes are separate because the same bytes can be valid under one summed range and
    // not under the other.
    bool valid286;
    bool valid386;
};

// Makes the checksum right again after an edit, so that a row tests what it changed and not a
// stale sum. The cpu picks the range, and some rows pass one processor for both boards on purpose.
void fix(std::vector<uint8_t>& cmos, at::CpuModel cpu) {
    testing_at::fixChipsetChecksum(cmos, cpu);
}

// A page is valid when bit 7 of 40h is set and the checksum over its processor's range matches.
// The rows break one condition at a time, or change bytes that neither condition covers.
const PageCase kPageCases[] = {
    {"as prepared", [](std::vector<uint8_t>&, at::CpuModel) {}, true, true},
    {"bit 7 of 40h clear, checksum right",
     [](std::vector<uint8_t>& c, at::CpuModel cpu) {
         // 0Ch has bit 7 clear. As the checksum is right, that bit alone must get the page
         // rejected.
         c[0x40] = 0x0C;
         fix(c, cpu);
     },
     false, false},
    {"odd fields, bit 7 set, checksum right",
     [](std::vector<uint8_t>& c, at::CpuModel cpu) {
         // Arbitrary contents cut to a byte, for instance 70h at 41h (65 * 37 + 11 = 2416 = 970h).
         // Odd field values must not make a page invalid.
         for (int i = 0x40; i < 0x7E; ++i) c[i] = static_cast<uint8_t>(i * 37 + 11);
         c[0x40] = 0xF3;
         fix(c, cpu);
     },
     true, true},
    {"all FFh, checksum right",
     [](std::vector<uint8_t>& c, at::CpuModel cpu) {
         // Carries well past one byte: 19 registers of FFh give 12EDh on the 286, and 42 give
         // 29D6h on the 386.
         for (int i = 0x40; i < 0x7E; ++i) c[i] = 0xFF;
         fix(c, cpu);
     },
     true, true},
    {"checksum one off",
     [](std::vector<uint8_t>& c, at::CpuModel) { c[0x7F] = static_cast<uint8_t>(c[0x7F] + 1); },
     false, false},
    {"checksum stored low byte first",
     [](std::vector<uint8_t>& c, at::CpuModel) { std::swap(c[0x7E], c[0x7F]); }, false, false},
    {"only 40h changed", [](std::vector<uint8_t>& c, at::CpuModel) { c[0x40] = 0x8C; }, true, true},
    {"6Bh-7Dh changed",
     [](std::vector<uint8_t>& c, at::CpuModel) {
         // These registers lie past the end of both ranges, so the old checksum still holds on
         // either processor.
         for (int i = 0x6B; i <= 0x7D; ++i) c[i] = 0x5A;
     },
     true, true},
    {"54h changed after a 41h-53h checksum",
     [](std::vector<uint8_t>& c, at::CpuModel) {
         fix(c, at::CpuModel::I80286);
         // The first register past the 286 range. The 286 does not see the change, while the 386
         // adds 54h-6Ah to a checksum that was made without them.
         c[0x54] = 0x01;
     },
     true, false},
    {"6Ah changed after a 41h-53h checksum",
     [](std::vector<uint8_t>& c, at::CpuModel) {
         fix(c, at::CpuModel::I80286);
         // The last register of the 386 range. Together with the 54h row it pins both ends of the
         // part that the 386 alone sums.
         c[0x6A] = 0x80;
     },
     true, false},
    {"54h-6Ah zero, summed as 41h-53h",
     [](std::vector<uint8_t>& c, at::CpuModel) {
         // With zeros in 54h-6Ah both ranges give the same total, so a checksum made for one
         // processor is valid on the other. The next row shows the same from the 386 side.
         for (int i = 0x54; i <= 0x6A; ++i) c[i] = 0x00;
         fix(c, at::CpuModel::I80286);
     },
     true, true},
    {"54h-6Ah zero, summed as 41h-6Ah",
     [](std::vector<uint8_t>& c, at::CpuModel) {
         for (int i = 0x54; i <= 0x6A; ++i) c[i] = 0x00;
         fix(c, at::CpuModel::I80386);
     },
     true, true},
};

TEST(ChipsetPage, IsKeptWhenValidAndReplacedByTheClassDefaultsWhenNot) {
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        for (const PageCase& c : kPageCases) {
            std::vector<uint8_t> cmos = testing_at::validCmos(cpu);
            c.change(cmos, cpu);
            at::BoardConfig board;
            board.cpu = cpu;
            ScriptedAt at(board, cmos);
            at.runProgram();
            const bool valid = cpu == at::CpuModel::I80386 ? c.valid386 : c.valid286;
            const std::vector<uint8_t> after = at.cmosBytes();
            SCOPED_TRACE(std::string(c.name) + (cpu == at::CpuModel::I80386 ? " (386)" : " (286)"));
            // An invalid page is replaced whole and not repaired: one wrong checksum byte is
            // enough to bring back the defaults in all 64 registers. A valid page must survive
            // byte for byte, checksum included.
            EXPECT_EQ(pageOf(after), valid ? pageOf(cmos) : defaultPage(cpu));
            // Nothing outside the page changes either way.
            EXPECT_TRUE(std::equal(cmos.begin() + 0x10, cmos.begin() + 0x40, after.begin() + 0x10));
            EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
        }
    }
}

TEST(ChipsetPage, ValidPageIsLoadedIntoTheImagesUnchanged) {
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        std::vector<uint8_t> cmos = testing_at::validCmos(cpu);
        // Gives neighbouring registers different values, so an image loaded from the wrong one
        // shows. 40h becomes E0h, which has bit 7 set as a valid page needs; from 60h on the
        // values wrap round to 00h.
        for (int i = 0x40; i < 0x7E; ++i) cmos[i] = static_cast<uint8_t>(0xA0 + i);
        cmos[0x4A] = 0xFF;  // only bit 7 has an image
        fix(cmos, cpu);
        at::BoardConfig board;
        board.cpu = cpu;
        ScriptedAt at(board, cmos);
        at.runProgram();
        const SetupSettings& s = setup.settings;
        EXPECT_EQ(s.shadowImage, cmos[0x40]);
        if (cpu == at::CpuModel::I80286) {
            EXPECT_EQ(s.bank01Image, cmos[0x4E]);
            EXPECT_EQ(s.bank23Image, cmos[0x50]);
            EXPECT_EQ(s.cmos4AImage, 0x80);
            EXPECT_EQ(s.memoryControlImage, cmos[0x4F]);
            EXPECT_EQ(s.cmos4DImage, cmos[0x4D]);
            EXPECT_EQ(s.emsAddressImage, cmos[0x51]);
            EXPECT_EQ(s.emsSizeImage, cmos[0x53]);
        } else {
            // 50h serves different banks on the two layouts: bank 2/3 on the 286, but bank 0/1
            // here, with bank 2/3 at 52h.
            EXPECT_EQ(s.bank01Image, cmos[0x50]);
            EXPECT_EQ(s.bank23Image, cmos[0x52]);
            // The images from here on have no register on this layout and must stay 0, although
            // the registers the 286 would load them from hold other values.
            EXPECT_EQ(s.cmos4AImage, 0);
            EXPECT_EQ(s.memoryControlImage, 0);
            EXPECT_EQ(s.cmos4DImage, 0);
            EXPECT_EQ(s.emsAddressImage, 0);
            EXPECT_EQ(s.emsSizeImage, 0);
        }
        // Writing the same bytes back would pass the comparisons above, so the accesses themselves
        // must show that loading only reads.
        for (const CmosAccess& a : cmosAccesses(at)) EXPECT_FALSE(a.write) << int(a.index);
    }
}

// ---- the defaults ---------------------------------------------------------

TEST(ChipsetPage, DefaultsRewriteThePageAndNothingElse) {
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        std::vector<uint8_t> cmos = testing_at::validCmos(cpu);
        // Starts at 10h to leave the clock and status registers as prepared. The page need not be
        // valid, as the routine is called directly and not through the check at start.
        for (int i = 0x10; i < 0x80; ++i) cmos[i] = static_cast<uint8_t>(i * 13 + 5);
        at::BoardConfig board;
        board.cpu = cpu;
        ScriptedAt at(board, cmos);
        setup.chipsetMode = ChipsetMode::Extended;
        setup.cpuClass = classOf(cpu);
        // Drops what was traced before the call, so that the counts and positions below begin with
        // the routine's first access.
        at.machine.trace.clear();
        const std::vector<uint8_t> before = at.cmosBytes();
        at.run(writeChipsetDefaults);
        const std::vector<uint8_t> after = at.cmosBytes();
        EXPECT_EQ(pageOf(after), defaultPage(cpu));
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x40, after.begin()));

        // 64 clears in ascending order with interrupts on, then the table and
        // the checksum with interrupts off, then interrupts on again.
        const std::vector<CmosAccess> accesses = cmosAccesses(at);
        std::vector<uint8_t> written;
        for (const CmosAccess& a : accesses) {
            EXPECT_GE(a.index, 0x40);
            EXPECT_LE(a.index, 0x7F);
            if (a.write) written.push_back(a.index);
        }
        // Stops the test here when there are fewer writes, since the loop and the iterator at 64
        // below would run past the end.
        ASSERT_GE(written.size(), 64u);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(written[i], 0x40 + i);
            // written and accesses share the index i only while no read comes before the 64th
            // clear. A read among the clears shifts them apart.
            EXPECT_EQ(accesses[i].value, 0x00);
            EXPECT_TRUE(accesses[i].interruptsEnabled);
        }
        std::vector<uint8_t> tableOrder;
        // The checksum pair is left out here and added after the table, because it must be written
        // last whatever the layout.
        for (auto [index, value] : cpu == at::CpuModel::I80386 ? kDefaults386 : kDefaults286)
            if (index < 0x7E) tableOrder.push_back(static_cast<uint8_t>(index));
        if (cpu == at::CpuModel::I80286) {
            tableOrder.clear();  // the whole of 40h-53h, zeros included
            for (int i = 0x40; i <= 0x53; ++i) tableOrder.push_back(static_cast<uint8_t>(i));
        }
        tableOrder.push_back(0x7E);
        tableOrder.push_back(0x7F);
        const std::vector<std::vector<uint8_t>> windows = writesPerInterruptWindow(at);
        // One window means that an interrupt cannot come between the table and its checksum and
        // find a page whose sum does not match.
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0], tableOrder);
        // The window leaves out writes made with interrupts on. Comparing everything after the
        // clears as well shows that there were none.
        EXPECT_EQ(std::vector<uint8_t>(written.begin() + 64, written.end()), tableOrder);
        EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
        // Covers reads too, so any register read back for the sum must also be read with
        // interrupts off.
        for (size_t i = 64; i < accesses.size(); ++i) EXPECT_FALSE(accesses[i].interruptsEnabled);
    }
}

// ---- the DRAM configuration class ------------------------------------------

// The classification table, first matching row wins. Fields: flag of bank
// 0/1, type of bank 2/3, flag of bank 2/3, type of bank 0/1; "*" is any value.
struct ClassRow {
    // Each pattern lists the digits it accepts, so "12" means 1 or 2 and not twelve.
    const char* flag01;
    const char* type23;
    const char* flag23;
    const char* type01;
    int dramClass;
};
// Order matters. The last row takes any type 2 or 3 in bank 2/3 and would hide classes 7 to 14 if
// it came before them. With the flag of bank 0/1 clear, bank 2/3 plays no part.
const ClassRow kClassTable[] = {
    {"0", "*", "*", "0", 1},  {"0", "*", "*", "12", 2},  {"0", "*", "*", "3", 3},
    {"1", "0", "*", "0", 1},  {"1", "0", "*", "1", 4},   {"1", "0", "*", "2", 5},
    {"1", "0", "*", "3", 6},  {"1", "1", "*", "*", 16},  {"1", "2", "0", "2", 7},
    {"1", "3", "0", "2", 8},  {"1", "3", "0", "3", 9},   {"1", "2", "1", "1", 10},
    {"1", "2", "1", "2", 11}, {"1", "3", "1", "1", 12},  {"1", "3", "1", "2", 13},
    {"1", "3", "1", "3", 14}, {"1", "23", "*", "*", 15},
};

// Works for one-digit values, and the fields are 0 to 3. The character searched for is never the
// terminating null, which strchr would find in any pattern.
bool fieldMatches(const char* pattern, int value) {
    return std::strcmp(pattern, "*") == 0 || std::strchr(pattern, '0' + value) != nullptr;
}

// Bits 7-6 of an image are the type and bit 5 the flag; bits 4-0 are ignored. For example A0h is
// type 2 with the flag set and 20h is type 0 with the flag set, which gives class 5.
int expectedClass(uint8_t bank01, uint8_t bank23) {
    const int type01 = bank01 >> 6, flag01 = (bank01 >> 5) & 1;
    const int type23 = bank23 >> 6, flag23 = (bank23 >> 5) & 1;
    for (const ClassRow& row : kClassTable) {
        if (fieldMatches(row.flag01, flag01) && fieldMatches(row.type23, type23) &&
            fieldMatches(row.flag23, flag23) && fieldMatches(row.type01, type01))
            return row.dramClass;
    }
    return 0;  // the table leaves no combination out; 0 fails the comparison
}

TEST(DramConfigClass, FollowsTheTableOverEveryPairOfBankImages) {
    setup = {};
    setup.chipsetMode = ChipsetMode::Extended;
    setup.cpuClass = CpuClass::Cpu286;
    int mismatches = 0;
    for (int bank01 = 0; bank01 < 256; ++bank01) {
        for (int bank23 = 0; bank23 < 256; ++bank23) {
            setup.settings.bank01Image = static_cast<uint8_t>(bank01);
            setup.settings.bank23Image = static_cast<uint8_t>(bank23);
            const int got = classifyDramConfig();
            // The counter goes up only on a mismatch, as && stops before it otherwise. The first
            // ten are printed, and the total checked at the end still counts the rest.
            if (got != expectedClass(bank01, bank23) && ++mismatches <= 10)
                ADD_FAILURE() << std::hex << "bank01 " << bank01 << " bank23 " << bank23 << std::dec
                              << ": class " << got << ", expected "
                              << expectedClass(bank01, bank23);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DramConfigClass, GivesTheClassesOfTheConfigurationsTheEditorsWrite) {
    // Bank 0/1: 256/000, 001MB/000, 256/064, 256/256, 001MB/001MB.
    const uint8_t bank01[] = {0x40, 0xC0, 0x60, 0xA0, 0xE0};
    // Bank 2/3: disabled, 256/000, 001MB/000, 256/256, 001MB/001MB.
    const uint8_t bank23[] = {0x00, 0x80, 0xC0, 0xA0, 0xE0};
    // Rows follow bank01 and columns bank23. The first two rows are constant because 40h and C0h
    // have bit 5 clear. In the third, 60h with A0h is type 1 and type 2 with both flags set, so
    // class 10.
    const int expected[5][5] = {
        {2, 2, 2, 2, 2},   {3, 3, 3, 3, 3},    {4, 15, 15, 10, 12},
        {5, 7, 8, 11, 13}, {6, 15, 9, 15, 14},
    };
    setup = {};
    setup.cpuClass = CpuClass::Cpu286;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            setup.settings.bank01Image = bank01[r];
            setup.settings.bank23Image = bank23[c];
            EXPECT_EQ(classifyDramConfig(), expected[r][c]) << r << "," << c;
        }
    }
    // The default bank 0/1 (type 2, no second bank) is the same configuration as 256/000;
    // a disabled bank 2/3 keeps its flag.
    setup.settings.bank01Image = 0x80;
    setup.settings.bank23Image = 0x10;
    EXPECT_EQ(classifyDramConfig(), 2);
    setup.settings.bank01Image = 0xA0;
    // 30h is type 0 with its flag set. The flag must not matter for a disabled bank, so the class
    // is that of A0h with 00h.
    setup.settings.bank23Image = 0x30;
    EXPECT_EQ(classifyDramConfig(), 5);
}

// ---- writing the images back ------------------------------------------------

ScriptedAt* gAt = nullptr;

// Call it after setup has been reset, which would undo the mode and class set here, and right
// before the store, so that the trace holds the store's accesses alone.
void prepareStore(ScriptedAt& at, at::CpuModel cpu) {
    setup.chipsetMode = ChipsetMode::Extended;
    setup.cpuClass = classOf(cpu);
    at.machine.trace.clear();
    gAt = &at;
}

TEST(StoreChipsetImages, Writes286RegistersInOrderWithInterruptsOffAndAValidChecksum) {
    std::vector<uint8_t> cmos = testing_at::validCmos(at::CpuModel::I80286);
    // Fills the page with recognisable values, so that registers the store must leave alone can be
    // told from ones it cleared.
    for (int i = 0x41; i < 0x7E; ++i) cmos[i] = static_cast<uint8_t>(i ^ 0x5C);
    fix(cmos, at::CpuModel::I80286);
    ScriptedAt at(at::BoardConfig{}, cmos);
    setup = {};
    setup.settings.shadowImage = 0x88;
    setup.settings.bank01Image = 0x6F;
    // Bit 5 is clear here, so bit 4 is not added and C3h must reach 50h as it is.
    setup.settings.bank23Image = 0xC3;
    setup.settings.cmos4AImage = 0x80;
    // With every bit set, the expected BFh shows that bit 6 is cleared and nothing else is
    // touched.
    setup.settings.memoryControlImage = 0xFF;
    setup.settings.cmos4DImage = 0xF0;
    setup.settings.emsAddressImage = 0x5A;
    setup.settings.emsSizeImage = 0x60;
    prepareStore(at, at::CpuModel::I80286);
    at.run(storeChipsetImages);

    const std::vector<std::vector<uint8_t>> windows = writesPerInterruptWindow(at);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0],
              (std::vector<uint8_t>{0x40, 0x4E, 0x50, 0x4A, 0x4F, 0x4D, 0x51, 0x53, 0x7E, 0x7F}));
    for (const CmosAccess& a : cmosAccesses(at)) EXPECT_FALSE(a.interruptsEnabled) << int(a.index);
    EXPECT_TRUE(at.machine.cpu.interruptsEnabled());

    const std::vector<uint8_t> after = at.cmosBytes();
    EXPECT_EQ(after[0x40], 0x88);
    EXPECT_EQ(after[0x4E], 0x6F);
    EXPECT_EQ(after[0x50], 0xC3);
    EXPECT_EQ(after[0x4A], 0x80);
    EXPECT_EQ(after[0x4F], 0xBF);  // shadow RAM in use: bit 6 cleared
    EXPECT_EQ(after[0x4D], 0xF0);
    EXPECT_EQ(after[0x51], 0x5A);
    EXPECT_EQ(after[0x53], 0x60);
    // The sum takes in registers the store did not write, such as 41h and 45h, so it must cover
    // the whole range and not just the images.
    EXPECT_TRUE(pageChecksumRight(after, at::CpuModel::I80286));
    // Registers without an image keep what the BIOS put there.
    for (int i : {0x41, 0x45, 0x49, 0x4B, 0x4C, 0x52, 0x54, 0x6A, 0x7D})
        EXPECT_EQ(after[i], cmos[i]) << std::hex << i;
}

TEST(StoreChipsetImages, Writes386RegistersInOrderAndSumsThroughRegister6Ah) {
    std::vector<uint8_t> cmos = testing_at::validCmos(at::CpuModel::I80386);
    for (int i = 0x41; i < 0x7E; ++i) cmos[i] = static_cast<uint8_t>(i * 3);
    fix(cmos, at::CpuModel::I80386);
    at::BoardConfig board;
    board.cpu = at::CpuModel::I80386;
    ScriptedAt at(board, cmos);
    setup = {};
    setup.settings.shadowImage = 0x80;
    setup.settings.bank01Image = 0xA0;  // would be class 5 on the other layout
    // On the 286 layout bit 5 would bring bit 4 with it and make this 30h.
    setup.settings.bank23Image = 0x20;
    // This image has no register on the 386 layout; 4Fh must keep EDh (4Fh * 3), not receive 55h.
    setup.settings.memoryControlImage = 0x55;
    prepareStore(at, at::CpuModel::I80386);
    at.run(storeChipsetImages);

    const std::vector<std::vector<uint8_t>> windows = writesPerInterruptWindow(at);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], (std::vector<uint8_t>{0x40, 0x50, 0x52, 0x7E, 0x7F}));
    const std::vector<uint8_t> after = at.cmosBytes();
    EXPECT_EQ(after[0x40], 0x80);
    EXPECT_EQ(after[0x50], 0xA0);
    EXPECT_EQ(after[0x52], 0x20);  // no commit-time bits on this layout
    EXPECT_EQ(after[0x4F], cmos[0x4F]);
    EXPECT_TRUE(pageChecksumRight(after, at::CpuModel::I80386));
    for (int i = 0x41; i <= 0x7D; ++i) {
        if (i == 0x50 || i == 0x52) continue;
        EXPECT_EQ(after[i], cmos[i]) << std::hex << i;
    }
}

// Bit 6 of 4Fh is set only with shadow RAM off (40h = 80h exactly) and class
// 5; bit 4 of 50h is set whenever bit 5 is and otherwise kept. Every other bit
// goes out as the image holds it.
TEST(StoreChipsetImages, DerivesTheCommitBitsOverEveryPairOfBankImages) {
    ScriptedAt at;
    setup = {};
    prepareStore(at, at::CpuModel::I80286);
    // The check reads the registers and not the trace, which would otherwise grow through more
    // than 65,000 stores.
    at.machine.trace.enabled = false;
    int mismatches = 0;
    auto check = [&](uint8_t shadow, int bank01, int bank23) {
        // Mixes both bank values so that bit 6 goes in set for some pairs and clear for others,
        // which tests both setting and clearing it.
        const uint8_t control = static_cast<uint8_t>(bank01 ^ bank23 ^ 0x4B);
        setup.settings.shadowImage = shadow;
        // The images are filled afresh for each call because the store puts its derived bits back
        // into them, and these would carry over into the next pair.
        setup.settings.bank01Image = static_cast<uint8_t>(bank01);
        setup.settings.bank23Image = static_cast<uint8_t>(bank23);
        setup.settings.memoryControlImage = control;
        at.run(storeChipsetImages);
        // Bank 0/1 A0h with bank 2/3 20h is class 5 and makes control CBh. With shadow 80h, 4Fh
        // must stay CBh; with shadow 81h it must become 8Bh.
        const bool bit6 = shadow == 0x80 && expectedClass(bank01, bank23) == 5;
        const uint8_t want4F = static_cast<uint8_t>((control & ~0x40) | (bit6 ? 0x40 : 0));
        // 20h must go out as 30h, while 10h keeps its bit 4 although bit 5 is clear.
        const uint8_t want50 = static_cast<uint8_t>(bank23 | ((bank23 & 0x20) ? 0x10 : 0));
        const uint8_t got4F = at.cmos(0x4F), got50 = at.cmos(0x50);
        if ((got4F != want4F || got50 != want50 || at.cmos(0x4E) != bank01) && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "shadow " << int(shadow) << " bank01 " << bank01
                          << " bank23 " << bank23 << ": 4Fh " << int(got4F) << " (want "
                          << int(want4F) << "), 50h " << int(got50) << " (want " << int(want50)
                          << ")";
    };
    for (int bank01 = 0; bank01 < 256; ++bank01)
        for (int bank23 = 0; bank23 < 256; ++bank23) check(0x80, bank01, bank23);
    // Any other shadow value counts as shadow RAM in use, bit 7 and stray bits included.
    for (uint8_t shadow : {0x81, 0x88, 0x84, 0x8C, 0x90, 0xC0, 0x00, 0x08, 0xFF})
        for (int bank01 : {0xA0, 0xA5, 0xBF, 0x40})
            for (int bank23 : {0x00, 0x20, 0x3F, 0x80}) check(shadow, bank01, bank23);
    EXPECT_EQ(mismatches, 0);
    // The derived bits reach the images as well as the registers.
    setup.settings.shadowImage = 0x80;
    // A class 5 pair with shadow RAM off, so both derived bits apply: 2Bh gains bit 6 and becomes
    // 6Bh, and 20h gains bit 4 and becomes 30h.
    setup.settings.bank01Image = 0xA0;
    setup.settings.bank23Image = 0x20;
    setup.settings.memoryControlImage = 0x2B;
    at.run(storeChipsetImages);
    EXPECT_EQ(setup.settings.memoryControlImage, 0x6B);
    EXPECT_EQ(setup.settings.bank23Image, 0x30);
}

// 4Ah has an image of its bit 7 only: a commit after the load writes bits 6-0 as 0.
TEST(StoreChipsetImages, WritesRegister4AWithBits6To0Clear) {
    for (uint8_t stored : {0xFF, 0x7F, 0x80, 0x01}) {
        std::vector<uint8_t> cmos = testing_at::validCmos();
        cmos[0x4A] = stored;
        fix(cmos, at::CpuModel::I80286);
        ScriptedAt at(at::BoardConfig{}, cmos);
        at.runProgram();
        // Relies on the images the run has just loaded into setup, so setup must not be reset
        // between the two calls.
        at.run(storeChipsetImages);
        EXPECT_EQ(at.cmos(0x4A), stored & 0x80) << std::hex << int(stored);
        // The stored byte may differ from the one the old checksum covered (FFh becomes 80h), so
        // the sum must be taken from what was written.
        EXPECT_TRUE(pageChecksumRight(at.cmosBytes(), at::CpuModel::I80286));
    }
}

// ---- Basic mode ------------------------------------------------------------

TEST(ChipsetPage, BasicModeNeverSelectsARegisterOfThePage) {
    for (bool lostPower : {false, true}) {
        std::vector<uint8_t> cmos = testing_at::validCmos();
        cmos[0x40] = 0x00;  // an invalid page: Extended mode would rewrite it
        at::BoardConfig board;
        board.chipsetPorts = at::ChipsetPorts::PulledLow;
        // Losing power clears all 128 bytes, not just the page, so the start-up path for a lost
        // configuration must keep away from the page too.
        if (lostPower) cmos.assign(128, 0x00);
        ScriptedAt at(board, cmos, lostPower);
        at.type("x");
        at.runProgram();
        EXPECT_EQ(setup.chipsetMode, ChipsetMode::Basic);
        // Comparing bytes alone would miss reads and writes of equal values, so the test also
        // requires that no index from 40h up is ever selected.
        EXPECT_FALSE(indexSelectedAtOrAbove(at, 0x40)) << "lost power " << lostPower;
        EXPECT_EQ(pageOf(at.cmosBytes()), pageOf(cmos));
    }
}

}  // namespace
