// What the terminal front end saves: a write reaches the file before the
// program waits for the next key, but only when it changes what the file
// holds, its clock run on to now.
#include <gtest/gtest.h>

#include <ctime>

#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::eventually;
using host_test::folderState;
using host_test::Pane;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

class TerminalSave : public ::testing::Test {
protected:
    void SetUp() override {
        if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    }
    TempDir dir;     // the pane's own files
    TempDir images;  // the image alone, and its backup when there is one
    std::string image = images.file("cmos.bin");
};

// The image's clock stands at 12:00:00 on 06-15-1990 as it is written, so
// the date typed a moment later is the one the clock shows.
TEST_F(TerminalSave, TheDateTheClockShowsTypedAgainWritesNothing) {
    writeFile(image, validImage());
    const std::string before = folderState(images.path());
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    pane.type("A06-15-1990");
    pane.send("Enter");
    ASSERT_TRUE(eventually([&] { return pane.shows("SELECT AN ITEM"); })) << pane.capture();
    EXPECT_EQ(folderState(images.path()), before) << "at the item prompt after the date";
    pane.type("Z");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 0);
    EXPECT_EQ(folderState(images.path()), before);
}

}  // namespace
