// The CMOS check at start: the diagnostic report and its key wait, the
// standard defaults after a power loss or a checksum failure, the chipset
// page check and the working copy loaded from CMOS.
#include "control/cmos_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/services.h"
#include "platform/setup_settings.h"
#include "support/menu_screens.h"
#include "support/scripted_at.h"

namespace {

using testing_at::kBanner286;
using testing_at::ScriptedAt;

// The six messages stand in the order of their bits in register 0Eh, from bit 7 for the lost power
// down to bit 2 for the invalid time. The report prints them in this order too.
const std::string kLostPower = "RTC chip lost power.";
const std::string kChecksum = "RTC Checksum mismatch.";
const std::string kConfiguration = "Incorrect configuration.";
const std::string kMemorySize = "Memory size mismatch.";
const std::string kFixedDisk = "Fixed Disk Adapter/Drive C failed.";
const std::string kTimeInvalid = "Time invalid.";
const std::string kStrike = "Strike any key to continue ...";

// Keeps only the low byte, so a 16-bit service number can be passed whole: 0x1A05 gives "05", and
// its high byte is shifted down by the caller to give "1A".
std::string hex2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// The run as tokens: "R0E"/"W0E" for a CMOS read or write of a register,
// "S1A05" for a clock service.
std::vector<std::string> cmosTokens(const ScriptedAt& at) {
    std::vector<std::string> out;
    // Port 71h carries only data. The register it belongs to is the value last written to port
    // 70h, so the events must be walked in order with that value remembered.
    uint8_t index = 0;
    for (const at::TraceEvent& e : at.machine.trace.events) {
        if (e.kind == at::TraceKind::PortOut && e.port == 0x70) index = e.value;
        if (e.kind == at::TraceKind::PortOut && e.port == 0x71) out.push_back("W" + hex2(index));
        if (e.kind == at::TraceKind::PortIn && e.port == 0x71) out.push_back("R" + hex2(index));
        // The high byte of a service is the interrupt number and the low byte the function.
        // Setting the clock this way yields an S token and no W tokens, even though the date and
        // time registers change.
        if (e.kind == at::TraceKind::Service && (e.service >> 8) == 0x1A)
            out.push_back("S" + hex2(e.service >> 8) + hex2(e.service));
    }
    return out;
}

// Counts data writes made through port 71h. Clock services are not included, so a test that must
// rule them out looks for their S tokens as well.
int countWrites(const std::vector<std::string>& tokens) {
    int n = 0;
    for (const std::string& t : tokens)
        if (t[0] == 'W') ++n;
    return n;
}

bool hasToken(const std::vector<std::string>& tokens, const std::string& token) {
    for (const std::string& t : tokens)
        if (t == token) return true;
    return false;
}

// Compares interrupt and function together: 0x2107 is interrupt 21h, function 07h, the DOS key
// read without echo.
int serviceCount(const ScriptedAt& at, uint16_t service) {
    int n = 0;
    for (const at::TraceEvent& e : at.machine.trace.events)
        if (e.kind == at::TraceKind::Service && e.service == service) ++n;
    return n;
}

// Each stretch of the run with interrupts disabled, described by what it did:
// "probe" (the chipset probe through 21h-23h), "cmos:40,41,..." (the CMOS
// registers written), or "flags" (no port touched: the processor test).
std::vector<std::string> interruptWindows(const ScriptedAt& at) {
    std::vector<std::string> windows;
    bool inside = false;
    std::string ports, writes;
    uint8_t index = 0;
    // Names the window just ended and empties both strings for the next one. CMOS writes take
    // precedence, and the probe is recognised by its exact port order 21, 22, 23, 22, 23, 21, so a
    // changed probe shows up as a "ports:" entry instead.
    auto close = [&] {
        if (!writes.empty())
            windows.push_back("cmos:" + writes);
        else if (ports == "21 22 23 22 23 21 ")
            windows.push_back("probe");
        else if (ports.empty())
            windows.push_back("flags");
        else
            windows.push_back("ports:" + ports);
        ports.clear();
        writes.clear();
    };
    for (const at::TraceEvent& e : at.machine.trace.events) {
        // A window opens at the first event recorded with interrupts off and ends at the first one
        // with them on again. That closing event is not counted as part of the window.
        if (!e.interruptsEnabled && !inside) inside = true;
        if (e.interruptsEnabled && inside) {
            inside = false;
            close();
        }
        if (!inside) continue;
        if (e.kind == at::TraceKind::PortOut || e.kind == at::TraceKind::PortIn) {
            // The index is followed inside windows only, so a CMOS write is expected to select its
            // register within the same window.
            if (e.port == 0x70 && e.kind == at::TraceKind::PortOut) index = e.value;
            if (e.port == 0x71 && e.kind == at::TraceKind::PortOut)
                writes += (writes.empty() ? "" : ",") + hex2(index);
            if (e.port != 0x70 && e.port != 0x71) ports += hex2(e.port) + " ";
        }
    }
    // A run that ends with interrupts still off has no closing event, so its last window is closed
    // here and still appears in the result.
    if (inside) close();
    return windows;
}

// The window expected when the chipset page gets its defaults: all registers written in one
// stretch with interrupts off, with 7Eh and 7Fh last. A 386 board gets the 11 registers listed, a
// 286 board the 20 from 40h to 53h.
std::string tableWindow(bool cpu386) {
    std::string w = "cmos:";
    const int regs386[] = {0x40, 0x41, 0x45, 0x46, 0x48, 0x49, 0x4D, 0x4E, 0x4F, 0x50, 0x6A};
    if (cpu386) {
        for (int r : regs386) w += hex2(r) + ",";
    } else {
        for (int r = 0x40; r <= 0x53; ++r) w += hex2(r) + ",";
    }
    return w + "7E,7F";
}

// Works on its own copy and returns it. The seconds register lies outside the range 10h-2Dh that
// the standard checksum covers, so the checksum stays right and only bit 2 is provoked.
std::vector<uint8_t> timeInvalid(std::vector<uint8_t> cmos) {
    cmos[0x00] = 0x7A;  // not a BCD second
    return cmos;
}

// ---- the diagnostic report -------------------------------------------------

struct ReportCase {
    const char* name;
    uint8_t stored;    // 0Eh as the image holds it
    bool contentLost;  // the battery ran down: POST sets bit 7
    bool badChecksum;  // POST sets bit 6
    bool badTime;      // POST sets bit 2
    std::vector<std::string> messages;
};

// The expected messages follow from the stored byte plus what POST adds. In "all six", 0x7B
// supplies bits 6 to 3 and the silent bits 1 and 0, the lost content adds bit 7 and the bad time
// bit 2, which makes 0xFF.
const ReportCase kReportCases[] = {
    {"nothing", 0x00, false, false, false, {}},
    {"only bits 1 and 0", 0x03, false, false, false, {}},
    {"configuration", 0x20, false, false, false, {kConfiguration}},
    {"fixed disk and bit 0", 0x09, false, false, false, {kFixedDisk}},
    {"bits 5-2", 0x38, false, false, true, {kConfiguration, kMemorySize, kFixedDisk, kTimeInvalid}},
    {"checksum", 0x00, false, true, false, {kChecksum}},
    {"checksum and memory", 0x10, false, true, false, {kChecksum, kMemorySize}},
    {"all six",
     0x7B,
     true,
     false,
     true,
     {kLostPower, kChecksum, kConfiguration, kMemorySize, kFixedDisk, kTimeInvalid}},
};

TEST(DiagnosticReport, PrintsOneMessagePerBitOnEveryOtherRowThenThePrompt) {
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> cmos = testing_at::validCmos();
        cmos[0x0E] = c.stored;
        // One flipped bit in the low checksum byte is enough for a mismatch. The stored 0Eh set
        // above needs no such care, since the standard checksum does not cover it.
        if (c.badChecksum) cmos[0x2F] ^= 0x01;
        if (c.badTime) cmos = timeInvalid(cmos);
        ScriptedAt at(at::BoardConfig{}, cmos, c.contentLost);
        // No keys are scripted, so a run with messages stops at the key wait with the report still
        // on screen. A run without messages goes on and stops at a later prompt; both end as
        // KeysRanOut.
        const at::RunResult result = at.runProgram();
        const size_t n = c.messages.size();
        EXPECT_EQ(at.row(0), kBanner286);
        EXPECT_EQ(at.row(1), "");
        EXPECT_EQ(at.row(2), "");
        for (size_t i = 0; i < n; ++i) {
            // Messages take rows 3, 5, 7 and so on, with a blank row after each. With four of them
            // the last is on row 9 and the prompt on row 11.
            EXPECT_EQ(at.row(3 + 2 * i), c.messages[i]);
            EXPECT_EQ(at.row(4 + 2 * i), "");
        }
        EXPECT_EQ(result.end, at::RunEnd::KeysRanOut);
        // Nothing is written before the key; without a message no key is asked for.
        EXPECT_EQ(countWrites(cmosTokens(at)), 0);
        if (n == 0) {
            // No DOS key read may have happened at all, which shows that the report did not wait
            // when it had nothing to say.
            EXPECT_EQ(serviceCount(at, 0x2107), 0);
            EXPECT_NE(at.row(3), kStrike);
        } else {
            EXPECT_EQ(at.row(3 + 2 * n), kStrike);
            for (size_t r = 4 + 2 * n; r < 25; ++r) EXPECT_EQ(at.row(r), "") << "row " << r;
        }
    }
}

