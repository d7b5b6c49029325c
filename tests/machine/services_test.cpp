// The services as the program calls them on the virtual AT: keyboard and DOS
// input with scripted keys, the clock BIOS, the run's ends, the trace and POST.
#include "platform/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/machine.h"
#include "platform/setup_settings.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using at::RunEnd;
using at::TraceKind;
using testing_at::ScriptedAt;
using testing_at::validCmos;

// What the entry functions below saw; they are plain functions run on the machine.
std::vector<int> seen;

// A key without a character gives 00h first and its scan code on the next call: F1 arrives as 00h,
// 3Bh and Alt+B as 00h, 30h. Ctrl+C is an ordinary 03h here and does not end the program. The grey
// Left key, pushed straight into the keyboard, is read before the typed ones although type() was
// called first.
TEST(Services, DosInputGivesKeysWithoutACharacterInTwoCalls) {
    ScriptedAt at;
    at.type("a{F1}{Ctrl-C}{Alt-B}{Enter}");
    at.machine.keyboard.push(at::keyWord(0x4B, 0xE0));  // grey Left of an enhanced keyboard
    seen.clear();
    at::RunResult r = at.run([] {
        // The loop has no exit of its own: the run ends inside the read when no key is left, and
        // seen keeps what was stored until then.
        for (;;) seen.push_back(dosReadCharNoEcho());
    });
    EXPECT_EQ(r.end, RunEnd::KeysRanOut);
    EXPECT_EQ(seen, (std::vector<int>{0x00, 0x4B, 'a', 0x00, 0x3B, 0x03, 0x00, 0x30, 0x0D}));
}

// The scan code is in the high byte and the character in the low one: '7' is 08h and 37h, so
// 0837h, while PgDn has no character and leaves the low byte 00h.
TEST(Services, BiosReadKeyGivesTheWholeWord) {
    ScriptedAt at;
    at.type("{PgDn}7{Esc}");
    seen.clear();
    at.run([] {
        for (;;) seen.push_back(biosReadKey());
    });
    EXPECT_EQ(seen, (std::vector<int>{0x5100, 0x0837, 0x011B}));
}

// A polling prompt sees a wait pass before the next key; a blocking read
// passes the wait and takes the key.
TEST(Services, WaitStepsMoveTimeBeforeTheNextKey) {
    ScriptedAt at;
    at.type("{Wait 2}x{Wait 0.5}y");
    seen.clear();
    at::RunResult r = at.run([] {
        for (;;) {
            uint8_t h, m, s;
            bool key = biosKeyWaiting();
            biosReadClockTime(&h, &m, &s);
            // A poll without a key stores the seconds negated, so that clock readings and
            // characters can share one list. The first poll lets the two seconds pass and stores
            // -2, the next takes 'x'; the half second then gives -2 again before 'y'.
            seen.push_back(key ? dosReadCharNoEcho() : -s);
        }
    });
    EXPECT_EQ(r.end, RunEnd::KeysRanOut);
    EXPECT_EQ(seen, (std::vector<int>{-2, 'x', -2, 'y'})) << "half a second shows no new second";
    EXPECT_EQ(at.virtualSeconds(), 2);

    // Here nothing polls: the one read waits through the three seconds by itself, so the clock
    // already shows 3 when 'q' has been returned.
    ScriptedAt blocking;
    blocking.type("{Wait 3}q");
    seen.clear();
    blocking.run([] {
        seen.push_back(dosReadCharNoEcho());
        uint8_t h, m, s;
        biosReadClockTime(&h, &m, &s);
        seen.push_back(s);
    });
    EXPECT_EQ(seen, (std::vector<int>{'q', 3}));
}

// One machine is run several times over, so an ended run must leave it fit for the next.
TEST(Services, TheRunEndsAsTheProgramOrTheHostSays) {
    ScriptedAt at;
    EXPECT_EQ(at.run([] { dosTerminate(7); }).exitStatus, 7);
    EXPECT_EQ(at.run([] { dosTerminate(7); }).end, RunEnd::Terminated);
    EXPECT_EQ(at.run([] { jumpToResetEntry(); }).end, RunEnd::Restarted);
    EXPECT_EQ(at.run([] { dosDisplayChar('r'); }).end, RunEnd::Returned);
    // The stop is asked for before the run begins. The run ends at its first service call, and
    // that call is still the last event in the trace.
    at.machine.stop(RunEnd::Stopped);
    EXPECT_EQ(at.run([] { biosKeyWaiting(); }).end, RunEnd::Stopped);
    EXPECT_EQ(at.machine.trace.events.back().kind, TraceKind::Service);
}

