// The program's services on the virtual AT: each forwards to the machine
// behind the current run and, when a test has switched it on, leaves an event
// in its trace.
#include "platform/services.h"

#include "machine/cannot_happen.h"
#include "machine/machine.h"

using at::Machine;
using at::TraceEvent;
using at::TraceKind;

namespace {

constexpr uint16_t kIntVideo = 0x10;
constexpr uint16_t kIntKeyboard = 0x16;
constexpr uint16_t kIntDos = 0x21;
constexpr uint16_t kIntClock = 0x1A;

constexpr uint16_t service(uint16_t interrupt, uint16_t function) {
    // Interrupt number in the high byte, function in the low one: INT 10h function 02h becomes
    // 1002h.
    return static_cast<uint16_t>(interrupt << 8 | function);
}

constexpr uint8_t kDosStringEnd = '$';
constexpr std::size_t kLongestString = 0x10000;  // a text cannot outgrow the .COM segment
constexpr uint16_t kProgramParagraphs = 0x0400;  // a 16 KiB .COM with its PSP and stack
constexpr int64_t kCountDownMicros = 50000;      // 65,536 iterations on the original AT
constexpr uint8_t kExtendedKeyPrefix = 0xE0;

constexpr uint8_t kClockBKeep = 0x62;  // PIE, AIE and 24-hour survive INT 1Ah 03h
constexpr uint8_t kClockDaylightSaving = 0x01;

Machine& machine() {
    Machine* m = Machine::current();
    // Outside a run there is neither a machine to forward to nor a jump point for endRun().
    if (m == nullptr) {
        at::cannotHappen("a service was called outside Machine::run");
    }
    return *m;
}

void trace(Machine& m, TraceKind kind, uint16_t port = 0, uint8_t value = 0, uint16_t svc = 0,
           uint16_t value16 = 0) {
    // The interrupt state is sampled here, so a caller that traces before it acts records the
    // state from before its own change.
    m.trace.add(TraceEvent{kind, m.cpu.interruptsEnabled(), port, value, svc, value16});
}

void traceService(Machine& m, uint16_t svc, uint16_t value16 = 0, uint8_t value = 0) {
    trace(m, TraceKind::Service, 0, value, svc, value16);
}

// Hooks return before the run is ended, so no host frame is skipped by the longjmp.
void waitForKeyOrEnd(Machine& m, bool mustHaveKey) {
    // Without hooks nothing could queue a key during the wait, so the run ends with the stop
    // reason, which is KeysRanOut unless the host named another.
    bool goOn = m.hooks() != nullptr && m.hooks()->waitForKey(mustHaveKey);
    if (!goOn) m.endRun(m.stopReason());
}

// Loops because the host may return true without having queued a key, and pop() needs a non-empty
// queue. If the host gives up, the run ends inside the wait and this function does not return.
uint16_t takeKey(Machine& m) {
    while (m.keyboard.empty()) waitForKeyOrEnd(m, true);
    return m.keyboard.pop();
}

void teletype(Machine& m, uint8_t character) {
    // The character reaches the screen with or without a host; only the bell needs hooks.
    if (m.video.teletype(character) && m.hooks() != nullptr) m.hooks()->bell();
}

}  // namespace

// --- INT 10h ------------------------------------------------------------------
// value16: 00h mode, 01h shape, 02h row << 8 | column, 07h lines << 8 | attribute,
// 0Ah count; value: the page or the character where there is one.

void biosSetVideoMode(uint8_t mode) {
    Machine& m = machine();
    traceService(m, service(kIntVideo, 0x00), mode);
    m.video.setMode(mode);
}

void biosReadVideoState(uint8_t* mode, uint8_t* columns, uint8_t* activePage) {
    Machine& m = machine();
    traceService(m, service(kIntVideo, 0x0F));
    *mode = m.video.mode();
    *columns = m.video.columns();
    *activePage = m.video.activePage();
}

void biosSetCursorShape(uint16_t shape) {
    Machine& m = machine();
    traceService(m, service(kIntVideo, 0x01), shape);
    m.video.setCursorShape(shape);
}

void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    Machine& m = machine();
    // Row 5, column 10 is traced as 050Ah.
    traceService(m, service(kIntVideo, 0x02), static_cast<uint16_t>(row << 8 | column), page);
    m.video.setCursorPosition(page, row, column);
}

