// The virtual AT board behind the program's services: devices on an I/O bus,
// the BIOS and DOS services built on them, a trace of what the program did,
// and the run loop that starts the program and ends it when it terminates,
// restarts the machine or its host stops it.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/chipset.h"
#include "machine/cpu.h"
#include "machine/io_bus.h"
#include "machine/keyboard_bios.h"
#include "machine/pic.h"
#include "machine/rtc.h"
#include "machine/system_rom.h"
#include "machine/time_source.h"
#include "machine/trace.h"
#include "machine/video_bios.h"

namespace at {

struct BoardConfig {
    CpuModel cpu = CpuModel::I80286;
    ChipsetPorts chipsetPorts = ChipsetPorts::Registers;
    std::vector<uint8_t> rom;    // the ROM segment F000h, exactly 64 KiB; empty: the built-in ROM
    uint8_t videoMode = 3;       // mode the display is in when the program starts
    std::size_t cmosSize = 128;  // 64, 128 or 256

    bool hasChipset() const { return chipsetPorts == ChipsetPorts::Registers; }
};

enum class RunEnd {
    Returned,    // the entry function returned (tests run single editors this way)
    Terminated,  // INT 21h 4Ch
    Restarted,   // far jump to the reset entry
    KeysRanOut,  // batch input ended while the program waited for a key
    Stopped,     // the host stopped the run (signal, lost terminal)
    HostError,   // the host could not keep the CMOS image (write failed)
};

struct RunResult {
    RunEnd end = RunEnd::Returned;
    uint8_t exitStatus = 0;  // AL of INT 21h 4Ch
};

// What the host does when the program waits or makes the machine wait.
class HostHooks {
public:
    virtual ~HostHooks() = default;
    // The program asks for a key and the BIOS keyboard queue is empty. With
    // mustHaveKey false it only tests (INT 16h 01h) and may go on without one;
    // with true it cannot go on until a key is queued. Queue keys with
    // machine.keyboard.push(); return false to end the run (machine.stop()
    // names the reason first, KeysRanOut when nothing else was named).
    virtual bool waitForKey(bool mustHaveKey) = 0;
    // The processor spends this long in a busy loop (the program's short pause).
    virtual void busyWait(int64_t micros) = 0;
    // BEL went to the screen.
    virtual void bell() = 0;
};

class Machine {
public:
    Machine(const BoardConfig& board, TimeSource& time);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Power-on self test: sets or clears bits 7, 6 and 2 of CMOS 0Eh from the
    // CMOS as it stands. contentLost says the battery ran down (the image was
    // missing and the CMOS is all 00h). POST's writes do not make the CMOS dirty.
    void powerOn(bool contentLost);

    // Runs entry with this machine behind the services until it returns or the
    // program ends. Program state is not touched here.
    RunResult run(void (*entry)());

    // Ends the current run from inside a service (does not return).
    [[noreturn]] void endRun(RunEnd end, uint8_t exitStatus = 0);
    // Names why the host wants the run to end; the next waitForKey returning
    // false ends it with this reason.
    void stop(RunEnd reason) { stopReason_ = reason; }
    RunEnd stopReason() const { return stopReason_; }

    void setHooks(HostHooks* hooks) { hooks_ = hooks; }
    HostHooks* hooks() const { return hooks_; }

    static Machine* current();  // the machine behind the services during run()

    const BoardConfig board;
    TimeSource& time;
    Trace trace;
    IoBus bus;
    Rtc rtc;
    Chipset chipset;
    Pic pic;
    Cpu cpu;
    SystemRom rom;
    VideoBios video;
    KeyboardBios keyboard;

private:
    HostHooks* hooks_ = nullptr;
    RunEnd stopReason_ = RunEnd::KeysRanOut;
    std::jmp_buf exit_;
    RunResult result_;
};

}  // namespace at