// The functions handed to runEditor take no arguments and return nothing, so their results come
// back to the test through these globals.
uint8_t gStatus;
uint8_t gNextKey;

// Places the cursor where the messages stand in a full run, so that the report can be tested alone
// with the same row numbers.
void reportFromRow3() {
    setCursor(3, 0);
    gStatus = reportDiagnosticStatus();
}

// Reads one more key after the report, to show what the report's own wait left in the keyboard
// queue.
void reportThenReadKey() {
    reportFromRow3();
    gNextKey = dosReadCharNoEcho();
}

// Fills rows 3 to 16 with X so that any blanking is visible. Six messages use rows 3 to 13 and the
// prompt row 15, so the rows between them are covered as well.
void reportOverFilledRows() {
    for (uint8_t r = 3; r < 17; ++r) {
        setCursor(r, 0);
        biosWriteCharRepeat(setup.displayPage, 'X', 80);
    }
    reportFromRow3();
}

// Each message is 34 characters, blanks included, and the line after it is
// left as it was: the report moves on by CR LF, it does not blank.
TEST(DiagnosticReport, MessagesAre34CharactersWide) {
    // An all-zero CMOS sums to zero and therefore matches its zero checksum, so bit 6 has to be
    // stored by hand. 0x78 gives bits 6 to 3, POST adds bits 7 and 2, and all six messages appear.
    std::vector<uint8_t> cmos = timeInvalid(std::vector<uint8_t>(128, 0x00));
    cmos[0x0E] = 0x78;
    ScriptedAt at(at::BoardConfig{}, cmos, true);
    EXPECT_EQ(at.runEditor(reportOverFilledRows).end, at::RunEnd::KeysRanOut);
    const std::string xs(80, 'X');
    const std::string padded[] = {kLostPower,  kChecksum,  kConfiguration,
                                  kMemorySize, kFixedDisk, kTimeInvalid};
    for (int i = 0; i < 6; ++i) {
        std::string line = padded[i];
        // Pads the text as the report does. "RTC chip lost power." has 20 characters, so 14 blanks
        // follow and the X row shows again from column 34; the fixed disk message fills the width
        // exactly.
        line.resize(34, ' ');
        EXPECT_EQ(at.row(3 + 2 * i), line + xs.substr(34));
        EXPECT_EQ(at.row(4 + 2 * i), xs);
    }
    // The prompt is not padded: the X characters go on directly behind its 30 characters.
    EXPECT_EQ(at.row(15), kStrike + xs.substr(kStrike.size()));
}

