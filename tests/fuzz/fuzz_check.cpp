// The run of the whole program on a fuzz case and the checks of what must
// hold after it. The checks read the machine's trace as the run goes: it is
// taken and cleared whenever the program waits, so a long run keeps little.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/startup.h"
#include "fuzz/fuzz_case.h"
#include "platform/console.h"
#include "platform/setup_settings.h"
#include "support/menu_screens.h"

namespace fuzz {

namespace {

constexpr uint16_t kRtcIndexPort = 0x70;
constexpr uint16_t kRtcDataPort = 0x71;
constexpr uint16_t kRtcHighIndexPort = 0x72;
constexpr uint16_t kRtcHighDataPort = 0x73;
// On the AT, bit 7 of port 70h masks the NMI; the lower bits select the register.
constexpr uint8_t kNmiMaskBit = 0x80;

// Services: interrupt << 8 | function.
constexpr uint16_t kKeyStatus = 0x1601;
// Function 00h of INT 16h waits for a key, while 01h only asks whether one is there. The checker
// takes the first 01h call as the sign that the menu is up.
constexpr uint16_t kKeyRead = 0x1600;
constexpr uint16_t kDosCharInput = 0x2107;
constexpr uint16_t kClockSetTime = 0x1A03;
constexpr uint16_t kClockSetDate = 0x1A05;

constexpr uint8_t kDayOfWeek = 0x06;
constexpr uint8_t kStatusA = 0x0A;
constexpr uint8_t kStatusB = 0x0B;
constexpr uint8_t kDiagnostic = 0x0E;
constexpr uint8_t kStandardFirst = 0x10;
constexpr uint8_t kStandardLast = 0x2F;
// The sum leaves out 2Eh and 2Fh, where it is stored.
constexpr uint8_t kSumFirst = 0x10;
constexpr uint8_t kSumLast = 0x2D;
constexpr uint8_t kSumHigh = 0x2E;
constexpr uint8_t kSumLow = 0x2F;
constexpr uint8_t kPageFirst = 0x40;
constexpr uint8_t kPageLast = 0x7F;
// Register 40h lies in the page but outside its sum, and the end of the sum depends on the
// processor.
constexpr uint8_t kPageSumFirst = 0x41;
constexpr uint8_t kPageSumLast286 = 0x53;
constexpr uint8_t kPageSumLast386 = 0x6A;
constexpr uint8_t kPageSumHigh = 0x7E;
constexpr uint8_t kPageSumLow = 0x7F;

constexpr uint8_t kEnterCharacter = 0x0D;
// Clearing bit 5 folds lower case onto upper: z, 7Ah, becomes 5Ah, Z.
constexpr uint8_t kUpperCaseMask = 0xDF;
constexpr uint8_t kExitLetter = 'Z';

using testing_at::kBanner286;
using testing_at::kBanner386;

// The program pauses only to show an echo or a message; this many pauses
// without asking for a key mean it is stuck.
constexpr int kMostPausesWithoutKey = 10000;

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
    return text;
}

// The registers the program writes itself: the day of the week, registers A
// and B, the status byte, the standard area and, with the chipset, its page.
// The rest of the clock is set through the clock BIOS only.
bool ownedRegister(uint8_t index, bool extended) {
    if (index == kDayOfWeek || index == kStatusA || index == kStatusB || index == kDiagnostic)
        return true;
    if (index >= kStandardFirst && index <= kStandardLast) return true;
    // On a board without the chipset a write to 40h-7Fh is therefore a fault.
    return extended && index >= kPageFirst && index <= kPageLast;
}

// Follows the trace as a small state machine: the register last selected, whether the menu has
// been reached, and which registers were written since the last key request. Only the first fault
// is kept; fail ignores later ones.
class Checker {
public:
    explicit Checker(bool extended) : extended_(extended) {}

    // The state carries over between calls, so events must arrive in order and once each. After a
    // fault the remaining events are dropped unread, but the trace is still cleared.
    void take(at::Trace& trace, std::size_t stepsTaken) {
        for (const at::TraceEvent& e : trace.events) {
            if (!fault_.empty()) break;
            event(e, stepsTaken);
        }
        trace.clear();
    }

