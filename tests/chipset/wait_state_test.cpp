// The wait-state item: page mode with 0 wait states or 1 wait state without.
#include "chipset/wait_state.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_screen.h"
#include "platform/setup_settings.h"
#include "support/scripted_at.h"

namespace {

using chipset_test::workArea;
using chipset_test::workAreaOf;
using testing_at::ScriptedAt;

// Both lines end in a blank that the row text does not have, so the line test cuts off the last
// character before comparing.
const char kZeroLine[] = "<O>  0 WAIT STATE ( PAGE/MODE ) ";
const char kOneLine[] = "<O>  1 WAIT STATE ( NON-PAGE/MODE ) ";

struct WaitCase {
    uint8_t start;
    const char* keys;
    uint8_t result;
};

// Choice 0 clears bit 5 and sets bits 7, 3, 1 and 0; choice 1 clears bit 7 and sets bits 5, 3, 1
// and 0. Example: 0x74 with choice 0 becomes 0x54, then 0x54 | 0x8B = 0xDF.
TEST(WaitState, ChoicesSetTheirBitsAndKeepTheOthers) {
    const WaitCase cases[] = {
        {0x00, "0{Enter}", 0x8B},
        {0x00, "1{Enter}", 0x2B},
        {0xFF, "0{Enter}", 0xDF},
        {0xFF, "1{Enter}", 0x7F},
        {0x2B, "0{Enter}", 0x8B},
        {0x8B, "1{Enter}", 0x2B},
        // EMS (bit 4) and the derived bit 6 stay; bit 2 too.
        {0x50, "0{Enter}", 0xDB},
        {0x54, "1{Enter}", 0x7F},
        {0x74, "0{Enter}", 0xDF},
        // Enter alone, or a digit taken back, changes nothing.
        {0xA5, "{Enter}", 0xA5},
        {0x5A, "1{Bksp}{Enter}", 0x5A},
        {0x00, "2{Enter}", 0x00},
    };
    for (const WaitCase& c : cases) {
        setup.settings = {};
        setup.settings.memoryControlImage = c.start;
        // A copy of the whole settings with one byte replaced, so that an editor changing any
        // other compared field fails too.
        SetupSettings expected = setup.settings;
        expected.memoryControlImage = c.result;
        ScriptedAt at;
        at.type(c.keys);
        EXPECT_EQ(at.runEditor(editWaitState).end, at::RunEnd::Returned);
        EXPECT_EQ(setup.settings.memoryControlImage, c.result)
            << "from " << int(c.start) << " with " << c.keys;
        EXPECT_EQ(expected, setup.settings);
    }
}

// The line reads bit 5 alone.
TEST(WaitState, TheLineFollowsBit5) {
    // 0x00 and 0xDF both give the 0 wait state line although only 0xDF has bit 7 set; 0x20 gives
    // the other line with no further bit.
    for (uint8_t image : {0x2B, 0x00, 0x20, 0xDF, 0x8B, 0xFF}) {
        setup.settings = {};
        setup.settings.memoryControlImage = image;
        ScriptedAt at;
        at.type("{Enter}");
        at.runEditor(editWaitState);
        std::string line = (image & 0x20) ? kOneLine : kZeroLine;
        EXPECT_EQ(at.row(2), line.substr(0, line.size() - 1)) << int(image);
    }
}

TEST(WaitState, EditorScreenComparesWhole) {
    setup.settings = {};
    setup.settings.memoryControlImage = 0x2B;
    ScriptedAt at;
    at.type("0{Enter}");
    EXPECT_EQ(at.runEditor(editWaitState).end, at::RunEnd::Returned);
    // The top line keeps the old state, 1 wait state, while the prompt already shows the chosen 0.
    EXPECT_EQ(workAreaOf(at), workArea({{2,
                                         {kOneLine, "", "  0    =    0 WAIT STATE (PAGE/MODE) ",
                                          "  1    =    1 WAIT STATE (NON-PAGE/MODE) ", "",
                                          " PAGE MODE,WAIT STATE = 0"}}}));
    EXPECT_FALSE(at.scrolled());
    // A second run on the same machine shows the change: 0x2B has become 0x8B, bit 5 is clear, and
    // the line now names page mode.
    at.type("{Enter}");
    at.runEditor(editWaitState);
    EXPECT_EQ(at.row(2), "<O>  0 WAIT STATE ( PAGE/MODE )");
}

}  // namespace
