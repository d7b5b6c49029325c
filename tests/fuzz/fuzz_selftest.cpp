// The checks' own test: small stand-ins for the program, each breaking one
// invariant through the services, must each be reported; stand-ins that keep
// every rule must pass. Run by the smoke test, so a check that can no longer
// fail (a changed port, service number or trace) is noticed.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_case.h"
#include "platform/services.h"
#include "support/test_cmos.h"

namespace {

constexpr uint16_t kIndexPort = 0x70;
constexpr uint16_t kDataPort = 0x71;
constexpr uint16_t kHighDataPort = 0x73;

// The index goes out before the value because the data port acts on the register last selected at
// port 70h; swapping the two would write to whichever register was selected before.
void writeRegister(uint8_t index, uint8_t value) {
    portOut(kIndexPort, index);
    portOut(kDataPort, value);
}

void banner() {
    biosSetCursorPosition(0, 0, 0);
    dosDisplayString("SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS) $");
    biosSetCursorPosition(0, 3, 0);
}

// Waits at the menu as the program does, below the banner: polls, then takes the key.
bool bannerShown = false;
uint8_t menuKey() {
    if (!bannerShown) banner();
    bannerShown = true;
    while (!biosKeyWaiting()) {
    }
    return static_cast<uint8_t>(biosReadKey() & 0xFF);
}

void zAtTheMenu() {
    writeRegister(0x0E, 0x00);  // the start check may write
    menuKey();
    dosTerminate(0);
}
void commitDone() {
    menuKey();
    writeRegister(0x0E, 0x00);
    jumpToResetEntry();
}
// Has no exit of its own, so the run has to be ended from outside when the key script is used up.
void waitsForKeys() {
    for (;;) menuKey();
}
void refusedAtOnce() {
    dosTerminate(1);
}
void clockThroughBios() {
    menuKey();
    biosSetClockTime(0x01, 0x02, 0x03, 0);
    biosSetClockDate(0x19, 0x91, 0x01, 0x02);
    menuKey();
    dosTerminate(0);
}

void writeInTheMenu() {
    menuKey();
    writeRegister(0x10, 0x00);
    menuKey();
}
// 8Dh is index 0Dh with bit 7 set (80h + 0Dh). On an AT that bit masks the NMI, so even this plain
// read breaks a rule.
void nmiBitInIndex() {
    portOut(kIndexPort, 0x8D);
    portIn(kDataPort);
    menuKey();
}
void unownedRegister() {
    writeRegister(0x30, 0x01);
    menuKey();
}
void clockThroughPort() {
    writeRegister(0x00, 0x30);
    menuKey();
}
void chipsetPageWithoutChipset() {
    writeRegister(0x41, 0x00);
    menuKey();
}
void upperBank() {
    portOut(kHighDataPort, 0x00);
    menuKey();
}
// Register 10h lies in the range 10h to 2Dh that the standard checksum covers, and 2Eh/2Fh are not
// rewritten before the restart.
void commitWithStaleChecksum() {
    menuKey();
    writeRegister(0x0E, 0x00);
    writeRegister(0x10, 0x44);
    jumpToResetEntry();
}
void commitLeavingStatus() {
    menuKey();
    writeRegister(0x0E, 0x40);
    jumpToResetEntry();
}
// The body equals commitDone; the fault comes from the table, which feeds it "x" in place of
// Enter.
void commitWithoutEnter() {
    menuKey();
    writeRegister(0x0E, 0x00);
    jumpToResetEntry();
}
// A line feed on row 24, the last of 25, moves the whole screen up.
void scrolls() {
    biosSetCursorPosition(0, 24, 0);
    dosDisplayChar('\n');
    menuKey();
}
void exitWithoutZ() {
    menuKey();
    dosTerminate(0);
}
void refusedAfterWrite() {
    writeRegister(0x0E, 0x00);
    dosTerminate(1);
}
void refusedInTheMenu() {
    menuKey();
    dosTerminate(1);
}
void keyWaitWithInterruptsOff() {
    cpuDisableInterrupts();
    menuKey();
}
void exitWithInterruptsOff() {
    menuKey();
    cpuDisableInterrupts();
    dosTerminate(0);
}
// The second menuKey does not redraw the banner, since bannerShown is still true, so the program
// waits for a key with row 0 blanked.
void bannerCleared() {
    menuKey();
    biosScrollDown(0, 0x07, 0, 0, 0, 79);
    menuKey();
}
void returns() {}

// faultExpected says whether some fault is due, not which one; the text of the fault is printed
// for the reader but not compared.
struct SelfTestCase {
    const char* name;
    void (*entry)();
    const char* keys;
    bool chipset;
    bool faultExpected;
};

}  // namespace

int runSelfTest() {
    const SelfTestCase cases[] = {
        {"Z at the menu", zAtTheMenu, "Z", true, false},
        {"a commit", commitDone, "{Enter}", true, false},
        {"the refusal", refusedAtOnce, "", true, false},
        {"the clock through the BIOS", clockThroughBios, "Az", true, false},
        {"keys ran out", waitsForKeys, "AB{Wait 5}C", true, false},
        {"a write in the menu", writeInTheMenu, "AB", true, true},
        {"bit 7 at port 70h", nmiBitInIndex, "", true, true},
        {"register 30h", unownedRegister, "", true, true},
        {"the clock through port 71h", clockThroughPort, "", true, true},
        {"the chipset page without the chipset", chipsetPageWithoutChipset, "", false, true},
        {"port 73h", upperBank, "", true, true},
        {"a stale standard checksum", commitWithStaleChecksum, "{Enter}", false, true},
        {"0Eh left non-zero", commitLeavingStatus, "{Enter}", true, true},
        {"a restart after another key", commitWithoutEnter, "x", true, true},
        {"a scroll", scrolls, "", true, true},
        {"status 0 after another key", exitWithoutZ, "x", true, true},
        {"a refusal after a CMOS write", refusedAfterWrite, "", true, true},
        {"a refusal in the menu", refusedInTheMenu, "x", true, true},
        {"a key wait with interrupts disabled", keyWaitWithInterruptsOff, "", true, true},
        {"Z with interrupts disabled", exitWithInterruptsOff, "Z", true, true},
        {"the banner cleared", bannerCleared, "x", true, true},
        {"a return", returns, "", true, true},
    };
    int failures = 0;
    for (const SelfTestCase& t : cases) {
        bannerShown = false;
        fuzz::FuzzCase c;
        c.board.chipsetPorts =
            t.chipset ? at::ChipsetPorts::Registers : at::ChipsetPorts::PulledLow;
        c.cmos = testing_at::validCmos(c.board.cpu, c.board.cmosSize);
        // The result is dereferenced unchecked, so each keys string in the table must be a valid
        // key script.
        c.steps = *portable::parseKeyScript(t.keys);
        const std::string fault = fuzz::runCase(c, t.entry).fault;
        // A case passes when exactly one holds: no fault was found, or one was expected. An empty
        // fault with faultExpected true gives true != true, hence FAIL.
        const bool ok = fault.empty() != t.faultExpected;
        std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", t.name, fault.empty() ? "" : ": ",
                    fault.c_str());
        if (!ok) ++failures;
    }
    std::printf("%zu passed, %d failed\n", sizeof cases / sizeof cases[0] - failures, failures);
    return failures == 0 ? 0 : 1;
}
