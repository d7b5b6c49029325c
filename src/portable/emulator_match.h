// What an emulator's machine means for the standard items: the diskette
// codes of the items' lists, the fixed disk types of the board's own type
// pages, the memory sizes the items take; and the registers the emulator's
// BIOS needs beyond them. Each with the line it came from and what the
// mapping had to say about it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/main_menu.h"
#include "machine/machine.h"
#include "platform/setup_settings.h"
#include "portable/emulator_machine.h"
#include "portable/emulators.h"

namespace portable {

struct MatchedSetting {
    const char* name;           // the setting, as --set names it
    std::optional<long> value;  // none: the item is left as it is
    ConfigLine line;            // where it came from (number 0: not stated)
    std::string note;           // a default, the nearest drive, other types, a cut
};

// A register the emulator's BIOS reads that no item writes.
struct MatchedRegister {
    uint8_t index;
    uint8_t value;
};

struct MatchedBytes {
    std::vector<MatchedRegister> registers;
    std::string what;  // "3Dh=21h 38h=00h (boot from diskette, then fixed disk)"
    ConfigLine line;
    std::string note;
};

struct EmulatorMatch {
    const Emulator* emulator;
    std::vector<MatchedSetting> settings;
    std::vector<MatchedBytes> biosBytes;
};

// The processor class whose type pages the program shows on this board, by
// the program's own probes.
CpuClass typePagesOf(const at::BoardConfig& board);

EmulatorMatch matchEmulator(const EmulatorMachine& machine, CpuClass pages);

// The lines --match prints for a match on the board of this menu; file is
// the configuration's name as the lines give it.
std::vector<std::string> matchLines(const EmulatorMatch& match, MenuKind menu,
                                    const std::string& file);

}  // namespace portable