void biosReadCursor(uint8_t page, uint16_t* shape, uint8_t* row, uint8_t* column) {
    Machine& m = machine();
    traceService(m, service(kIntVideo, 0x03), 0, page);
    *shape = m.video.cursorShape();
    *row = m.video.cursorRow(page);
    *column = m.video.cursorColumn(page);
}

void biosScrollDown(uint8_t lineCount, uint8_t attribute, uint8_t topRow, uint8_t leftColumn,
                    uint8_t bottomRow, uint8_t rightColumn) {
    Machine& m = machine();
    // Only the line count and attribute fit in the event; the corners of the window are not
    // traced.
    traceService(m, service(kIntVideo, 0x07), static_cast<uint16_t>(lineCount << 8 | attribute));
    m.video.scroll(true, lineCount, attribute, topRow, leftColumn, bottomRow, rightColumn);
}

void biosWriteCharRepeat(uint8_t page, uint8_t character, uint16_t count) {
    Machine& m = machine();
    traceService(m, service(kIntVideo, 0x0A), count, character);
    m.video.writeCharRepeat(page, character, count);
}

// --- INT 16h ------------------------------------------------------------------

bool biosKeyWaiting() {
    Machine& m = machine();
    traceService(m, service(kIntKeyboard, 0x01));
    // An empty queue gives the host a chance to supply a key or to end the run.
    if (m.keyboard.empty()) waitForKeyOrEnd(m, false);
    // Looked at afresh, because the host may let the program go on without a key. The key stays
    // queued for the read that follows.
    return !m.keyboard.empty();
}

uint16_t biosReadKey() {
    Machine& m = machine();
    traceService(m, service(kIntKeyboard, 0x00));
    return takeKey(m);
}

// --- INT 21h ------------------------------------------------------------------

void dosDisplayChar(uint8_t character) {
    Machine& m = machine();
    traceService(m, service(kIntDos, 0x02), 0, character);
    teletype(m, character);
}

void dosDisplayString(const char* text) {
    Machine& m = machine();
    traceService(m, service(kIntDos, 0x09));
    for (std::size_t i = 0; text[i] != kDosStringEnd; ++i) {
        // The end mark is tested before the limit, so a text of exactly 65,536 characters followed
        // by '$' is still displayed in full.
        if (i == kLongestString) {
            at::cannotHappen("INT 21h 09h: a text without its '$'");
        }
        teletype(m, static_cast<uint8_t>(text[i]));
    }
}

uint8_t dosReadCharNoEcho() {
    Machine& m = machine();
    traceService(m, service(kIntDos, 0x07));
    // Served before the queue is looked at, so the second half of a key never waits for the host.
    // The flag is cleared first, and the call after this one takes a new key.
    if (m.keyboard.pendingScan) {
        m.keyboard.pendingScan = false;
        return m.keyboard.pendingScanCode;
    }
    uint16_t word = takeKey(m);
    uint8_t character = static_cast<uint8_t>(word & 0xFF);
    // The word 4800h returns 00h now and 48h on the next call. 48E0h gives the same pair, because
    // the E0h prefix is reported as 00h too.
    if (character == 0x00 || character == kExtendedKeyPrefix) {
        m.keyboard.pendingScan = true;
        m.keyboard.pendingScanCode = static_cast<uint8_t>(word >> 8);
        return 0x00;
    }
    return character;
}

uint16_t programSizeParagraphs() {
    return kProgramParagraphs;
}

void dosResizeMemory(uint16_t paragraphs) {
    Machine& m = machine();
    // The request is only traced; no memory is set aside or released, and the caller gets no
    // result.
    traceService(m, service(kIntDos, 0x4A), paragraphs);
}

void dosTerminate(uint8_t exitStatus) {
    Machine& m = machine();
    // Traced first, because endRun() does not come back here.
    traceService(m, service(kIntDos, 0x4C), 0, exitStatus);
    m.endRun(at::RunEnd::Terminated, exitStatus);
}

// --- INT 1Ah ------------------------------------------------------------------
// Reads: value is 1 where the BIOS would return carry (the clock is not running).
// Sets: value16 hours << 8 | minutes or century << 8 | year.

void biosReadClockTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds) {
    Machine& m = machine();
    // A stopped clock shows only in the trace; the registers are handed out either way, as raw
    // bytes in the format they are stored in.
    traceService(m, service(kIntClock, 0x02), 0, m.rtc.running() ? 0 : 1);
    *hours = m.rtc.peek(at::rtcreg::kHours);
    *minutes = m.rtc.peek(at::rtcreg::kMinutes);
    *seconds = m.rtc.peek(at::rtcreg::kSeconds);
}

