// The CMOS check at start: what the BIOS found at its self test, the
// standard defaults after a power loss or a checksum failure, the chipset
// page, and the working copy the menu starts from.
#include "control/cmos_check.h"

#include "chipset/chipset_page.h"
#include "control/board_probes.h"
#include "platform/cmos.h"
#include "platform/console.h"
#include "platform/setup_settings.h"

namespace {

struct DiagnosticMessage {
    uint8_t bit;
    const char* text;  // 34 characters and CR LF
};

// Bits 1 and 0 of the status byte are not reported.
constexpr DiagnosticMessage kDiagnosticMessages[] = {
    {kDiagLostPower, "RTC chip lost power.              \r\n$"},
    {kDiagChecksumBad, "RTC Checksum mismatch.            \r\n$"},
    {kDiagConfiguration, "Incorrect configuration.          \r\n$"},
    {kDiagMemorySize, "Memory size mismatch.             \r\n$"},
    {kDiagFixedDisk, "Fixed Disk Adapter/Drive C failed.\r\n$"},
    {kDiagTimeInvalid, "Time invalid.                     \r\n$"},
};

constexpr char kStrikeAnyKey[] = "Strike any key to continue ...$";

constexpr uint8_t kFirstWorkRow = 2;
constexpr uint8_t kDefaultsNeeded = kDiagLostPower | kDiagChecksumBad;

// Standard defaults.
constexpr uint8_t kDefaultEquipment = 0x00;      // no diskette drive, display code 0
constexpr uint8_t kDefaultStatusA = 0x26;        // 32.768 kHz time base, 1,024 Hz periodic rate
constexpr uint8_t kDefaultStatusB = 0x02;        // 24-hour, BCD, no clock interrupts, no DST
constexpr uint8_t kDefaultDisketteTypes = 0x22;  // both drives type 2
constexpr uint8_t kDefaultDisketteType = 2;
constexpr uint8_t kDefaultFixedDiskTypes = 0x00;
constexpr uint8_t kDefaultBaseMemoryLow = 0x00;  // 0200h = 512 KB
constexpr uint8_t kDefaultBaseMemoryHigh = 0x02;
constexpr ClockDate kDefaultDate = {0x19, 0x87, 0x07, 0x21};  // 21 July 1987
constexpr ClockTime kDefaultTime = {0x15, 0x20, 0x00};        // 15:20:00
constexpr uint8_t kDefaultDayOfWeek = 0x02;

uint8_t displayTypeOf(uint8_t equipment) {
    return static_cast<uint8_t>((equipment & kEquipDisplayMask) >> kEquipDisplayShift);
}

uint16_t readCmosWord(uint8_t lowIndex, uint8_t highIndex) {
    const uint8_t low = readCmos(lowIndex);
    return static_cast<uint16_t>(readCmos(highIndex) << 8 | low);
}

uint8_t baseMemoryCodeOf(uint16_t kilobytes) {
    if (kilobytes == kBaseMemorySize256Kb) return kBaseCode256Kb;
    if (kilobytes == kBaseMemorySize512Kb) return kBaseCode512Kb;
    if (kilobytes == kBaseMemorySize640Kb) return kBaseCode640Kb;
    return kBaseCodeOtherSize;
}

}  // namespace

uint8_t reportDiagnosticStatus() {
    const uint8_t status = readCmos(kCmosDiagnostic);
    bool printed = false;
    for (const DiagnosticMessage& message : kDiagnosticMessages) {
        if ((status & message.bit) == 0) continue;
        printText(message.text);
        newLine();
        printed = true;
    }
    if (printed) {
        printText(kStrikeAnyKey);
        setup.waitingAt = WaitPoint::DiagnosticReportWait;
        // Any key ends the wait, one without a character too; Ctrl-C does not.
        while (readKey() == kKeyCtrlC) {
        }
        clearRows(kFirstWorkRow);
    }
    return status;
}

