// Who holds an image's lock, as the refusal of a second run tells it: any
// reader of the file can take the lock, and only a run of atsetup is called one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/unique_fd.h"
#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::ProcessResult;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

// Both tests hold a lock on an image, start a second run of atsetup on it and compare the whole
// refusal text. In the first the holder is the test process itself, through flock; in the second
// it is a live atsetup in a tmux pane, so both wordings are covered.
TEST(ImageLock, AReaderHoldingTheLockIsAnotherProcess) {
    TempDir dir;
    const std::string image = dir.file("board.nvr");
    writeFile(image, validImage(), 0644);
    host::UniqueFd reader(::open(image.c_str(), O_RDONLY));
    // A shared lock on a read-only descriptor is enough to stop the --set run. It lasts while
    // reader is open, here to the end of the test.
    ASSERT_EQ(::flock(reader.get(), LOCK_SH), 0);
    const ProcessResult r = runAtsetup({"--cmos", image, "--set", "diskette_a=4"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "atsetup: " + image + ": in use by another process (" +
                         host_test::trimRight(host_test::readText("/proc/self/comm")) +
                         ", process " + std::to_string(::getpid()) + ")\n");
    EXPECT_EQ(readFile(image), validImage());
}

TEST(ImageLock, ARunOfAtsetupHoldingTheLockIsNamedSo) {
    if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    TempDir dir;
    const std::string image = dir.file("board.nvr");
    writeFile(image, validImage(), 0644);
    host_test::Pane pane(dir, 80, 25, "--cmos " + image);
    // The second run waits for the menu: started sooner, it could find the image not yet locked.
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    const ProcessResult r = runAtsetup({"--cmos", image, "--show"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "atsetup: " + image + ": in use by another atsetup run (process " +
                         std::to_string(pane.atsetupPid()) + ")\n");
    pane.type("Z");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
}

}  // namespace
