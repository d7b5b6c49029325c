// The line a run prints when what it saved came from the CMOS check at start
// and not from a commit: defaults written after a power loss, a checksum
// mismatch or an invalid chipset page, which Z does not take back.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::eventually;
using host_test::kBanner286;
using host_test::Pane;
using host_test::ProcessResult;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;


// A chipset page that is not one: data of another BIOS at 40h-7Fh, as PC
// emulators keep there (memory above 4 GB, processor count at 5Bh-5Fh).
std::vector<uint8_t> foreignPage() {
    auto image = validImage();
    for (int i = 0x40; i < 0x80; ++i) image[i] = static_cast<uint8_t>(0x3C ^ (i * 5));
    return image;
}

// A BIOS that never stores the standard checksum, with its own data above 40h.
std::vector<uint8_t> noChecksum() {
    auto image = foreignPage();
    image[0x2E] = 0x00;
    image[0x2F] = 0x00;
    return image;
}

enum class Start { Missing, Healthy, ForeignPage, NoChecksum };

std::optional<std::vector<uint8_t>> content(Start start) {
    switch (start) {
        case Start::Healthy:
            return validImage();
        case Start::ForeignPage:
            return foreignPage();
        case Start::NoChecksum:
            return noChecksum();
        case Start::Missing:
        default:
            return std::nullopt;
    }
}

enum class Notice { None, New, Standard, Chipset };

struct Case {
    const char* name;
    Start start;
    std::vector<std::string> options;
    const char* keys;
    int status;
    Notice notice;
    bool saved;  // the file holds something else than before
};

TEST(StartupNotice, SaysWhenTheDefaultsWrittenAtStartWereSavedWithoutACommit) {
    const std::vector<std::string> floating = {"--chipset", "floating"};
    const Case cases[] = {
        {"new image, Z", Start::Missing, {}, "{Esc}Z", 0, Notice::New, true},
        {"no checksum, Z", Start::NoChecksum, {}, "{Esc}Z", 0, Notice::Standard, true},
        {"no checksum, floating bus, Z", Start::NoChecksum, floating, "{Esc}Z", 0,
         Notice::Standard, true},
        {"no checksum, keys run out at the menu", Start::NoChecksum, {}, "{Esc}", 3,
         Notice::Standard, true},
        {"no checksum, a date typed, Z", Start::NoChecksum, {}, "{Esc}A12-31-1989{Enter}Z", 0,
         Notice::Standard, true},
        {"no checksum, keys run out at the report", Start::NoChecksum, {}, "", 3, Notice::None,
         false},
        {"no checksum, commit", Start::NoChecksum, {}, "{Esc}{Enter}{Enter}", 0, Notice::None,
         true},
        {"no checksum, dry run", Start::NoChecksum, {"--dry-run"}, "{Esc}Z", 0, Notice::None,
         false},
        {"foreign page, Z", Start::ForeignPage, {}, "Z", 0, Notice::Chipset, true},
        {"foreign page, floating bus, Z", Start::ForeignPage, floating, "Z", 0, Notice::None,
         false},
        {"healthy, Z", Start::Healthy, {}, "Z", 0, Notice::None, false},
        {"healthy, a date typed, Z", Start::Healthy, {}, "A12-31-1989{Enter}Z", 0, Notice::None,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir.file("board.nvr");
        const auto before = content(c.start);
        if (before) writeFile(image, *before);
        std::vector<std::string> args = {"--cmos", image, "--keys", c.keys};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, c.status) << r.err;

        std::string expected;
        switch (c.notice) {
            case Notice::New:
                expected = image + " was new; the defaults written at start were saved";
                break;
            case Notice::Standard:
                expected = image +
                           " held no valid configuration; the defaults written at start were "
                           "saved (the previous content is in " +
                           image + ".bak)";
                break;
            case Notice::Chipset:
                expected = image +
                           " held no valid chipset page; the chipset defaults written at start "
                           "were saved (the previous content is in " +
                           image + ".bak)";
                break;
            case Notice::None:
                break;
        }
        // A run whose keys ran out ends with a line of its own that says so.
        std::string notices = r.err;
        if (c.status == 3) {
            const std::size_t ranOut = notices.rfind("atsetup: the keys ran out ");
            ASSERT_NE(ranOut, std::string::npos) << r.err;
            notices.erase(ranOut);
        }
        EXPECT_EQ(notices, expected.empty() ? "" : "atsetup: " + expected + "\n");
        // The screen on standard output is the program's alone.
        std::istringstream out(r.out);
        std::string first;
        std::getline(out, first);
        EXPECT_EQ(first, kBanner286) << r.out;
        EXPECT_EQ(r.out.find(" at start were saved"), std::string::npos) << r.out;

        const auto after = readFile(image);
        EXPECT_EQ(after != before, c.saved);
        if (c.notice == Notice::Standard || c.notice == Notice::Chipset) {
            EXPECT_EQ(readFile(image + ".bak"), before);
        }
        // Without the chipset the page above 40h belongs to the machine's BIOS.
        if (after && before && c.options == floating) {
            EXPECT_TRUE(std::equal(before->begin() + 0x40, before->end(), after->begin() + 0x40));
        }
    }
}

TEST(StartupNotice, FollowsTheRestoredTerminal) {
    if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    TempDir dir;
    const std::string image = dir.file("board.nvr");
    Pane pane(dir, 80, 25, "--cmos " + image);
    ASSERT_TRUE(eventually([&] { return pane.shows("Strike any key to continue ..."); }))
        << pane.capture();
    pane.send("Escape");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    pane.send("Z");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 0);
    EXPECT_TRUE(eventually([&] {
        return pane.shows("atsetup: " + image + " was new; the defaults written at start were saved");
    })) << pane.capture();
    EXPECT_FALSE(pane.shows("<Z>  EXIT")) << "the notice went to the program's screen";
    std::string why;
    EXPECT_TRUE(pane.backToShell(&why)) << why;
    EXPECT_TRUE(readFile(image).has_value());
}

}  // namespace