    const std::string& fault() const { return fault_; }
    bool inMenu() const { return inMenu_; }
    bool anyCmosWrite() const { return anyCmosWrite_; }
    const std::vector<uint8_t>& writesSinceLastKey() const { return pending_; }

    void fail(const std::string& what) {
        if (fault_.empty()) fault_ = what;
    }

private:
    void event(const at::TraceEvent& e, std::size_t stepsTaken) {
        auto when = [stepsTaken] { return " (after " + std::to_string(stepsTaken) + " steps)"; };
        if (e.kind == at::TraceKind::PortOut) {
            if (e.port == kRtcIndexPort) {
                if ((e.value & kNmiMaskBit) != 0)
                    fail("index " + hex2(e.value) + " with bit 7 written to port 70h" + when());
                index_ = e.value;
                indexKnown_ = true;
            } else if (e.port == kRtcDataPort) {
                // Set before the index is checked, so a write with no register selected counts
                // too.
                anyCmosWrite_ = true;
                if (!indexKnown_) {
                    fail("port 71h written before any index was selected" + when());
                    return;
                }
                if (!ownedRegister(index_, extended_))
                    fail("CMOS register " + hex2(index_) + " written through port 71h" + when());
                // Writes made before the first key status call belong to the start check and are
                // not collected.
                if (inMenu_) pending_.push_back(index_);
            } else if (e.port == kRtcHighIndexPort || e.port == kRtcHighDataPort) {
                fail("upper CMOS bank port " + hex2(e.port) + " written" + when());
            }
        } else if (e.kind == at::TraceKind::Service) {
            // The clock services count as CMOS writes but do not enter pending_, so the menu may
            // set the time or date between two keys.
            if (e.service == kClockSetTime || e.service == kClockSetDate) anyCmosWrite_ = true;
            if (e.service == kKeyStatus) inMenu_ = true;
            // A further key request with writes pending shows that they were not the final commit.
            // A write to 10h in the menu followed by service 1600h is reported as 10h.
            if (inMenu_ &&
                (e.service == kKeyStatus || e.service == kKeyRead || e.service == kDosCharInput) &&
                !pending_.empty()) {
                std::string list;
                for (uint8_t index : pending_) list += " " + hex2(index);
                fail("CMOS written between the start check and the commit:" + list + when());
            }
            if (e.service == kKeyStatus || e.service == kKeyRead || e.service == kDosCharInput) {
                pending_.clear();
                // The keyboard's interrupt brings the key: with IF clear a real AT waits forever.
                if (!e.interruptsEnabled) fail("waits for a key with interrupts disabled" + when());
            }
        }
    }

    bool extended_;
    std::string fault_;
    // Set at the first key status call and not reset during the run.
    bool inMenu_ = false;
    bool anyCmosWrite_ = false;
    // Until this is true index_ holds only its start value, not a register the program chose.
    bool indexKnown_ = false;
    uint8_t index_ = 0;
    // Registers written in the menu since the last key request. When the machine restarts, these
    // are the commit's own writes.
    std::vector<uint8_t> pending_;
};

// Plays the host: feeds the steps to the machine, moves the virtual clock and hands the trace to
// the checker at each wait. It holds references, so the case, clock, machine and checker must
// outlive it.
class Hooks : public at::HostHooks {
public:
    Hooks(const FuzzCase& c, at::VirtualTime& time, at::Machine& machine, Checker& checker)
        : case_(c), time_(time), machine_(machine), checker_(checker) {}

    bool waitForKey(bool) override {
        // Taken before next_ moves on, so a fault carries the number of steps that led up to it.
        checker_.take(machine_.trace, next_);
        pauses_ = 0;
        if (next_ >= case_.steps.size()) return false;
        const portable::ScriptStep& step = case_.steps[next_++];
        if (step.waitMicros != 0) {
            // A wait counts as a step like a key, but leaves lastKey_ alone.
            time_.advance(step.waitMicros);
        } else {
            machine_.keyboard.push(step.key);
            lastKey_ = step.key;
        }
        return true;
    }

