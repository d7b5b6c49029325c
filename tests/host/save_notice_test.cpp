// The line a run prints when what it saved was not chosen at the menu:
// defaults written by the CMOS check at start after a power loss, a checksum
// mismatch or an invalid chipset page, which Z does not take back, and bytes
// at 40h-7Fh that held no valid chipset page (an emulator's BIOS data),
// replaced by a save with or without a commit.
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

enum class Start { Missing, Healthy, ForeignPage, NoChecksum, NoChecksumValidPage };

std::vector<uint8_t> noChecksumValidPage();

std::optional<std::vector<uint8_t>> content(Start start) {
    switch (start) {
        case Start::Healthy:
            return validImage();
        case Start::ForeignPage:
            return foreignPage();
        case Start::NoChecksum:
            return noChecksum();
        case Start::NoChecksumValidPage:
            return noChecksumValidPage();
        case Start::Missing:
        default:
            return std::nullopt;
    }
}

enum class Notice { None, New, Standard, StandardAndPage, Chipset, CommitOverPage };

struct Case {
    const char* name;
    Start start;
    std::vector<std::string> options;  // --keys KEYS, or --set NAME=VALUE
    int status;
    Notice notice;
    bool saved;  // the file holds something else than before
};

std::string expectedLine(Notice notice, const std::string& image) {
    const std::string kept = " (the previous content is in " + image + ".bak";
    const std::string floating = "; --chipset floating leaves 40h-7Fh alone)";
    switch (notice) {
        case Notice::New:
            return image + " was new; the defaults written at start were saved";
        case Notice::Standard:
            return image +
                   " held no valid configuration; the defaults written at start were saved" +
                   kept + ")";
        case Notice::StandardAndPage:
            return image +
                   " held no valid configuration and no valid chipset page at 40h-7Fh; the "
                   "defaults written at start were saved over both" +
                   kept + floating;
        case Notice::Chipset:
            return image +
                   " held no valid chipset page at 40h-7Fh; the chipset defaults written at "
                   "start were saved" +
                   kept + floating;
        case Notice::CommitOverPage:
            return image +
                   " held no valid chipset page at 40h-7Fh; the saved configuration replaced "
                   "those bytes" +
                   kept + floating;
        case Notice::None:
        default:
            return {};
    }
}

// A bad checksum whose page is the chipset's own: only the standard defaults.
std::vector<uint8_t> noChecksumValidPage() {
    auto image = validImage();
    image[0x2E] ^= 0x5A;
    return image;
}

TEST(SaveNotice, SaysWhatASaveWroteThatWasNotChosenAtTheMenu) {
    using V = std::vector<std::string>;
    const V floating = {"--chipset", "floating"};
    auto keys = [](const char* k, V more = {}) {
        V args = {"--keys", k};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Case cases[] = {
        {"new image, Z", Start::Missing, keys("{Esc}Z"), 0, Notice::New, true},
        {"no checksum, Z", Start::NoChecksum, keys("{Esc}Z"), 0, Notice::StandardAndPage, true},
        {"no checksum, floating bus, Z", Start::NoChecksum, keys("{Esc}Z", floating), 0,
         Notice::Standard, true},
        {"no checksum, keys run out at the menu", Start::NoChecksum, keys("{Esc}"), 3,
         Notice::StandardAndPage, true},
        {"no checksum, a date typed, Z", Start::NoChecksum, keys("{Esc}A12-31-1989{Enter}Z"), 0,
         Notice::StandardAndPage, true},
        {"no checksum, keys run out at the report", Start::NoChecksum, keys(""), 3, Notice::None,
         false},
        {"no checksum, commit", Start::NoChecksum, keys("{Esc}{Enter}{Enter}"), 0,
         Notice::CommitOverPage, true},
        {"no checksum, dry run", Start::NoChecksum, keys("{Esc}Z", {"--dry-run"}), 0,
         Notice::None, false},
        {"foreign page, Z", Start::ForeignPage, keys("Z"), 0, Notice::Chipset, true},
        {"foreign page, commit", Start::ForeignPage, keys("{Enter}{Enter}"), 0,
         Notice::CommitOverPage, true},
        {"foreign page, --set", Start::ForeignPage, {"--set", "diskette_a=4"}, 0,
         Notice::CommitOverPage, true},
        {"foreign page, --set, floating bus", Start::ForeignPage,
         {"--set", "diskette_a=4", "--chipset", "floating"}, 0, Notice::None, true},
        {"foreign page, --set --dry-run", Start::ForeignPage,
         {"--set", "diskette_a=4", "--dry-run"}, 0, Notice::None, false},
        {"foreign page, floating bus, Z", Start::ForeignPage, keys("Z", floating), 0,
         Notice::None, false},
        {"foreign page, floating bus, commit", Start::ForeignPage,
         keys("F4{Enter}{Enter}{Enter}", floating), 0, Notice::None, true},
        {"no checksum, the chipset's page, Z", Start::NoChecksumValidPage, keys("{Esc}Z"), 0,
         Notice::Standard, true},
        {"no checksum, the chipset's page, commit", Start::NoChecksumValidPage,
         keys("{Esc}{Enter}{Enter}"), 0, Notice::None, true},
        {"healthy, Z", Start::Healthy, keys("Z"), 0, Notice::None, false},
        {"healthy, a date typed, Z", Start::Healthy, keys("A12-31-1989{Enter}Z"), 0,
         Notice::None, true},
        {"healthy, commit", Start::Healthy, keys("F4{Enter}{Enter}{Enter}"), 0, Notice::None,
         true},
        {"healthy, --set", Start::Healthy, {"--set", "diskette_a=3"}, 0, Notice::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir.file("board.nvr");
        const auto before = content(c.start);
        if (before) writeFile(image, *before);
        // The board with the chipset, named: without --chipset an emulator's
        // file (a foreign page) goes on the board whose chipset ports float.
        std::vector<std::string> args = {"--cmos", image, "--chipset", "extended"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, c.status) << r.err;

        const std::string expected = expectedLine(c.notice, image);
        // A run whose keys ran out ends with a line of its own that says so.
        std::string notices = r.err;
        if (c.status == 3) {
            const std::size_t ranOut = notices.rfind("atsetup: the keys ran out ");
            ASSERT_NE(ranOut, std::string::npos) << r.err;
            notices.erase(ranOut);
        }
        EXPECT_EQ(notices, expected.empty() ? "" : "atsetup: " + expected + "\n");
        // The screen on standard output is the program's alone.
        EXPECT_EQ(r.out.find(" at start were saved"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("40h-7Fh"), std::string::npos) << r.out;
        const bool set = c.options[0] == "--set";
        if (!set) {
            std::istringstream out(r.out);
            std::string first;
            std::getline(out, first);
            EXPECT_EQ(first, kBanner286) << r.out;
        }

        const auto after = readFile(image);
        EXPECT_EQ(after != before, c.saved);
        if (before && after != before) {
            EXPECT_EQ(readFile(image + ".bak"), before);
        }
        // Without the chipset the page above 40h belongs to the machine's BIOS.
        const bool withoutChipset =
            std::find(c.options.begin(), c.options.end(), "floating") != c.options.end();
        if (after && before && withoutChipset) {
            EXPECT_TRUE(std::equal(before->begin() + 0x40, before->end(), after->begin() + 0x40));
        }
    }
}

TEST(SaveNotice, FollowsTheRestoredTerminal) {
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
