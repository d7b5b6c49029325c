// Expected work areas of the chipset editors: lines as the program prints
// them (trailing blanks included) placed on rows, compared with the screen
// as the user sees it; the board of a processor class.
#pragma once

#include <string>
#include <vector>

#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace chipset_test {

// A board with the chipset whose processor gives the program this class.
inline at::BoardConfig boardOf(CpuClass cpu) {
    at::BoardConfig board;
    board.cpu = cpu == CpuClass::Cpu386 ? at::CpuModel::I80386 : at::CpuModel::I80286;
    return board;
}

struct ScreenLines {
    int firstRow;
    std::vector<std::string> lines;
};

// Rows 1-24 as they must be: the given lines from their rows on, every other
// row blank. Trailing blanks are dropped, as ScriptedAt::row does.
inline std::vector<std::string> workArea(const std::vector<ScreenLines>& blocks) {
    std::vector<std::string> rows(24);
    for (const ScreenLines& block : blocks) {
        for (size_t i = 0; i < block.lines.size(); ++i) {
            std::string line = block.lines[i];
            line.erase(line.find_last_not_of(' ') + 1);
            rows.at(block.firstRow - 1 + i) = line;
        }
    }
    return rows;
}

inline std::vector<std::string> workAreaOf(const testing_at::ScriptedAt& at) {
    std::vector<std::string> screen = at.screen();
    return std::vector<std::string>(screen.begin() + 1, screen.end());
}

// The refusal messages of the on-board memory rules, line by line; each is
// followed by the closing line.
inline const std::string kClosingLine = " PLEASE PRESS \" Enter \" TO CONTINUE ...  ";

inline std::vector<std::string> refusalLines(int message) {
    static const std::vector<std::vector<std::string>> kMessages = {
        {},
        {" Your selection is not acceptable, if you want to enable ",
         " BIOS SHADOW RAM, you have only one choice : ", "",
         "   1. Expand your on_board memory size greater than ", "      or equal to 1MB ", ""},
        {" Your selection is not acceptable, if you want to enable ",
         " BIOS SHADOW RAM, you have two choices : ", "", "   1. Disable EMS , or ",
         "   2. Expand your on_board memory size greater than 1MB ", ""},
        {" Your selection is not acceptable, if you want to enable ",
         " VIDEO SHADOW RAM, you have only one choice : ", "",
         "   1. Expand your on_board memory size greater than ", "      or equal to 1MB ", ""},
        {" Your selection is not acceptable, if you want to enable ",
         " VIDEO SHADOW RAM, you have two choices : ", "", "   1. Disable EMS , or ",
         "   2. Expand your on_board memory size greater than 1MB ", ""},
        {" Your selection is not acceptable, if you want to enable ",
         " EMS, you have only one choice : ", "",
         "   1. Expand your on_board memory size greater than ", "      or equal to 1MB ", ""},
        {" Your selection is not acceptable, if you want to enable ",
         " EMS, you have two choices : ", "", "   1. Disable SHADOW RAM , or ",
         "   2. Expand your on_board memory size greater than 1MB ", ""},
        {" Your selection causes the on_board memory size below 1MB",
         " , this is not acceptable , the two choices below you can",
         " select one to avoid error : ", "", "   1. Select the on_board memory size greater than ",
         "      or equal to 1MB , or ", "   2. Disable SHADOW RAM and EMS ", ""},
        {" Your selection causes the on_board memory size  equal  to  1MB",
         " , this is not acceptable, the two choices below you can select",
         " one to avoid error : ", "",
         "   1. Select the on_board memory size greater than 1MB , or ",
         "   2. Disable SHADOW RAM or EMS ", ""},
        {" Your selection causes the on_board memory size below 1MB",
         " , this is not acceptable , the two choices below you can",
         " select one to avoid error : ", "",
         "   1. Select the on_board memory size greater than 1MB , or ",
         "   2. Disable SHADOW RAM and EMS ", ""},
    };
    std::vector<std::string> lines = kMessages.at(message);
    lines.push_back(kClosingLine);
    return lines;
}

inline constexpr int kRefusalRow = 13;

}  // namespace chipset_test