TEST(DiagnosticReport, CtrlCDoesNotEndTheWaitAndAnyOtherKeyDoes) {
    std::vector<uint8_t> cmos = testing_at::validCmos();
    cmos[0x0E] = 0x20;
    {
        ScriptedAt at(at::BoardConfig{}, cmos);
        // After three Ctrl-C keys the run still ends for want of keys, with the report on screen,
        // so none of them was taken as the answer.
        at.type("{Ctrl-C}{Ctrl-C}{Ctrl-C}");
        EXPECT_EQ(at.runEditor(reportFromRow3).end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(at.row(3), kConfiguration);
        EXPECT_EQ(at.row(5), kStrike);
    }
    // F1, Down and Alt-X have no character. DOS hands such a key over as a zero followed by the
    // scan code in a second read, so the wait must read twice for them.
    for (const char* key : {"{Enter}", "{Esc}", "x", " ", "{Bksp}", "{F1}", "{Down}", "{Alt-X}"}) {
        SCOPED_TRACE(key);
        ScriptedAt at(at::BoardConfig{}, cmos);
        // The q is the marker for the next reader. If a scan code were left behind, that would be
        // read in its place.
        at.type(std::string("{Ctrl-C}") + key + "q");
        // Both globals outlive a pass of the loop and are reset, so that a value from the previous
        // key cannot satisfy the checks.
        gStatus = 0;
        gNextKey = 0;
        EXPECT_EQ(at.runEditor(reportThenReadKey).end, at::RunEnd::Returned);
        // The report hands back the status byte it read, which lets the caller decide about the
        // defaults after the key.
        EXPECT_EQ(gStatus, 0x20);
        EXPECT_EQ(at.row(0), kBanner286);
        // After the key everything below the banner is blank, including the message and the
        // prompt.
        for (int r = 1; r < 25; ++r) EXPECT_EQ(at.row(r), "") << "row " << r;
        // The clearing leaves the cursor behind the prompt.
        EXPECT_EQ(at.machine.video.cursorRow(setup.displayPage), 5);
        EXPECT_EQ(at.machine.video.cursorColumn(setup.displayPage), kStrike.size());
        // A key without a character is taken whole: its scan code is not left
        // for the next reader.
        EXPECT_EQ(gNextKey, 'q');
    }
}

// ---- the standard defaults --------------------------------------------------

struct Board {
    // One machine for the defaults tests. Processor and chipset vary independently, because the
    // chipset decides whether the page at 40h is used at all and the processor decides which table
    // goes into it.
    const char* name;
    at::CpuModel cpu;
    bool chipset;
};
const Board kBoards[] = {
    {"286 with the chipset", at::CpuModel::I80286, true},
    {"386 with the chipset", at::CpuModel::I80386, true},
    {"286 without the chipset", at::CpuModel::I80286, false},
    {"386 without the chipset", at::CpuModel::I80386, false},
};

at::BoardConfig boardOf(const Board& b) {
    at::BoardConfig board;
    board.cpu = b.cpu;
    // The choice of port behaviour decides the outcome of the chipset probe: the tests below
    // expect Extended mode with Registers and Basic mode with PulledLow.
    board.chipsetPorts = b.chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
    return board;
}

// A CMOS that fails its checksum, with every register the defaults write
// holding something else and the chipset page valid.
std::vector<uint8_t> checksumFailing(at::CpuModel cpu) {
    std::vector<uint8_t> cmos = timeInvalid(testing_at::validCmos(cpu));
    // 0x34 is 0011 0100, so bits 7 and 6 are clear here and POST has to set bit 6 itself when it
    // finds the checksum wrong.
    cmos[0x0E] = 0x34;  // bits 5, 4 and 2 stay after the defaults
    cmos[0x06] = 0x06;
    cmos[0x0A] = 0x2F;
    cmos[0x0B] = 0x12;
    cmos[0x10] = 0x44;
    cmos[0x12] = 0xF3;
    cmos[0x19] = 0x20;
    cmos[0x14] = 0x7F;
    cmos[0x15] = 0x80;
    cmos[0x16] = 0x02;
    cmos[0x17] = 0x00;
    cmos[0x18] = 0x3C;
    // The checksum is first made right for the values above and then broken by one bit. That order
    // makes the mismatch certain, whatever the changed registers add up to.
    testing_at::fixStandardChecksum(cmos);
    cmos[0x2E] ^= 0x40;
    return cmos;
}

TEST(StandardDefaults, AreWrittenInOrderAndTheWorkingCopyFollowsTheMode) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.name);
        const std::vector<uint8_t> cmos = checksumFailing(b.cpu);
        ScriptedAt at(boardOf(b), cmos);
        // Answers the wait of the report. Without this key the run would stop there and nothing
        // would be written.
        at.type("{Enter}");
        at.runProgram();
        EXPECT_NE(at.row(3), kChecksum);  // the report was cleared
        const std::vector<uint8_t> after = at.cmosBytes();

        // The status bits stay, only 7 and 6 are cleared (POST had set 6 and 2).
        EXPECT_EQ(after[0x0E], 0x34);
        EXPECT_EQ(after[0x14], 0x00);
        EXPECT_EQ(after[0x0A], 0x26);
        EXPECT_EQ(after[0x0B], 0x02);
        EXPECT_EQ(after[0x10], 0x22);
        EXPECT_EQ(after[0x12], 0x00);
        // The base memory size is stored low byte first: 00h in 15h and 02h in 16h make 0200h, or
        // 512 KB, which is code 2 in the working copy.
        EXPECT_EQ(after[0x15], 0x00);
        EXPECT_EQ(after[0x16], 0x02);
        EXPECT_EQ(after[0x17], 0x00);
        EXPECT_EQ(after[0x18], 0x00);
        EXPECT_EQ(after[0x06], 0x02);
        // 21 July 1987, 15:20:00.
        EXPECT_EQ(after[0x32], 0x19);
        // The clock registers hold BCD, so the hexadecimal digits read as the date itself: 19h and
        // 87h are the year 1987, 07h the month and 21h the day.
        EXPECT_EQ(after[0x09], 0x87);
        EXPECT_EQ(after[0x08], 0x07);
        EXPECT_EQ(after[0x07], 0x21);
        EXPECT_EQ(after[0x04], 0x15);
        EXPECT_EQ(after[0x02], 0x20);
        EXPECT_EQ(after[0x00], 0x00);
        // Not written by the defaults: the old standard checksum and 19h stay.
        EXPECT_EQ(after[0x2E], cmos[0x2E]);
        EXPECT_EQ(after[0x2F], cmos[0x2F]);
        EXPECT_EQ(after[0x19], 0x20);
        // Compares the whole page from 40h to 7Fh. It was valid before the run, so the standard
        // defaults must leave all 64 bytes alone.
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + 0x40, after.end()),
                  std::vector<uint8_t>(cmos.begin() + 0x40, cmos.end()));

        std::vector<std::string> tokens = cmosTokens(at);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens[0], "R0E");  // the report
        // The report's own read of 0Eh is dropped so that the list below starts with the defaults,
        // which read the register again before writing it back.
        tokens.erase(tokens.begin());
        // R0E and W0E are a read and write back that clears bits 7 and 6 and keeps the rest. S1A05
        // sets the date and S1A03 the time through the BIOS, after the control registers 0Ah and
        // 0Bh are in place; W06 comes last.
        const std::vector<std::string> defaults = {"R0E", "W0E", "W14",   "W0A",   "W0B", "R0C",
                                                   "R0D", "W10", "W12",   "W15",   "W16", "W17",
                                                   "W18", "R14", "S1A05", "S1A03", "W06"};
        // Must stop the test when the list is too short, because the iterator arithmetic below
        // would run past the end of tokens.
        ASSERT_GE(tokens.size(), defaults.size());
        EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + defaults.size()),
                  defaults);
        // What the program did after the defaults: loading the working copy and, with the chipset,
        // reading its page.
        const std::vector<std::string> rest(tokens.begin() + defaults.size(), tokens.end());

        const SetupSettings& s = setup.settings;
        EXPECT_EQ(s.baseMemoryCode, 2);
        EXPECT_EQ(s.extendedMemoryKb, 0);
        EXPECT_EQ(s.displayType, 0);
        EXPECT_EQ(s.hardDiskTypeC, 0);
        EXPECT_EQ(s.hardDiskTypeD, 0);
        EXPECT_EQ(s.hardDiskExtendedTypes, 0);
        if (b.chipset) {
            // Loaded from what was just written: no diskette in the equipment byte.
            EXPECT_EQ(setup.chipsetMode, ChipsetMode::Extended);
            // Register 14h was just written as 00h. Its bit 0 says whether there are diskette
            // drives, so both types become 0 and 10h is not read, even though it holds 22h.
            EXPECT_EQ(s.floppyTypeA, 0);
            EXPECT_EQ(s.floppyTypeB, 0);
            EXPECT_EQ(s.shadowImage, 0x80);
            EXPECT_FALSE(hasToken(rest, "R10"));
            EXPECT_TRUE(hasToken(rest, "R40"));
            EXPECT_EQ(countWrites(rest), 0);  // the page was valid
            EXPECT_FALSE(hasToken(rest, "S1A03") || hasToken(rest, "S1A05"));
            // The first probe and the processor test come before the defaults and the second probe
            // belongs to them. A valid page adds no "cmos:" window.
            EXPECT_EQ(interruptWindows(at), (std::vector<std::string>{"probe", "flags", "probe"}));
        } else {
            // The defaults' own values, although 14h says there is no diskette drive.
            EXPECT_EQ(setup.chipsetMode, ChipsetMode::Basic);
            EXPECT_EQ(s.floppyTypeA, 2);
            EXPECT_EQ(s.floppyTypeB, 2);
            EXPECT_EQ(s.shadowImage, 0);
            // In Basic mode the working copy does not come from CMOS, so after the defaults only
            // the BIOS reads of time (S1A02) and date (S1A04) may follow.
            for (const std::string& t : rest) EXPECT_TRUE(t == "S1A02" || t == "S1A04") << t;
            // Without the chipset the processor test is skipped, so no "flags" window stands
            // between the probes.
            EXPECT_EQ(interruptWindows(at), (std::vector<std::string>{"probe", "probe"}));
        }
        // Each window with interrupts off has to be closed again by the time the program waits for
        // keys.
        EXPECT_TRUE(at.machine.cpu.interruptsEnabled());
    }
}