    void busyWait(int64_t micros) override {
        checker_.take(machine_.trace, next_);
        time_.advance(micros);
        // waitForKey sets the count back to 0, so only an unbroken row of pauses adds up: the
        // 10000th still passes and the 10001st ends the process.
        if (++pauses_ > kMostPausesWithoutKey) {
            // The program is still running here, so no report can be returned; the case is printed
            // before the process aborts.
            std::fprintf(stderr,
                         "atsetup fuzz: the program pauses without end, asking for no key\n%s",
                         describe(case_).c_str());
            std::abort();
        }
    }

    void bell() override {}

    std::size_t stepsTaken() const { return next_; }
    uint16_t lastKey() const { return lastKey_; }

private:
    const FuzzCase& case_;
    at::VirtualTime& time_;
    at::Machine& machine_;
    Checker& checker_;
    std::size_t next_ = 0;
    int pauses_ = 0;
    // The word last pushed, which the program need not have read; checkEnd therefore also asks
    // whether the keyboard is empty.
    uint16_t lastKey_ = 0;
};

uint16_t sumOf(at::Rtc& rtc, uint8_t first, uint8_t last) {
    uint16_t sum = 0;
    // A counter wider than a byte ends the loop even for a last register of FFh. The 30 registers
    // 10h-2Dh add up to at most 7650, 1DE2h, so their sum does not wrap.
    for (unsigned i = first; i <= last; ++i)
        sum = static_cast<uint16_t>(sum + rtc.peek(static_cast<uint8_t>(i)));
    return sum;
}

uint16_t storedWord(at::Rtc& rtc, uint8_t high, uint8_t low) {
    // The callers' high byte sits in the lower register: 01h in 2Eh and 23h in 2Fh give 0123h.
    return static_cast<uint16_t>(rtc.peek(high) << 8 | rtc.peek(low));
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", value & 0xFFFF);
    return text;
}

// What the end of the run says, checked against how the run got there.
void checkEnd(const at::RunResult& result, at::Machine& machine, const Hooks& hooks,
              Checker& checker) {
    // An empty queue means the last key pushed was read, so that key can be what ended the run.
    const bool keyTaken = machine.keyboard.empty();
    const uint8_t lastCharacter = static_cast<uint8_t>(hooks.lastKey() & 0xFF);
    switch (result.end) {
        case at::RunEnd::Terminated:
            // Status 1 is accepted only if the menu was not reached and neither the CMOS nor the
            // clock was written.
            if (result.exitStatus == kExitRefused) {
                if (checker.inMenu()) checker.fail("refused (status 1) after the menu was shown");
                if (checker.anyCmosWrite()) checker.fail("refused (status 1) after a CMOS write");
            } else if (result.exitStatus == kExitNormal) {
                if (!checker.inMenu()) checker.fail("ended with status 0 before the menu");
                if (!keyTaken || (lastCharacter & kUpperCaseMask) != kExitLetter)
                    checker.fail("ended with status 0, but not by Z: last key " +
                                 hex4(hooks.lastKey()));
                // Writes after the last key request are a commit, which is accepted only with a
                // restart.
                if (!checker.writesSinceLastKey().empty()) checker.fail("CMOS written after Z");
            } else {
                checker.fail("ended with status " + std::to_string(result.exitStatus));
            }
            break;
        // The commit comes just before the restart, so pending writes are no fault here; what they
        // left in the CMOS is checked instead.
        case at::RunEnd::Restarted: {
            if (!checker.inMenu()) checker.fail("restarted before the menu");
            if (!keyTaken || lastCharacter != kEnterCharacter)
                checker.fail("restarted, but not after Enter: last key " + hex4(hooks.lastKey()));
            at::Rtc& rtc = machine.rtc;
            const uint16_t sum = sumOf(rtc, kSumFirst, kSumLast);
            const uint16_t stored = storedWord(rtc, kSumHigh, kSumLow);
            if (sum != stored)
                checker.fail("after the commit the standard checksum is " + hex4(stored) +
                             ", the sum of 10h-2Dh " + hex4(sum));
            if (machine.board.hasChipset()) {
                const uint8_t last =
                    machine.board.cpu == at::CpuModel::I80386 ? kPageSumLast386 : kPageSumLast286;
                const uint16_t pageSum = sumOf(rtc, kPageSumFirst, last);
                const uint16_t pageStored = storedWord(rtc, kPageSumHigh, kPageSumLow);
                if (pageSum != pageStored)
                    checker.fail("after the commit the chipset checksum is " + hex4(pageStored) +
                                 ", the sum of 41h-" + hex2(last) + " " + hex4(pageSum));
            }
            if (rtc.peek(kDiagnostic) != 0x00)
                checker.fail("after the commit 0Eh is " + hex2(rtc.peek(kDiagnostic)));
            break;
        }
        // The script may stop at any point, even in the middle of an edit, so the CMOS is not
        // judged. The screen checks below still apply.
        case at::RunEnd::KeysRanOut:
            break;
        case at::RunEnd::Returned:
            checker.fail("the program returned from its entry");
            break;
        case at::RunEnd::Stopped:
        case at::RunEnd::HostError:
            checker.fail("the run ended as the host never ends it here");
            break;
    }
    // Only these two ends are the program's own way out; when the keys run out, it is cut off
    // while waiting.
    if ((result.end == at::RunEnd::Terminated || result.end == at::RunEnd::Restarted) &&
        !machine.cpu.interruptsEnabled())
        checker.fail("left the machine with interrupts disabled");
    // Row 0 holds the banner from the start check on, whatever the editors did.
    if (checker.inMenu()) {
        // The 80386 banner needs the chipset as well: an 80386 without it is expected to show the
        // 80286 one.
        const bool is386 = machine.board.hasChipset() && machine.board.cpu == at::CpuModel::I80386;
        std::string row = machine.video.rowBytes(0);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (row != (is386 ? kBanner386 : kBanner286))
            checker.fail("row 0 no longer shows the banner: \"" + row + "\"");
    }
    if (machine.video.scrolledLines != 0)
        checker.fail("the screen scrolled by " + std::to_string(machine.video.scrolledLines) +
                     " lines");
}

}  // namespace

