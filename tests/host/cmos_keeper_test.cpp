// The keeper saves the RTC's RAM only when it differs from what the file
// holds with its clock run on to now: the clock's own running, and writes of
// the values already there, leave the file, its times and its backup alone.
#include "host/cmos_keeper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "host_files.h"

namespace {

using host_test::succeeded;
using host_test::modificationTime;
using host_test::readFile;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;
using namespace at::rtcreg;

constexpr time_t kWritten = 1'000'000'000;
constexpr int64_t kHourMicros = int64_t{3600} * 1'000'000;

// One thing the run does to the RTC, then a save: whether the file changes.
struct Step {
    const char* what;
    std::function<void(at::Rtc&, at::VirtualTime&)> act;
    bool fileChanges;
};

void writeBack(at::Rtc& rtc, uint8_t index) {
    rtc.biosWrite(index, rtc.peek(index));
}

const std::vector<std::vector<Step>> kRuns = {
    {{"the same byte written", [](at::Rtc& rtc, at::VirtualTime&) { writeBack(rtc, 0x10); },
      false}},
    {{"an hour passes, then the same byte",
      [](at::Rtc& rtc, at::VirtualTime& time) {
          time.advance(kHourMicros);
          writeBack(rtc, 0x10);
      },
      false}},
    {{"the time and date set to what they are",
      [](at::Rtc& rtc, at::VirtualTime& time) {
          time.advance(2'500'000);
          for (uint8_t i : {kSeconds, kMinutes, kHours, kDayOfMonth, kMonth, kYear, kCentury})
              writeBack(rtc, i);
      },
      false}},
    // A minute other than the one the running clock shows, whatever the hour.
    {{"another minute set",
      [](at::Rtc& rtc, at::VirtualTime&) {
          rtc.biosWrite(kMinutes, rtc.peek(kMinutes) == 0x42 ? 0x43 : 0x42);
      },
      true}},
    {{"another byte", [](at::Rtc& rtc, at::VirtualTime&) { rtc.biosWrite(0x10, 0x21); }, true},
     // The file holds the change now: going back is a change of its own.
     {"the first byte back", [](at::Rtc& rtc, at::VirtualTime&) { rtc.biosWrite(0x10, 0x40); },
      true},
     {"that byte again", [](at::Rtc& rtc, at::VirtualTime&) { writeBack(rtc, 0x10); }, false}},
};

TEST(CmosKeeper, SavesOnlyWhatDiffersFromTheFileWithItsClockRunOn) {
    for (const std::vector<Step>& run : kRuns) {
        SCOPED_TRACE(run.front().what);
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        auto original = validImage();
        original[0x10] = 0x40;
        writeFile(path, original);
        host_test::setModificationTime(path, kWritten);
        host::CmosImage image;
        std::string error;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        at::VirtualTime time;
        at::Rtc rtc(original.size(), time);
        rtc.load(image.content());
        rtc.advanceSeconds(image.secondsOff());
        host::CmosKeeper keeper(image, rtc, rtc.snapshot(), false);

        auto before = readFile(path);
        for (const Step& step : run) {
            SCOPED_TRACE(step.what);
            const timespec modified = modificationTime(path);
            step.act(rtc, time);
            const portable::Expected<void> saved = keeper.saveIfDirty();
            ASSERT_TRUE(saved) << saved.error();
            const auto after = readFile(path);
            EXPECT_EQ(after != before, step.fileChanges);
            if (!step.fileChanges) {
                EXPECT_EQ(modificationTime(path).tv_sec, modified.tv_sec);
            }
            before = after;
        }
        EXPECT_EQ(keeper.wroteImage(), dir.names().size() == 2);
        if (!keeper.wroteImage()) {
            EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
        }
    }
}

// A save that fails stops a run on the terminal; the run's end says why from
// what the keeper kept of it.
TEST(CmosKeeper, KeepsTheReasonOfAFailedSaveForTheEndOfTheRun) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, validImage());
    host::FileOps ops = host::FileOps::system();
    ops.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    host::CmosImage image(ops);
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    at::VirtualTime time;
    at::Rtc rtc(image.content().size(), time);
    rtc.load(image.content());
    host::CmosKeeper keeper(image, rtc, rtc.snapshot(), false);
    ASSERT_TRUE(keeper.lastSave());

    rtc.biosWrite(0x10, rtc.peek(0x10) ^ 0xFF);
    const portable::Expected<void> saved = keeper.saveIfDirty();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find(std::strerror(ENOSPC)), std::string::npos) << saved.error();
    ASSERT_FALSE(keeper.lastSave());
    EXPECT_EQ(keeper.lastSave().error(), saved.error());
    EXPECT_FALSE(keeper.wroteImage());
    EXPECT_EQ(readFile(path), validImage());
}

}  // namespace
