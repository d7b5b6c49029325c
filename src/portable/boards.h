// The boards the program can be run on, each once: its names on the command
// line (--cpu, --chipset) and in the page, its processor, what answers at the
// chipset's ports and the page's words for it. The command line, the page,
// --list-settings, the completions and the documentation take them from here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace portable {

struct Board {
    const char* cpuName;      // what --cpu takes for it
    const char* chipsetName;  // what --chipset takes for it
    at::CpuModel cpu;
    at::ChipsetPorts chipsetPorts;
    const char* label;  // the page's chooser
};

// Every board, the default first, in the order the page offers them.
std::span<const Board> boards();
const Board& defaultBoard();
const Board* findBoard(std::string_view cpuName, std::string_view chipsetName);
// The first board of that processor whose chipset ports answer so.
const Board* findBoard(at::CpuModel cpu, at::ChipsetPorts chipsetPorts);
// The page's name of a board, "286-extended", and the board of such a name.
std::string boardName(const Board& board);
const Board* boardNamed(std::string_view name);
// What --cpu and --chipset take, each name once, in the table's order.
std::vector<std::string> cpuNames();
std::vector<std::string> chipsetNames();
// What --chipset takes for the boards whose chipset ports answer so
// (Floating: those that leave 40h-7Fh alone).
std::string chipsetNameOf(at::ChipsetPorts chipsetPorts);
// The machine of the board, with the run's defaults for the rest.
at::BoardConfig boardConfig(const Board& board);

// "286 or 386", "extended, none or floating".
std::string namesInWords(const std::vector<std::string>& names);
// "286|386".
std::string namesAsChoice(const std::vector<std::string>& names);

}  // namespace portable
