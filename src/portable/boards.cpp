/*
 * Holds one table of processor and chipset pairings and answers lookups over it by name pair, by
 * enum pair or by hyphenated name. Searches walk the table from the top and hand out pointers or
 * references into it, so a result stays valid for the whole run. The name lists are drawn from the
 * same rows, and a shared joiner turns such a list into prose or a usage string.
 */
#include "portable/boards.h"

#include <algorithm>

namespace portable {

namespace {

// Row order carries meaning: the first row is the default board, and the name lists follow first
// appearance, so they read 286, 386 and extended, none, floating.
constexpr Board kBoards[] = {
    {.cpuName = "286",
     .chipsetName = "extended",
     .cpu = at::CpuModel::I80286,
     .chipsetPorts = at::ChipsetPorts::Registers,
     .label = "80286 with the chipset"},
    {.cpuName = "286",
     .chipsetName = "none",
     .cpu = at::CpuModel::I80286,
     .chipsetPorts = at::ChipsetPorts::PulledLow,
     .label = "80286 without the chipset"},
    {.cpuName = "286",
     .chipsetName = "floating",
     .cpu = at::CpuModel::I80286,
     .chipsetPorts = at::ChipsetPorts::Floating,
     .label = "80286, chipset ports float (emulator files)"},
    {.cpuName = "386",
     .chipsetName = "extended",
     .cpu = at::CpuModel::I80386,
     .chipsetPorts = at::ChipsetPorts::Registers,
     .label = "80386 with the chipset"},
    {.cpuName = "386",
     .chipsetName = "none",
     .cpu = at::CpuModel::I80386,
     .chipsetPorts = at::ChipsetPorts::PulledLow,
     .label = "80386 without the chipset"},
    {.cpuName = "386",
     .chipsetName = "floating",
     .cpu = at::CpuModel::I80386,
     .chipsetPorts = at::ChipsetPorts::Floating,
     .label = "80386, chipset ports float (emulator files)"},
};

// Each value of one column once, in the table's order.
std::vector<std::string> distinct(const char* Board::*column) {
    std::vector<std::string> names;
    for (const Board& board : kBoards) {
        // Compares the text, not the pointers, since the vector holds std::string. Searching the
        // result so far keeps the table's order, which a sorted set would lose.
        if (std::find(names.begin(), names.end(), board.*column) == names.end())
            names.emplace_back(board.*column);
    }
    return names;
}

std::string joined(const std::vector<std::string>& names, const char* between, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A separator goes before each name except the first, and the final one may differ: a, b,
        // c gives "a, b or c", a single name stands alone and an empty list gives an empty string.
        if (i > 0) text += i + 1 == names.size() ? last : between;
        text += names[i];
    }
    return text;
}

}  // namespace

std::span<const Board> boards() {
    return kBoards;
}

const Board& defaultBoard() {
    return kBoards[0];
}

// Both names must match exactly, case included; nullptr means that no row has the pair.
const Board* findBoard(std::string_view cpuName, std::string_view chipsetName) {
    for (const Board& board : kBoards) {
        if (cpuName == board.cpuName && chipsetName == board.chipsetName) return &board;
    }
    return nullptr;
}

const Board* findBoard(at::CpuModel cpu, at::ChipsetPorts chipsetPorts) {
    for (const Board& board : kBoards) {
        if (board.cpu == cpu && board.chipsetPorts == chipsetPorts) return &board;
    }
    return nullptr;
}

std::string boardName(const Board& board) {
    return std::string(board.cpuName) + "-" + board.chipsetName;
}

const Board* boardNamed(std::string_view name) {
    for (const Board& board : kBoards) {
        // Builds the full name of each row instead of splitting the input, so boardName alone
        // decides the format.
        if (name == boardName(board)) return &board;
    }
    return nullptr;
}

std::vector<std::string> cpuNames() {
    return distinct(&Board::cpuName);
}

std::vector<std::string> chipsetNames() {
    return distinct(&Board::chipsetName);
}

std::string chipsetNameOf(at::ChipsetPorts chipsetPorts) {
    for (const Board& board : kBoards) {
        if (board.chipsetPorts == chipsetPorts) return board.chipsetName;
    }
    return {};
}

at::BoardConfig boardConfig(const Board& board) {
    at::BoardConfig config;
    config.cpu = board.cpu;
    config.chipsetPorts = board.chipsetPorts;
    return config;
}

std::string namesInWords(const std::vector<std::string>& names) {
    return joined(names, ", ", " or ");
}

std::string namesAsChoice(const std::vector<std::string>& names) {
    return joined(names, "|", "|");
}

}  // namespace portable
