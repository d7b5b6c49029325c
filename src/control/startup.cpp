/*
 * Takes the program from its DOS entry to the menu and turns away machines it does not support.
 * setupMain shrinks the memory block, saves the cursor shape and settles on a text mode, then
 * tests the ROM model byte before it probes the chipset. The processor class picks the banner, and
 * the shared setup object carries the class and display page on to the later stages.
 */
#include "control/startup.h"

#include "control/board_probes.h"
#include "control/cmos_check.h"
#include "control/main_menu.h"
#include "platform/console.h"
#include "platform/services.h"

static constexpr uint8_t kModeColourText = 0x03;
static constexpr uint8_t kModeMonoText = 0x07;

static constexpr uint16_t kRomSegment = 0xF000;
static constexpr uint16_t kModelByteOffset = 0xFFFE;
static constexpr uint8_t kModelAt = 0xFC;

static const char kBanner286[] =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS) $";
static const char kBanner386[] =
    "SETUP FOR 80386 SERIES      Ver. 4.30    (Not support under Award BIOS) $";
static const char kImproperMachine[] = "IMPROPER MACHINE TYPE !!!\a$";

// Relies on leaveToDos ending the program: after either call setupMain would simply carry on with
// start-up.
static void refuseMachine() {
    printText(kImproperMachine);
    leaveToDos(kExitRefused);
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
    if (probeChipset() == ChipsetMode::Extended) {
        // Has to run before cpuClass is read below; the 286 banner stands unless the class is 386.
        detectCpuClass();
        if (setup.cpuClass == CpuClass::Cpu386) banner = kBanner386;
    } else if (searchRomForAward()) {
        refuseMachine();
    }

    clearScreen();
    printText(banner);
    setCursor(3, 0);
    runCmosCheck();
    runMainMenu();
}
