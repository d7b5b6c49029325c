#include "control/board_probes.h"

#include "platform/services.h"

static constexpr uint16_t kRomSegment = 0xF000;

static constexpr uint16_t kPicMaskPort = 0x21;
static constexpr uint16_t kChipsetIndexPort = 0x22;
static constexpr uint16_t kChipsetDataPort = 0x23;
static constexpr uint8_t kChipsetProbeRegister = 0x64;

static constexpr uint16_t kFlagsIoplNt = 0x7000;  // bits 12-14: kept by an 80386, cleared by an 80286

static const uint8_t kAwardText[] = {'A', 'w', 'a', 'r', 'd'};
static constexpr uint8_t kAwardLength = sizeof kAwardText;

ChipsetMode probeChipset() {
    cpuDisableInterrupts();
    uint8_t savedMask = portIn(kPicMaskPort);
    portOut(kChipsetIndexPort, kChipsetProbeRegister);
    portOut(kChipsetDataPort, 0x00);
    portOut(kChipsetIndexPort, kChipsetProbeRegister);
    uint8_t answer = portIn(kChipsetDataPort);
    portOut(kPicMaskPort, savedMask);
    cpuEnableInterrupts();
    // Where nothing answers at 22h/23h the data lines float high and the read
    // gives FFh, as on most boards without the chipset and on PC emulators:
    // no chipset, like 00h.
    setup.chipsetMode =
        answer != 0x00 && answer != 0xFF ? ChipsetMode::Extended : ChipsetMode::Basic;
    return setup.chipsetMode;
}

void detectCpuClass() {
    cpuLoadFlags(kFlagsIoplNt);
    setup.cpuClass = (cpuReadFlags() & kFlagsIoplNt) != 0 ? CpuClass::Cpu386 : CpuClass::Cpu286;
    cpuEnableInterrupts();
}

bool searchRomForAward() {
    uint8_t matched = 0;
    uint16_t offset = 0;
    do {
        uint8_t byte = romReadByte(kRomSegment, offset);
        if (byte == kAwardText[matched]) {
            if (++matched == kAwardLength) return true;
        } else if (matched != 0) {
            // The byte that broke a partial match may begin a new one.
            matched = byte == kAwardText[0] ? 1 : 0;
        }
        ++offset;
    } while (offset != 0);
    return false;
}
