// The services on real DOS: each one is the BIOS or DOS call, port access or
// processor instruction it names, in real mode with CS = DS = ES = SS = PSP.
#include <cstdint>

#include "platform/services.h"

// End of the program's memory (PSP, image, .bss and stack), from the linker script.
extern "C" char __program_end[];

namespace {

struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint8_t kClockBios = 0x1A;
constexpr uint8_t kDos = 0x21;

constexpr uint16_t function(uint8_t ah, uint8_t al = 0) {
    return uint16_t(ah << 8 | al);
}
constexpr uint16_t pair(uint8_t high, uint8_t low) {
    return uint16_t(high << 8 | low);
}
constexpr uint8_t high(uint16_t value) {
    return uint8_t(value >> 8);
}
constexpr uint8_t low(uint16_t value) {
    return uint8_t(value);
}

// Some video BIOSes destroy BP, SI, DI or even DS in their scroll and mode
// functions, and a few leave the direction flag set: everything but the four
// argument registers is kept across every call. Gives the zero flag as the
// service returned it.
template <uint8_t Vector>
inline __attribute__((always_inline)) bool callInterrupt(Registers& r) {
    bool zero;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int %[vector]\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccz"(zero)
        : [vector] "i"(Vector)
        : "esi", "edi", "memory");
    return zero;
}

}  // namespace

void biosSetVideoMode(uint8_t mode) {
    Registers r{function(0x00, mode), 0, 0, 0};
    callInterrupt<kVideoBios>(r);
}

void biosReadVideoState(uint8_t* mode, uint8_t* columns, uint8_t* activePage) {
    Registers r{function(0x0F), 0, 0, 0};
    callInterrupt<kVideoBios>(r);
    *mode = low(r.ax);
    *columns = high(r.ax);
    *activePage = high(r.bx);
}

void biosSetCursorShape(uint16_t shape) {
    Registers r{function(0x01), 0, shape, 0};
    callInterrupt<kVideoBios>(r);
}

void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    Registers r{function(0x02), pair(page, 0), 0, pair(row, column)};
    callInterrupt<kVideoBios>(r);
}

void biosReadCursor(uint8_t page, uint16_t* shape, uint8_t* row, uint8_t* column) {
    Registers r{function(0x03), pair(page, 0), 0, 0};
    callInterrupt<kVideoBios>(r);
    *shape = r.cx;
    *row = high(r.dx);
    *column = low(r.dx);
}

void biosScrollDown(uint8_t lineCount, uint8_t attribute, uint8_t topRow, uint8_t leftColumn,
                    uint8_t bottomRow, uint8_t rightColumn) {
    Registers r{function(0x07, lineCount), pair(attribute, 0), pair(topRow, leftColumn),
                pair(bottomRow, rightColumn)};
    callInterrupt<kVideoBios>(r);
}

void biosWriteCharRepeat(uint8_t page, uint8_t character, uint16_t count) {
    Registers r{function(0x0A, character), pair(page, 0), count, 0};
    callInterrupt<kVideoBios>(r);
}

bool biosKeyWaiting() {
    Registers r{function(0x01), 0, 0, 0};
    return !callInterrupt<kKeyboardBios>(r);
}

uint16_t biosReadKey() {
    Registers r{function(0x00), 0, 0, 0};
    callInterrupt<kKeyboardBios>(r);
    return r.ax;
}

void dosDisplayChar(uint8_t character) {
    Registers r{function(0x02), 0, 0, character};
    callInterrupt<kDos>(r);
}

void dosDisplayString(const char* text) {
    // DS:DX; the program's data lies in its one segment, so the offset is the pointer.
    Registers r{function(0x09), 0, 0, uint16_t(reinterpret_cast<uintptr_t>(text))};
    callInterrupt<kDos>(r);
}

uint8_t dosReadCharNoEcho() {
    Registers r{function(0x07), 0, 0, 0};
    callInterrupt<kDos>(r);
    return low(r.ax);
}

uint16_t programSizeParagraphs() {
    // Offsets count from the PSP, which starts the segment.
    return uint16_t((reinterpret_cast<uintptr_t>(__program_end) + 15) >> 4);
}

void dosResizeMemory(uint16_t paragraphs) {
    // ES selects the block: the program's own, which begins with its PSP.
    uint16_t ax = function(0x4A);
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%cs\n\t"
        "popw %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "+b"(paragraphs)
        :
        : "cc", "memory");
}

void dosTerminate(uint8_t exitStatus) {
    Registers r{function(0x4C, exitStatus), 0, 0, 0};
    callInterrupt<kDos>(r);
    __builtin_unreachable();
}

void biosReadClockTime(uint8_t* hours, uint8_t* minutes, uint8_t* seconds) {
    // A clock that is not running returns carry set and the registers as they
    // were: they start at zero so that the reading is 00:00:00 then.
    Registers r{function(0x02), 0, 0, 0};
    callInterrupt<kClockBios>(r);
    *hours = high(r.cx);
    *minutes = low(r.cx);
    *seconds = high(r.dx);
}

void biosSetClockTime(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t daylightSaving) {
    Registers r{function(0x03), 0, pair(hours, minutes), pair(seconds, daylightSaving)};
    callInterrupt<kClockBios>(r);
}

void biosReadClockDate(uint8_t* century, uint8_t* year, uint8_t* month, uint8_t* day) {
    Registers r{function(0x04), 0, 0, 0};
    callInterrupt<kClockBios>(r);
    *century = high(r.cx);
    *year = low(r.cx);
    *month = high(r.dx);
    *day = low(r.dx);
}

void biosSetClockDate(uint8_t century, uint8_t year, uint8_t month, uint8_t day) {
    Registers r{function(0x05), 0, pair(century, year), pair(month, day)};
    callInterrupt<kClockBios>(r);
}

uint8_t portIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void portOut(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void cpuLoadFlags(uint16_t flags) {
    asm volatile("pushw %w0\n\tpopfw" : : "r"(flags) : "cc", "memory");
}

uint16_t cpuReadFlags() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %w0" : "=r"(flags) : : "memory");
    return flags;
}

void cpuDisableInterrupts() {
    asm volatile("cli" : : : "memory");
}

void cpuEnableInterrupts() {
    asm volatile("sti" : : : "memory");
}

void cpuCountDown() {
    // LOOP with a 16-bit address size counts CX: from 0 it wraps to FFFFh and
    // reaches 0 again after 65,536 passes.
    asm volatile(
        "xorw %%cx, %%cx\n"
        "1:\n\t"
        "loop 1b"
        :
        :
        : "ecx", "cc");
}

uint8_t romReadByte(uint16_t segment, uint16_t offset) {
    // FS is free: neither the compiled code nor DOS or the BIOS rely on it here.
    uint8_t value;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movb %%fs:(%2), %b0"
        : "=q"(value)
        : "r"(segment), "r"(uint32_t{offset})
        : "memory");
    return value;
}

void jumpToResetEntry() {
    asm volatile("ljmpw $0xF000, $0xFFF0");
    __builtin_unreachable();
}
