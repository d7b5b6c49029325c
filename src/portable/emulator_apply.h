// --match on an image held in memory, as the page applies it: the
// configuration read, matched on the board's type pages and typed into the
// items' editors by the settings driver, committed, then the registers the
// emulator's BIOS needs set. The host's --match does the same around its
// image file (host/emulator_match_run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "machine/rtc.h"
#include "portable/emulator_match.h"
#include "portable/setting_assignment.h"

namespace portable {

struct MatchedImage {
    int status = 0;                  // the exit status --match would give
    std::string error;               // one line when status is not 0
    std::vector<std::string> lines;  // one for each setting, as --match prints them
    std::vector<uint8_t> image;      // the image after the commit
    // The image matched already holds it: the same bytes with its clock run on.
    bool unchanged = false;
};

// The board a match runs on: the chosen one, or without a choice the one
// whose chipset ports float.
at::BoardConfig matchBoard(at::BoardConfig board, bool chipsetChosen);

// image: nullptr for none (made anew at the emulator's size); chipsetChosen:
// else the run is on the board whose chipset ports float.
MatchedImage matchImage(const std::string& configName, std::string_view configText,
                        at::BoardConfig board, const std::vector<uint8_t>* image,
                        int64_t secondsOff, bool chipsetChosen);

// What a match sets: the settings to type, the registers to set after the commit.
std::vector<SettingAssignment> settingsOf(const EmulatorMatch& match);
std::vector<std::pair<uint8_t, uint8_t>> registersOf(const EmulatorMatch& match);

// Sets the registers no item writes, after the program's commit.
void setRegisters(at::Rtc& rtc, const std::vector<std::pair<uint8_t, uint8_t>>& registers);

}  // namespace portable