TEST(StandardDefaults, AreNotWrittenForBits5To2Alone) {
    std::vector<uint8_t> cmos = timeInvalid(testing_at::validCmos());
    // POST adds bit 2 for the bad time, giving 0x3C: four messages and a key wait, but neither bit
    // 7 nor bit 6, the ones that lead to the defaults.
    cmos[0x0E] = 0x38;
    ScriptedAt at(at::BoardConfig{}, cmos);
    at.type("x");
    at.runProgram();
    EXPECT_EQ(countWrites(cmosTokens(at)), 0);
    // There is a single probe here, compared with two when the defaults are written.
    EXPECT_EQ(interruptWindows(at), (std::vector<std::string>{"probe", "flags"}));
    EXPECT_EQ(setup.settings.floppyTypeA, 2);  // loaded from 10h = 24h
    EXPECT_EQ(setup.settings.floppyTypeB, 4);
}

// A fresh image: the battery ran down and the CMOS is all 00h.
TEST(StandardDefaults, FreshCmosGetsBothDefaultsAndTheNextStartReportsTheChecksum) {
    for (const Board& b : kBoards) {
        SCOPED_TRACE(b.name);
        // This run gets no key and so shows the report and proves that nothing was written. The
        // key would clear the screen, which is why the same start is repeated below with one.
        ScriptedAt first(boardOf(b), std::vector<uint8_t>(128, 0x00), true);
        EXPECT_EQ(first.runProgram().end, at::RunEnd::KeysRanOut);
        EXPECT_EQ(first.row(3), kLostPower);
        EXPECT_EQ(first.row(5), kTimeInvalid);
        EXPECT_EQ(first.row(7), kStrike);
        EXPECT_EQ(countWrites(cmosTokens(first)), 0) << "nothing before the key";

        ScriptedAt at(boardOf(b), std::vector<uint8_t>(128, 0x00), true);
        at.type("x");
        at.runProgram();
        const std::vector<uint8_t> after = at.cmosBytes();
        // POST had set bits 7 and 2, that is 0x84; the defaults clear bit 7 and leave 0x04.
        EXPECT_EQ(after[0x0E], 0x04);  // time invalid stays until a commit
        EXPECT_EQ(after[0x10], 0x22);
        EXPECT_EQ(after[0x16], 0x02);
        const bool cpu386 = b.chipset && b.cpu == at::CpuModel::I80386;
        if (b.chipset) {
            EXPECT_EQ(after[0x40], 0x80);
            // The last two bytes of the page differ between the processors because different
            // registers were written before them.
            EXPECT_EQ(after[0x7E], cpu386 ? 0x04 : 0x02);
            EXPECT_EQ(after[0x7F], cpu386 ? 0xDE : 0x2C);
            // The table window comes last, after the second probe: an all-zero page is not valid
            // and is replaced in one stretch with interrupts off.
            EXPECT_EQ(interruptWindows(at),
                      (std::vector<std::string>{"probe", "flags", "probe", tableWindow(cpu386)}));
        } else {
            // Without the chipset the upper half of the CMOS must stay as it was, here all zero.
            for (int i = 0x40; i < 0x80; ++i) EXPECT_EQ(after[i], 0x00);
            EXPECT_EQ(interruptWindows(at), (std::vector<std::string>{"probe", "probe"}));
        }

        // The defaults carry no standard checksum: the next power-on finds it wrong.
        ScriptedAt next(boardOf(b), after);
        next.type("x");
        next.runProgram();
        std::vector<std::string> tokens = cmosTokens(next);
        // The write to 0Eh shows that the defaults were applied once more at this second start.
        EXPECT_TRUE(hasToken(tokens, "W0E"));
        // Another run from the same bytes but without a key, so that the report stays on screen
        // and can be read.
        ScriptedAt look(boardOf(b), after);
        look.runProgram();
        // The defaults put 22h into 10h and 02h into 16h, so the range 10h-2Dh now sums to 0024h
        // while 2Eh and 2Fh still hold zero.
        EXPECT_EQ(look.row(3), kChecksum);
        EXPECT_EQ(look.row(5), kStrike);
        // The page written at the first start is valid now and left alone.
        const std::vector<uint8_t> again = next.cmosBytes();
        EXPECT_EQ(std::vector<uint8_t>(again.begin() + 0x40, again.end()),
                  std::vector<uint8_t>(after.begin() + 0x40, after.end()));
    }
}

