/*
 * Connects the board's devices to their I/O ports, judges the CMOS at power-on and runs the
 * program. The constructor registers handlers on the bus that pass each port access on to the
 * interrupt mask, the chipset or the clock. During a run the machine is published in a
 * process-wide pointer, through which service code finds it. The entry function either returns
 * normally or is cut short by a jump out of endRun; both ways leave their outcome in result_.
 */
#include "machine/machine.h"

#include "machine/cannot_happen.h"

namespace at {

namespace {

// Non-null exactly while a run is under way. It belongs to the process, not to a machine, so two
// Machine objects cannot run at the same time.
Machine* gCurrent = nullptr;

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint16_t kChipsetIndexPort = 0x22;
constexpr uint16_t kChipsetDataPort = 0x23;
constexpr uint16_t kRtcIndexPort = kCmosIndexPort;
constexpr uint16_t kRtcDataPort = kCmosDataPort;
constexpr uint16_t kRtcHighIndexPort = 0x72;
constexpr uint16_t kRtcHighDataPort = 0x73;
constexpr std::size_t kRtcWithHighBank = 256;


}  // namespace

// The port handlers capture this, so they stay tied to this object's address. A copied or moved
// machine would carry a bus that still drives the old object's devices.
Machine::Machine(const BoardConfig& boardConfig, TimeSource& timeSource)
    : board(boardConfig),
      time(timeSource),
      rtc(boardConfig.cmosSize, timeSource),
      chipset(boardConfig.chipsetPorts),
      cpu(boardConfig.cpu),
      rom(boardConfig.rom),
      video(boardConfig.videoMode) {
    // The 8259's command port reads its request register: nothing pending here.
    bus.claim(
        kPicCommandPort, kPicMaskPort,
        [this](uint16_t port) -> uint8_t { return port == kPicMaskPort ? pic.mask : 0x00; },
        [this](uint16_t port, uint8_t value) {
            if (port == kPicMaskPort) pic.mask = value;
        });
    bus.claim(
        kChipsetIndexPort, kChipsetDataPort,
        [this](uint16_t port) -> uint8_t {
            return port == kChipsetDataPort ? chipset.readData() : 0xFF;
        },
        [this](uint16_t port, uint8_t value) {
            if (port == kChipsetIndexPort)
                chipset.writeIndex(value);
            else
                chipset.writeData(value);
        });
    // The index port is write-only on the AT.
    bus.claim(
        kRtcIndexPort, kRtcDataPort,
        [this](uint16_t port) -> uint8_t { return port == kRtcDataPort ? rtc.readData() : 0xFF; },
        [this](uint16_t port, uint8_t value) {
            if (port == kRtcIndexPort)
                rtc.writeIndex(value);
            else
                rtc.writeData(value);
        });
    // With a smaller CMOS these two ports stay unclaimed, so the bus answers FFh for them.
    if (boardConfig.cmosSize >= kRtcWithHighBank) {
        bus.claim(
            kRtcHighIndexPort, kRtcHighDataPort,
            [this](uint16_t port) -> uint8_t {
                return port == kRtcHighDataPort ? rtc.readHighData() : 0xFF;
            },
            [this](uint16_t port, uint8_t value) {
                if (port == kRtcHighIndexPort)
                    rtc.writeHighIndex(value);
                else
                    rtc.writeHighData(value);
            });
    }
}

void Machine::powerOn(bool contentLost) {
    // Starts from the stored byte so that bits not judged below keep their values.
    uint8_t diag = rtc.peek(rtcreg::kDiagnostic);
    if (contentLost) {
        // The checksum is not tested after a loss, so its bit stays as it was found.
        diag |= kDiagLostPower;
    } else {
        diag &= static_cast<uint8_t>(~kDiagLostPower);
        if (!standardChecksumMatches([this](uint8_t index) { return rtc.peek(index); }))
            diag |= kDiagChecksumBad;
        else
            diag &= static_cast<uint8_t>(~kDiagChecksumBad);
    }
    if (rtc.timeAndDateValid())
        diag &= static_cast<uint8_t>(~kDiagTimeInvalid);
    else
        diag |= kDiagTimeInvalid;
    rtc.poke(rtcreg::kDiagnostic, diag);
}

RunResult Machine::run(void (*entry)()) {
    if (gCurrent != nullptr) {
        cannotHappen("Machine::run: a run is already under way");
    }
    gCurrent = this;
    result_ = RunResult{};
    // The program's frames hold no objects with destructors; endRun unwinds
    // them by longjmp from a service function.
    if (setjmp(exit_) == 0) {
        entry();
        // Reached only on a normal return. After a longjmp the result stored by endRun stands; it
        // survives the jump because it is a member, not a local variable.
        result_ = RunResult{RunEnd::Returned, 0};
    }
    gCurrent = nullptr;
    return result_;
}

void Machine::endRun(RunEnd end, uint8_t exitStatus) {
    if (gCurrent != this) {
        cannotHappen("Machine::endRun outside Machine::run");
    }
    // Must be stored before the jump, since longjmp carries only an int. The 1 makes setjmp return
    // nonzero, which skips the entry call.
    result_ = RunResult{end, exitStatus};
    std::longjmp(exit_, 1);
}

Machine* Machine::current() {
    return gCurrent;
}

}  // namespace at
