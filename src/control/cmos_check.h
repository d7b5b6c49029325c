// The CMOS check at start: diagnostic report, standard and chipset defaults,
// loading of the working copy.
#pragma once

#include <cstdint>

// The whole check; hands over to the main menu and does not return.
[[noreturn]] void runCmosCheck();
uint8_t reportDiagnosticStatus();
void writeStandardDefaults();
void loadSetupSettings();