// ---- loading the working copy -------------------------------------------------

struct LoadCase {
    const char* name;
    // Register and value pairs laid over the prepared CMOS; registers not named keep their
    // prepared values.
    std::vector<std::pair<int, uint8_t>> registers;
    // Known sizes get a code, 1 for 256 KB, 2 for 512 KB and 3 for 640 KB (0280h). Any other size
    // gives 0xFF, even one as close as 641 KB (0281h).
    uint8_t baseMemoryCode;
    // Low byte from 17h and high byte from 18h, taken without any check: 34h and 12h give 0x1234.
    uint16_t extendedMemoryKb;
    // The display is bits 5-4 of 14h, so 0x11 gives 1. Drive A is the high nibble of 10h and drive
    // B the low one. Disk C is the high nibble of 12h and D the low one, but a nibble of F takes
    // the type from 19h or 1Ah and sets bit 0 or bit 1 of extendedTypes: 0xF3 with 50 in 19h gives
    // C = 50, D = 3, flags 1.
    uint8_t displayType, floppyA, floppyB, diskC, diskD, extendedTypes;
};

// The prepared CMOS holds 640 KB, 3072 KB, display 2, diskettes 2 and 4, no fixed disk.
const LoadCase kLoadCases[] = {
    {"as prepared", {}, 3, 3072, 2, 2, 4, 0, 0, 0},
    {"256 KB", {{0x15, 0x00}, {0x16, 0x01}}, 1, 3072, 2, 2, 4, 0, 0, 0},
    {"512 KB", {{0x15, 0x00}, {0x16, 0x02}}, 2, 3072, 2, 2, 4, 0, 0, 0},
    {"0 KB", {{0x15, 0x00}, {0x16, 0x00}}, 0xFF, 3072, 2, 2, 4, 0, 0, 0},
    {"641 KB", {{0x15, 0x81}, {0x16, 0x02}}, 0xFF, 3072, 2, 2, 4, 0, 0, 0},
    {"384 KB", {{0x15, 0x80}, {0x16, 0x01}}, 0xFF, 3072, 2, 2, 4, 0, 0, 0},
    {"bytes swapped", {{0x15, 0x02}, {0x16, 0x80}}, 0xFF, 3072, 2, 2, 4, 0, 0, 0},
    {"extended memory", {{0x17, 0x34}, {0x18, 0x12}}, 3, 0x1234, 2, 2, 4, 0, 0, 0},
    {"no diskette bit", {{0x14, 0x30}, {0x10, 0x44}}, 3, 3072, 3, 0, 0, 0, 0, 0},
    {"one drive", {{0x14, 0x11}, {0x10, 0x30}}, 3, 3072, 1, 3, 0, 0, 0, 0},
    {"bits 7-6 and 3-1 ignored", {{0x14, 0xCF}, {0x10, 0x12}}, 3, 3072, 0, 1, 2, 0, 0, 0},
    {"types in the nibbles",
     {{0x12, 0xE1}, {0x19, 0x30}, {0x1A, 0x31}},
     3,
     3072,
     2,
     2,
     4,
     14,
     1,
     0},
    {"C extended", {{0x12, 0xF3}, {0x19, 50}}, 3, 3072, 2, 2, 4, 50, 3, 1},
    {"D extended", {{0x12, 0x5F}, {0x1A, 0x00}}, 3, 3072, 2, 2, 4, 5, 0, 2},
    {"both extended, any value",
     {{0x12, 0xFF}, {0x19, 0xFF}, {0x1A, 0x07}},
     3,
     3072,
     2,
     2,
     4,
     255,
     7,
     3},
};

