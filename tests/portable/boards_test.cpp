// The board table: each board reachable by its names, and the documentation's
// board options the table's.
#include "portable/boards.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string sourceFile(const char* name) {
    std::ifstream in(std::string(ATSETUP_SOURCE_DIR) + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A second row of the same names could never be chosen.
TEST(Boards, EachIsFoundByItsNames) {
    std::set<std::string> names;
    for (const portable::Board& board : portable::boards()) {
        EXPECT_TRUE(names.insert(portable::boardName(board)).second) << portable::boardName(board);
        EXPECT_EQ(portable::findBoard(board.cpuName, board.chipsetName), &board);
        EXPECT_EQ(portable::boardNamed(portable::boardName(board)), &board);
        // Boards may share the machine (differing in what else they set).
        const portable::Board* first = portable::findBoard(board.cpu, board.chipsetPorts);
        ASSERT_NE(first, nullptr);
        EXPECT_LE(first, &board);
        EXPECT_EQ(first->chipsetPorts, board.chipsetPorts);
        const at::BoardConfig config = portable::boardConfig(board);
        EXPECT_EQ(config.cpu, board.cpu);
        EXPECT_EQ(config.hasChipset(), board.chipsetPorts == at::ChipsetPorts::Registers);
    }
    EXPECT_EQ(portable::boardNamed("286"), nullptr);
    EXPECT_EQ(portable::findBoard("286", ""), nullptr);
}

// The synopses and the option entries name what --cpu and --chipset take.
TEST(Boards, TheReadmeAndTheManualPageNameEveryBoard) {
    const std::string cpus = portable::namesAsChoice(portable::cpuNames());
    const std::string chipsets = portable::namesAsChoice(portable::chipsetNames());
    const std::string readme = sourceFile("/README.md");
    EXPECT_NE(readme.find("[--cpu " + cpus + "] [--chipset " + chipsets + "]"), std::string::npos);
    const std::string man = sourceFile("/doc/atsetup.1");
    auto roffChoice = [](const std::vector<std::string>& names) {
        std::string text = ".BR ";
        for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? " | " : "") + names[i];
        return text + " ]";
    };
    EXPECT_NE(man.find(roffChoice(portable::cpuNames())), std::string::npos);
    EXPECT_NE(man.find(roffChoice(portable::chipsetNames())), std::string::npos);
    EXPECT_NE(man.find(".BR \\-\\-cpu \" " + cpus + "\""), std::string::npos);
    EXPECT_NE(man.find(".BR \\-\\-chipset \" " + chipsets + "\""), std::string::npos);
    // Each board without the chipset is described, the default is named.
    for (const portable::Board& board : portable::boards()) {
        if (board.chipsetPorts == at::ChipsetPorts::Registers) continue;
        EXPECT_NE(man.find(std::string(".B ") + board.chipsetName + "\n"), std::string::npos)
            << board.chipsetName;
        EXPECT_NE(readme.find(std::string("`--chipset ") + board.chipsetName + "`"),
                  std::string::npos)
            << board.chipsetName;
    }
    EXPECT_NE(man.find(std::string("(default ") + portable::defaultBoard().cpuName + ")"),
              std::string::npos);
}

}  // namespace