// The '$' ends a DOS string, so the words after it must not appear. One bell comes from the \a
// inside the string and one from the single character 07h; neither moves the cursor, which is why
// D lands right behind C.
TEST(Services, OutputShortPauseAndBell) {
    ScriptedAt at;
    at.machine.video.setCursorPosition(0, 4, 0);
    at.run([] {
        dosDisplayString("AB\r\nC\a$not this$");
        dosDisplayChar('D');
        dosDisplayChar(0x07);
        cpuCountDown();
        cpuCountDown();
    });
    EXPECT_EQ(at.row(4), "AB");
    EXPECT_EQ(at.row(5), "CD");
    EXPECT_EQ(at.bells(), 2);
    EXPECT_EQ(at.time.micros(), 100000) << "two countdowns: a tenth of a second";
}

// Page 2 is the active one. Moving the cursor of page 0 must leave that of page 2 at row 7, column
// 3, and the repeated write must not move it either, so '!' replaces the first of the four '='
// signs.
TEST(Services, VideoServicesAddressTheirPage) {
    ScriptedAt at;
    at.machine.video.selectPage(2);
    seen.clear();
    at.run([] {
        biosSetCursorPosition(2, 7, 3);
        biosWriteCharRepeat(2, '=', 4);
        biosSetCursorPosition(0, 1, 1);
        biosSetCursorShape(0x2000);
        uint16_t shape;
        uint8_t row, column, mode, columns, page;
        biosReadCursor(2, &shape, &row, &column);
        biosReadVideoState(&mode, &columns, &page);
        seen = {shape, row, column, mode, columns, page};
        dosDisplayChar('!');
        // Scrolls rows 7 and 8 down by one: the text of row 7 moves to row 8 and row 7 is left
        // blank.
        biosScrollDown(1, 0x07, 7, 0, 8, 79);
    });
    EXPECT_EQ(seen, (std::vector<int>{0x2000, 7, 3, 3, 80, 2}));
    EXPECT_EQ(at.row(7), "");
    EXPECT_EQ(at.row(8), "   !===");
}

TEST(Services, ClockBiosOnTheRtcRegisters) {
    std::vector<uint8_t> cmos = validCmos();
    cmos[0x0B] = 0x7D;  // SET, PIE, AIE, UIE, SQWE, binary, DSE
    ScriptedAt at({}, cmos);
    seen.clear();
    // Arguments are BCD, as the registers hold them afterwards: 23:59:58 on 28 February 2001. For
    // register B, 7Dh & 62h = 60h, and with 02h and the kept DSE bit 01h that makes 63h.
    at.run([] {
        biosSetClockTime(0x23, 0x59, 0x58, 1);
        biosSetClockDate(0x20, 0x01, 0x02, 0x28);
    });
    EXPECT_EQ(at.cmos(0x0B), 0x63) << "B & 62h | 02h | DSE: BCD, 24 h, running";
    EXPECT_TRUE(at.machine.rtc.dirty);
    EXPECT_EQ(at.cmos(0x04), 0x23);
    EXPECT_EQ(at.cmos(0x02), 0x59);
    EXPECT_EQ(at.cmos(0x00), 0x58);
    EXPECT_EQ(at.cmos(0x07), 0x28);
    EXPECT_EQ(at.cmos(0x08), 0x02);
    EXPECT_EQ(at.cmos(0x09), 0x01);
    EXPECT_EQ(at.cmos(0x32), 0x20);
    // Three seconds carry through every field: 23:59:58 becomes 00:00:01, and since 2001 is no
    // leap year the day after 28 February is 1 March.
    at.time.advance(3'000'000);
    at.run([] {
        uint8_t c, y, m, d, h, mi, s;
        biosReadClockDate(&c, &y, &m, &d);
        biosReadClockTime(&h, &mi, &s);
        seen = {c, y, m, d, h, mi, s};
    });
    EXPECT_EQ(seen, (std::vector<int>{0x20, 0x01, 0x03, 0x01, 0x00, 0x00, 0x01}));
    // The clock read is the last service of the run, so the last event's value is the carry it
    // returned.
    EXPECT_EQ(at.machine.trace.events.back().value, 0) << "no carry: the clock runs";

    // Clears the divider bits of register A, which stops the clock; the read must then report
    // carry.
    at.machine.rtc.poke(0x0A, 0x06);
    at.run([] {
        uint8_t h, mi, s;
        biosReadClockTime(&h, &mi, &s);
    });
    EXPECT_EQ(at.machine.trace.events.back().value, 1) << "carry: the clock is stopped";
}