TEST(LoadSetupSettings, FillsTheWorkingCopyFromTheStandardArea) {
    // The standard area has to load alike with and without the chipset, so every case runs both
    // ways with the same expected values.
    for (bool chipset : {true, false}) {
        for (const LoadCase& c : kLoadCases) {
            SCOPED_TRACE(std::string(c.name) + (chipset ? "" : " (no chipset)"));
            std::vector<uint8_t> cmos = testing_at::validCmos();
            for (auto [index, value] : c.registers) cmos[index] = value;
            // The registers changed by the cases lie in the range the checksum covers. Without
            // this the run would stop at the checksum report and the working copy would not be
            // loaded.
            testing_at::fixStandardChecksum(cmos);
            at::BoardConfig board;
            board.chipsetPorts =
                chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
            ScriptedAt at(board, cmos);
            at.runProgram();
            const SetupSettings& s = setup.settings;
            EXPECT_EQ(s.baseMemoryCode, c.baseMemoryCode);
            EXPECT_EQ(s.extendedMemoryKb, c.extendedMemoryKb);
            EXPECT_EQ(s.displayType, c.displayType);
            EXPECT_EQ(s.floppyTypeA, c.floppyA);
            EXPECT_EQ(s.floppyTypeB, c.floppyB);
            EXPECT_EQ(s.hardDiskTypeC, c.diskC);
            EXPECT_EQ(s.hardDiskTypeD, c.diskD);
            EXPECT_EQ(s.hardDiskExtendedTypes, c.extendedTypes);
            EXPECT_EQ(s.extendedMemoryChoice, 0);
            const std::vector<std::string> tokens = cmosTokens(at);
            EXPECT_EQ(countWrites(tokens), 0);
            // Without the diskette bit 10h is not even read.
            EXPECT_EQ(hasToken(tokens, "R10"), (cmos[0x14] & 0x01) != 0);
            // The chipset page is read only when the probe found the chipset.
            EXPECT_EQ(hasToken(tokens, "R40"), chipset);
        }
    }
}