void biosSetClockTime(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t daylightSaving) {
    Machine& m = machine();
    traceService(m, service(kIntClock, 0x03), static_cast<uint16_t>(hours << 8 | minutes), seconds);
    // The bytes are stored without conversion or range check, so they must be BCD and 24-hour to
    // suit the mode set below.
    m.rtc.biosWrite(at::rtcreg::kSeconds, seconds);
    m.rtc.biosWrite(at::rtcreg::kMinutes, minutes);
    m.rtc.biosWrite(at::rtcreg::kHours, hours);
    // The AT BIOS leaves the clock in BCD, 24-hour mode with updates on.
    uint8_t b = m.rtc.peek(at::rtcreg::kStatusB);
    // SET, the update interrupt and binary mode are dropped by the mask. With register B at 86h
    // and daylight saving 1, 86h & 62h leaves 02h, and the result is 03h.
    b = static_cast<uint8_t>((b & kClockBKeep) | at::rtcreg::kB24Hour |
                             (daylightSaving & kClockDaylightSaving));
    m.rtc.biosWrite(at::rtcreg::kStatusB, b);
}

void biosReadClockDate(uint8_t* century, uint8_t* year, uint8_t* month, uint8_t* day) {
    Machine& m = machine();
    traceService(m, service(kIntClock, 0x04), 0, m.rtc.running() ? 0 : 1);
    *century = m.rtc.peek(at::rtcreg::kCentury);
    *year = m.rtc.peek(at::rtcreg::kYear);
    *month = m.rtc.peek(at::rtcreg::kMonth);
    *day = m.rtc.peek(at::rtcreg::kDayOfMonth);
}

void biosSetClockDate(uint8_t century, uint8_t year, uint8_t month, uint8_t day) {
    Machine& m = machine();
    traceService(m, service(kIntClock, 0x05), static_cast<uint16_t>(century << 8 | year));
    // Stored without conversion or check, in whatever format register B selects. Neither register
    // B nor the day of week is changed here.
    m.rtc.biosWrite(at::rtcreg::kDayOfMonth, day);
    m.rtc.biosWrite(at::rtcreg::kMonth, month);
    m.rtc.biosWrite(at::rtcreg::kYear, year);
    m.rtc.biosWrite(at::rtcreg::kCentury, century);
}

// --- ports and processor ---------------------------------------------------------

uint8_t portIn(uint16_t port) {
    Machine& m = machine();
    // The port is read exactly once and that value is both traced and returned, because a read can
    // change the device: register C of the clock is cleared by it.
    uint8_t value = m.bus.in(port);
    trace(m, TraceKind::PortIn, port, value);
    return value;
}

void portOut(uint16_t port, uint8_t value) {
    Machine& m = machine();
    // Traced before the handler runs, so the event carries the interrupt state at the time of the
    // write.
    trace(m, TraceKind::PortOut, port, value);
    m.bus.out(port, value);
}

void cpuLoadFlags(uint16_t flags) {
    Machine& m = machine();
    // The event holds the new flags as its value, but the interrupt state from before they are
    // loaded.
    trace(m, TraceKind::LoadFlags, 0, 0, 0, flags);
    m.cpu.loadFlags(flags);
}

uint16_t cpuReadFlags() {
    // Reading the flags leaves no event in the trace.
    return machine().cpu.flags();
}

void cpuDisableInterrupts() {
    Machine& m = machine();
    trace(m, TraceKind::DisableInterrupts);
    m.cpu.setInterrupts(false);
}

void cpuEnableInterrupts() {
    Machine& m = machine();
    trace(m, TraceKind::EnableInterrupts);
    m.cpu.setInterrupts(true);
}

void cpuCountDown() {
    Machine& m = machine();
    trace(m, TraceKind::CountDown);
    // The host decides how the 50 milliseconds are spent; without hooks the pause takes no time.
    if (m.hooks() != nullptr) m.hooks()->busyWait(kCountDownMicros);
}

// --- ROM ------------------------------------------------------------------------

uint8_t romReadByte(uint16_t segment, uint16_t offset) {
    // ROM reads are not traced either.
    return machine().rom.read(segment, offset);
}

void jumpToResetEntry() {
    Machine& m = machine();
    trace(m, TraceKind::ResetJump);
    // Nothing is reset here: control leaves through run(), which returns Restarted with exit
    // status 0, and its caller has to act on that.
    m.endRun(at::RunEnd::Restarted);
}