TEST(Services, TraceHoldsPortsAndTheInterruptFlag) {
    ScriptedAt at;
    // Drops what was recorded earlier, so that the indexes below count from the run's first event.
    at.machine.trace.clear();
    at.run([] {
        cpuDisableInterrupts();
        portOut(0x70, 0x0E);
        portIn(0x71);
        cpuEnableInterrupts();
        cpuLoadFlags(0x7000);
        // The inner read is an argument of the write and so comes first: event 5 is the read of
        // port 21h and event 6 the write.
        portOut(0x21, portIn(0x21));
        cpuEnableInterrupts();
    });
    // interruptsEnabled holds the flag as it was before the event took effect. That is why the
    // first event, which turns interrupts off, shows true, and the last, which turns them on,
    // shows false.
    const auto& e = at.machine.trace.events;
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].kind, TraceKind::DisableInterrupts);
    EXPECT_TRUE(e[0].interruptsEnabled) << "before the CLI";
    EXPECT_EQ(e[1].kind, TraceKind::PortOut);
    EXPECT_EQ(e[1].port, 0x70);
    EXPECT_EQ(e[1].value, 0x0E);
    EXPECT_FALSE(e[1].interruptsEnabled);
    EXPECT_EQ(e[2].kind, TraceKind::PortIn);
    EXPECT_EQ(e[2].value, 0x00) << "0Eh of a valid CMOS";
    EXPECT_EQ(e[4].kind, TraceKind::LoadFlags);
    EXPECT_EQ(e[4].value16, 0x7000);
    EXPECT_TRUE(e[5].kind == TraceKind::PortIn && e[5].port == 0x21);
    EXPECT_FALSE(e[5].interruptsEnabled) << "POPF of 7000h cleared IF";
    EXPECT_TRUE(e[7].interruptsEnabled == false && e[7].kind == TraceKind::EnableInterrupts);
}

// The host's machine keeps no record of what the program does: a run of any
// length costs the same memory.
TEST(Services, AMachineOfTheHostKeepsNoTrace) {
    class Keys : public at::HostHooks {
    public:
        explicit Keys(at::Machine& m) : m_(m) {}
        // Supplies one key per call, so the keyboard never has to hold all 200. The false after
        // the last one ends the run with KeysRanOut; without it the menu would ask forever.
        bool waitForKey(bool) override {
            if (left_ == 0) return false;
            --left_;
            m_.keyboard.push(at::keyWord(0x10, 'Q'));  // no item: the menu asks again
            return true;
        }
        void busyWait(int64_t) override {}
        void bell() override {}

    private:
        at::Machine& m_;
        int left_ = 200;
    };
    at::VirtualTime time;
    at::Machine machine(at::BoardConfig{}, time);
    Keys keys(machine);
    machine.setHooks(&keys);
    machine.rtc.load(validCmos());
    machine.powerOn(false);
    // setup is global and may hold what an earlier test left, so the program gets a fresh state.
    setup = ProgramState{};
    EXPECT_EQ(machine.run(setupMain).end, RunEnd::KeysRanOut);
    // Capacity is tested and not size: a list that had been filled and then cleared would be empty
    // too, but would still own memory.
    EXPECT_EQ(machine.trace.events.capacity(), 0u);
}

// One CMOS content and the diagnostic byte (0Eh) expected after POST. With fixChecksum the sum is
// made right again after the changes, so that a row shows just the fault it names.
struct PostCase {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> bytes;  // changes to a valid CMOS
    bool fixChecksum;
    uint8_t diagnosticAfter;
};

TEST(Post, DiagnosticBits) {
    // POST sets or clears bits 7, 6 and 2 and keeps the others: FFh on a good CMOS becomes FFh &
    // ~C4h = 3Bh. A row changes few bytes, the rest come from validCmos: day 31h alone is invalid
    // because the month there is June. The leap year rows need the century as well: year 00 fails
    // as 1900 and passes as 2000. In binary mode 59h is second 89, though it would be a valid 59
    // in BCD.
    const PostCase cases[] = {
        {"valid", {}, true, 0x00},
        {"other bits kept", {{0x0E, 0xFF}}, true, 0x3B},
        {"bad checksum", {{0x10, 0x44}}, false, 0x40},
        {"checksum matches again", {{0x0E, 0x40}}, true, 0x00},
        {"second 60", {{0x00, 0x60}}, true, 0x04},
        {"minute not BCD", {{0x02, 0x5A}}, true, 0x04},
        {"hour 24", {{0x04, 0x24}}, true, 0x04},
        {"day 0", {{0x07, 0x00}}, true, 0x04},
        {"June 31", {{0x07, 0x31}}, true, 0x04},
        {"Feb 29 1990", {{0x08, 0x02}, {0x07, 0x29}}, true, 0x04},
        {"Feb 29 1992", {{0x08, 0x02}, {0x07, 0x29}, {0x09, 0x92}}, true, 0x00},
        {"Feb 29 1900", {{0x08, 0x02}, {0x07, 0x29}, {0x09, 0x00}}, true, 0x04},
        {"Feb 29 2000", {{0x08, 0x02}, {0x07, 0x29}, {0x09, 0x00}, {0x32, 0x20}}, true, 0x00},
        {"month 13", {{0x08, 0x13}}, true, 0x04},
        {"century not BCD", {{0x32, 0x1A}}, true, 0x04},
        {"time invalid, was marked", {{0x0E, 0x04}}, true, 0x00},
        {"12 h: 12 PM", {{0x0B, 0x00}, {0x04, 0x92}}, true, 0x00},
        {"12 h: hour 0", {{0x0B, 0x00}, {0x04, 0x00}}, true, 0x04},
        {"12 h: hour 13", {{0x0B, 0x00}, {0x04, 0x13}}, true, 0x04},
        {"binary",
         {{0x0B, 0x06}, {0x04, 0x17}, {0x07, 0x1F}, {0x08, 0x07}, {0x09, 0x5A}, {0x32, 0x13}},
         true,
         0x00},
        {"binary second 89",
         {{0x0B, 0x06},
          {0x04, 0x17},
          {0x07, 0x1F},
          {0x08, 0x07},
          {0x09, 0x5A},
          {0x32, 0x13},
          {0x00, 0x59}},
         true,
         0x04},
    };
    for (const PostCase& c : cases) {
        std::vector<uint8_t> cmos = validCmos();
        for (auto [index, value] : c.bytes) cmos[index] = value;
        if (c.fixChecksum) testing_at::fixStandardChecksum(cmos);
        ScriptedAt at({}, cmos);
        EXPECT_EQ(at.cmos(0x0E), c.diagnosticAfter) << c.what;
        // POST may have rewritten the diagnostic byte, but that must not count as a change to the
        // CMOS.
        EXPECT_FALSE(at.machine.rtc.dirty) << c.what;
    }
}