// ---- a fresh image, end to end through the binary -------------------------------

class FreshImage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
        // afterwards it holds the name of the folder.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "atsetup-fresh-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Only the name is set and no file is created. The missing image is what makes the first
        // start a fresh one.
        image_ = dir_ + "/cmos.bin";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the binary in batch mode; gives its standard output as rows.
    std::vector<std::string> batch(const std::string& keys, int* status) {
        // The keys go into single quotes for the shell, so they must not contain one. Standard
        // error goes to a file of its own to keep it out of the rows.
        const std::string command = std::string(ATSETUP_BINARY) + " --cmos " + image_ +
                                    " --keys '" + keys + "' 2>" + dir_ + "/stderr";
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        // If the pipe could not be opened, -1 is not the code of a normal exit, so the status
        // becomes -1 and cannot be mistaken for an expected one.
        const int raw = pipe ? ::pclose(pipe) : -1;
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return split(out);
    }

    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> rows;
        std::string row;
        for (char c : text) {
            if (c == '\n') {
                rows.push_back(row);
                row.clear();
            } else {
                row += c;
            }
        }
        // Keeps a last line that has no newline; the padding that follows gives at least 25 rows,
        // so tests can index a row even when the output was short.
        if (!row.empty()) rows.push_back(row);
        rows.resize(std::max<size_t>(rows.size(), 25));
        return rows;
    }

    // A missing file reads as an empty vector, which the size check in expectDefaultsInImage then
    // catches before any byte is indexed.
    std::vector<uint8_t> image() const {
        std::ifstream in(image_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // The file counterpart of the register checks above, for a 286 board with the chipset. Hour
    // and date are compared, minutes and seconds are not.
    void expectDefaultsInImage() {
        const std::vector<uint8_t> c = image();
        ASSERT_EQ(c.size(), 128u);
        EXPECT_EQ(c[0x0E], 0x04);  // time invalid stays until a commit
        EXPECT_EQ(c[0x10], 0x22);
        EXPECT_EQ(c[0x12], 0x00);
        EXPECT_EQ(c[0x14], 0x00);
        EXPECT_EQ(c[0x16], 0x02);
        EXPECT_EQ(c[0x0A], 0x26);
        EXPECT_EQ(c[0x0B], 0x02);
        EXPECT_EQ(c[0x06], 0x02);
        EXPECT_EQ(c[0x32], 0x19);
        EXPECT_EQ(c[0x09], 0x87);
        EXPECT_EQ(c[0x08], 0x07);
        EXPECT_EQ(c[0x07], 0x21);
        EXPECT_EQ(c[0x04], 0x15);
        EXPECT_EQ(c[0x2E], 0x00);  // no standard checksum before a commit
        EXPECT_EQ(c[0x2F], 0x00);
        EXPECT_EQ(c[0x40], 0x80);
        EXPECT_EQ(c[0x7E], 0x02);
        EXPECT_EQ(c[0x7F], 0x2C);
    }

    std::string dir_, image_;
};

TEST_F(FreshImage, InBatchModeGetsTheDefaultsAndTheNextStartReportsTheChecksum) {
    int status = 0;
    std::vector<std::string> rows = batch("", &status);
    // Status 3 is how the binary ends when the scripted keys run out, here at the key wait of the
    // report.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(rows[0], kBanner286);
    EXPECT_EQ(rows[3], kLostPower);
    EXPECT_EQ(rows[5], kTimeInvalid);
    EXPECT_EQ(rows[7], kStrike);
    EXPECT_FALSE(std::filesystem::exists(image_)) << "written before the key";

    // Starts again from the same missing file, now with the key that lets the defaults be written.
    rows = batch("x", &status);
    EXPECT_EQ(status, 3);  // at the item prompt
    EXPECT_EQ(rows[0], kBanner286);
    EXPECT_NE(rows[3], kLostPower);
    expectDefaultsInImage();

    // This start reads the image saved by the run before. Its bit 7 is clear, so the first message
    // is now the checksum.
    rows = batch("", &status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(rows[3], kChecksum);
    EXPECT_EQ(rows[5], kStrike);
}

TEST_F(FreshImage, OnATerminalGetsTheDefaultsAfterAKey) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    // The server's socket lives in the test's folder and goes with it.
    const std::string tmux = "LC_ALL=C.UTF-8 tmux -f /dev/null -S " + dir_ + "/tmux.socket ";
    // Adds standard error to the captured output, so that a complaint from tmux shows in the
    // failure messages.
    auto shell = [](const std::string& command) {
        std::string out;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        char buffer[4096];
        for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        if (pipe) ::pclose(pipe);
        return out;
    };
    auto screenShows = [&](const std::string& text, std::vector<std::string>* rows) {
        // The program draws in its own time, so the screen is polled: up to 250 tries with pauses
        // of 20 ms, about 5 seconds and the time of the captures. The rows handed back are those
        // of the matching capture, so later checks see that same screen.
        for (int i = 0; i < 250; ++i) {
            const std::string screen = shell(tmux + "capture-pane -p -t t");
            if (screen.find(text) != std::string::npos) {
                *rows = split(screen);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // The server goes with the test, however it ends.
    struct Server {
        std::function<void()> stop;
        // Runs on every way out of the test, including a failed ASSERT, which returns early. It is
        // set up before the session starts, so no server is left behind.
        ~Server() { stop(); }
    } server{[&] { shell(tmux + "kill-server"); }};
    // The inner single quotes leave $? to the shell inside the session, where it is the exit code
    // of the binary. The sleep keeps the session alive after the program ends; the fixed 80 by 25
    // size makes the rows match the emulated screen.
    shell(tmux + "new-session -d -s t -x 80 -y 25 'env LANG=C.UTF-8 " + ATSETUP_BINARY +
          " --cmos " + image_ + "; echo $? > " + dir_ + "/status; sleep 600'");
    std::vector<std::string> rows;
    ASSERT_TRUE(screenShows(kStrike, &rows)) << shell(tmux + "capture-pane -p -t t");
    EXPECT_EQ(rows[0], kBanner286);
    EXPECT_EQ(rows[3], kLostPower);
    EXPECT_EQ(rows[5], kTimeInvalid);
    EXPECT_EQ(rows[7], kStrike);
    EXPECT_FALSE(std::filesystem::exists(image_)) << "written before the key";

    shell(tmux + "send-keys -t t x");
    // The item prompt appears only once the check is over, so the defaults have been written when
    // it shows.
    EXPECT_TRUE(screenShows(testing_at::kItemPrompt, &rows))
        << shell(tmux + "capture-pane -p -t t");
    EXPECT_EQ(rows[0], kBanner286);
    shell(tmux + "send-keys -t t Z");
    bool ended = false;
    // The shell creates the status file empty before echo fills it, so existing is not enough: the
    // wait goes on until the file has content.
    for (int i = 0; i < 250 && !ended; ++i) {
        ended = std::filesystem::exists(dir_ + "/status") &&
                std::filesystem::file_size(dir_ + "/status") > 0;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ended);
    std::ifstream statusFile(dir_ + "/status");
    // Stays -1 if the file cannot be opened, which does not pass for a normal end.
    int status = -1;
    statusFile >> status;
    EXPECT_EQ(status, 0);
    // The program was left without a commit, so the image still has the defaults with 2Eh and 2Fh
    // at zero.
    expectDefaultsInImage();
}

}  // namespace