void writeStandardDefaults() {
    SetupSettings& s = setup.settings;
    const uint8_t status = readCmos(kCmosDiagnostic);
    writeCmos(kCmosDiagnostic, static_cast<uint8_t>(status & ~kDefaultsNeeded));
    writeCmos(kCmosEquipment, kDefaultEquipment);
    writeCmos(kCmosStatusA, kDefaultStatusA);
    writeCmos(kCmosStatusB, kDefaultStatusB);
    // Reading register C clears the clock's pending interrupt flags.
    readCmos(kCmosStatusC);
    readCmos(kCmosStatusD);
    writeCmos(kCmosDisketteTypes, kDefaultDisketteTypes);
    s.floppyTypeA = kDefaultDisketteType;
    s.floppyTypeB = kDefaultDisketteType;
    writeCmos(kCmosFixedDiskTypes, kDefaultFixedDiskTypes);
    s.hardDiskTypeC = 0;
    s.hardDiskTypeD = 0;
    s.hardDiskExtendedTypes = 0;
    writeCmos(kCmosBaseMemoryLow, kDefaultBaseMemoryLow);
    writeCmos(kCmosBaseMemoryHigh, kDefaultBaseMemoryHigh);
    s.baseMemoryCode = kBaseCode512Kb;
    writeCmos(kCmosExtendedMemoryLow, 0x00);
    writeCmos(kCmosExtendedMemoryHigh, 0x00);
    s.extendedMemoryKb = 0;
    s.displayType = displayTypeOf(readCmos(kCmosEquipment));
    setClockDate(kDefaultDate);
    setClockTime(kDefaultTime);
    writeCmos(kCmosDayOfWeek, kDefaultDayOfWeek);
}

void loadSetupSettings() {
    SetupSettings& s = setup.settings;
    s.baseMemoryCode = baseMemoryCodeOf(readCmosWord(kCmosBaseMemoryLow, kCmosBaseMemoryHigh));
    s.extendedMemoryKb = readCmosWord(kCmosExtendedMemoryLow, kCmosExtendedMemoryHigh);
    const uint8_t equipment = readCmos(kCmosEquipment);
    s.displayType = displayTypeOf(equipment);
    if ((equipment & kEquipDiskettes) == 0) {
        s.floppyTypeA = 0;
        s.floppyTypeB = 0;
    } else {
        const uint8_t diskettes = readCmos(kCmosDisketteTypes);
        s.floppyTypeA = static_cast<uint8_t>(diskettes >> kDriveNibbleShift);
        s.floppyTypeB = diskettes & kDriveNibbleMask;
    }
    const uint8_t fixedDisks = readCmos(kCmosFixedDiskTypes);
    s.hardDiskTypeC = static_cast<uint8_t>(fixedDisks >> kDriveNibbleShift);
    if (s.hardDiskTypeC == kFixedDiskTypeInExtended) {
        s.hardDiskTypeC = readCmos(kCmosFixedDiskTypeC);
        s.hardDiskExtendedTypes |= kExtendedTypeBitC;
    }
    s.hardDiskTypeD = fixedDisks & kDriveNibbleMask;
    if (s.hardDiskTypeD == kFixedDiskTypeInExtended) {
        s.hardDiskTypeD = readCmos(kCmosFixedDiskTypeD);
        s.hardDiskExtendedTypes |= kExtendedTypeBitD;
    }
    if (setup.chipsetMode == ChipsetMode::Extended) loadChipsetImages();
}

void runCmosCheck() {
    const uint8_t status = reportDiagnosticStatus();
    if ((status & kDefaultsNeeded) != 0) {
        writeStandardDefaults();
        setup.chipsetMode = probeChipset();
        // The working copy keeps what the defaults set; the page is not looked at.
        if (setup.chipsetMode == ChipsetMode::Basic) return;
    }
    if (setup.chipsetMode == ChipsetMode::Extended && !isChipsetPageValid()) writeChipsetDefaults();
    loadSetupSettings();
}