// Builds a new clock, machine, checker and hooks for each case, declared so that what the hooks
// refer to exists before them and is destroyed after them. A null entry runs setupMain.
RunReport runCase(const FuzzCase& c, void (*entry)()) {
    at::VirtualTime time;
    at::Machine machine(c.board, time);
    Checker checker(c.board.hasChipset());
    Hooks hooks(c, time, machine, checker);
    machine.setHooks(&hooks);
    machine.trace.enabled = true;
    machine.rtc.load(c.cmos);
    machine.powerOn(c.contentLost);
    // Drops anything traced while loading and powering on, so the checker judges only what the
    // program does.
    machine.trace.clear();

    // setup is global and outlives a run. Without this reset a case would start in the state the
    // previous one left, and its result would depend on the order of the cases.
    setup = ProgramState{};
    const at::RunResult result = machine.run(entry != nullptr ? entry : setupMain);
    // Brings in the events since the last wait, among them the writes of a commit. It must come
    // before checkEnd, which reads the checker's final state.
    checker.take(machine.trace, hooks.stepsTaken());
    checkEnd(result, machine, hooks, checker);

    RunReport report{checker.fault(), result, hooks.stepsTaken(), {}};
    // Empty rows are dropped only at the bottom; those between lines of text stay, so the row
    // numbers still match the screen.
    std::vector<std::string> rows;
    for (int r = 0; r < at::kTextRows; ++r) {
        std::string row = machine.video.rowBytes(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const std::string& row : rows) report.screen += row + "\n";
    return report;
}

}  // namespace fuzz
