#include "control/startup.h"

#include "control/cmos_check.h"
#include "platform/console.h"
#include "platform/services.h"

static constexpr uint8_t kModeColourText = 0x03;
static constexpr uint8_t kModeMonoText = 0x07;

static constexpr uint16_t kRomSegment = 0xF000;
static constexpr uint16_t kModelByteOffset = 0xFFFE;
static constexpr uint8_t kModelAt = 0xFC;

static constexpr uint16_t kPicMaskPort = 0x21;
static constexpr uint16_t kChipsetIndexPort = 0x22;
static constexpr uint16_t kChipsetDataPort = 0x23;
static constexpr uint8_t kChipsetProbeRegister = 0x64;

static constexpr uint16_t kFlagsIoplNt = 0x7000;  // bits 12-14: kept by an 80386, cleared by an 80286

static const char kBanner286[] =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS) $";
static const char kBanner386[] =
    "SETUP FOR 80386 SERIES      Ver. 4.30    (Not support under Award BIOS) $";
static const char kImproperMachine[] = "IMPROPER MACHINE TYPE !!!\a$";

static const uint8_t kAwardText[] = {'A', 'w', 'a', 'r', 'd'};
static constexpr uint8_t kAwardLength = sizeof kAwardText;

void leaveToDos(uint8_t exitStatus) { dosTerminate(exitStatus); }

static void refuseMachine() {
    printText(kImproperMachine);
    leaveToDos(kExitRefused);
}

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
    setup.chipsetMode = answer != 0x00 && answer != 0xFF ? Extended : Basic;
    return setup.chipsetMode;
}

void detectCpuClass() {
    cpuLoadFlags(kFlagsIoplNt);
    setup.cpuClass = (cpuReadFlags() & kFlagsIoplNt) != 0 ? Cpu386 : Cpu286;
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

void setupMain() {
    // One paragraph of slack behind the program's own image.
    dosResizeMemory(static_cast<uint16_t>(programSizeParagraphs() + 1));

    uint8_t row, column;
    biosReadCursor(setup.displayPage, &setup.savedCursorShape, &row, &column);

    uint8_t mode, columns;
    biosReadVideoState(&mode, &columns, &setup.displayPage);
    if (mode != kModeColourText && mode != kModeMonoText) {
        biosSetVideoMode(kModeColourText);
        // The mode switch makes page 0 active: follow it, so that cursor work
        // and DOS output stay on one page.
        biosReadVideoState(&mode, &columns, &setup.displayPage);
    }

    if (romReadByte(kRomSegment, kModelByteOffset) != kModelAt) refuseMachine();

    const char* banner = kBanner286;
    if (probeChipset() == Extended) {
        detectCpuClass();
        if (setup.cpuClass == Cpu386) banner = kBanner386;
    } else if (searchRomForAward()) {
        refuseMachine();
    }

    clearScreen();
    printText(banner);
    setCursor(3, 0);
    runCmosCheck();
}