TEST(Post, LostContentIsMarkedAndTheChecksumNotTested) {
    // The third argument says that power was lost. 84h is bit 7 for that plus bit 2 for the clock,
    // whose day and month are zero.
    ScriptedAt at({}, std::vector<uint8_t>(128, 0x00), true);
    EXPECT_EQ(at.cmos(0x0E), 0x84) << "power lost, and a zero clock is no valid time";
    // An all-zero CMOS has a matching sum, so it cannot show whether the sum was tested. This one
    // has a wrong sum and a valid clock, and still only bit 7 is set.
    std::vector<uint8_t> bad = validCmos();
    bad[0x10] = 0x99;
    bad[0x0E] = 0x00;
    ScriptedAt lost({}, bad, true);
    EXPECT_EQ(lost.cmos(0x0E), 0x80) << "bit 6 stays as stored while bit 7 is set";
}

TEST(ScriptedAt, ValidCmosPassesPostOnBothBoards) {
    for (at::CpuModel cpu : {at::CpuModel::I80286, at::CpuModel::I80386}) {
        std::vector<uint8_t> cmos = validCmos(cpu);
        EXPECT_EQ(cmos.size(), 128u);
        const bool is386 = cpu == at::CpuModel::I80386;
        EXPECT_EQ(cmos[0x7E], is386 ? 0x04 : 0x02);
        EXPECT_EQ(cmos[0x7F], is386 ? 0xDE : 0x2C);
        EXPECT_EQ(cmos[0x40] & 0x80, 0x80);
        // The board gets the processor that the CMOS was made for.
        at::BoardConfig board;
        board.cpu = cpu;
        ScriptedAt at(board, cmos);
        EXPECT_EQ(at.cmos(0x0E), 0x00);
        EXPECT_EQ(at.cmos(0x2E) << 8 | at.cmos(0x2F), 0x0113) << "24h + 61h + 80h + 02h + 0Ch";
    }
}

TEST(ScriptedAt, EditorRunsOnAPreparedScreen) {
    at::BoardConfig board;
    board.cpu = at::CpuModel::I80386;
    ScriptedAt at(board);
    // Text from before the run, which must be gone when the editor starts.
    at.machine.video.putText(0, 12, 0, "left over");
    at.type("x");
    seen.clear();
    at::RunResult r = at.runEditor([] {
        uint16_t shape;
        uint8_t row, column;
        biosReadCursor(setup.displayPage, &shape, &row, &column);
        // The elements of a braced list are evaluated from left to right, so the key is read last,
        // after the state and cursor have been taken.
        seen = {int(setup.chipsetMode), int(setup.cpuClass), shape, row, column,
                dosReadCharNoEcho()};
    });
    EXPECT_EQ(r.end, RunEnd::Returned);
    EXPECT_EQ(seen, (std::vector<int>{int(ChipsetMode::Extended), int(CpuClass::Cpu386), 0x0607, 2,
                                      0, 'x'}));
    EXPECT_EQ(at.row(0), testing_at::kBanner386);
    // The whole screen equals its first row: nothing but the banner is left, and the text on row
    // 12 was cleared.
    EXPECT_EQ(at.screenText(), at.row(0));
    EXPECT_FALSE(at.machine.rtc.dirty);
}

}  // namespace
