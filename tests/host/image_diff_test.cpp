// --diff OLD NEW through the real binary: the settings that differ with both
// values and lines, then the diagnostic status and the checksums' state, the
// clock's running left out, diff's exit statuses, nothing written, and the
// JSON form read by Python's parser.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "host_files.h"

namespace {

using host_test::folderState;
using host_test::ProcessResult;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::writeFile;

constexpr std::size_t kCmosMinutes = 0x02;
constexpr std::size_t kCmosHours = 0x04;
constexpr std::size_t kCmosDiskettes = 0x10;  // A in the high nibble, B in the low
constexpr std::size_t kChipsetChecksumLow = 0x7F;
// Both images of a case last written at the same moment, now: their clocks
// move on alike, by seconds, never across midnight from the noon they hold.
const time_t kSavedAt = ::time(nullptr);

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// An image in folder, written from bytes and then changed by --set, as a save
// of the program would change it.
std::string makeImage(const TempDir& folder, const std::string& name, std::vector<uint8_t> bytes,
                      const std::vector<std::string>& settings) {
    const std::string path = folder.file(name);
    writeFile(path, bytes);
    if (!settings.empty()) {
        std::vector<std::string> args = {"--cmos", path};
        for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
        const ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ::unlink((path + ".bak").c_str());
    }
    host_test::setModificationTime(path, kSavedAt);
    return path;
}

struct DiffCase {
    const char* name;
    std::vector<std::string> settings;            // --set on the new image
    std::vector<std::pair<std::size_t, uint8_t>> bytes;  // then bytes changed in it
    std::vector<std::string> options;
    int status;
    std::vector<std::string> expected;  // the lines, each as a prefix
};

const DiffCase kDiffCases[] = {
    {"the same", {}, {}, {}, 0, {}},
    {"one setting",
     {"diskette_a=4"},
     {},
     {},
     1,
     {"diskette_a: 2 -> 4  # <F>  FLOPPY DISK DRIVE A IS 1.2MB  5.25 INCH DISK -> <F>  FLOPPY "
      "DISK DRIVE A IS 1.4MB  3.5  INCH DISK"}},
    {"a setting of the chipset page",
     {"wait_state=0"},
     {},
     {},
     1,
     {"wait_state: 1 -> 0  # <O>  1 WAIT STATE ( NON-PAGE/MODE ) -> <O>  0 WAIT STATE ( "
      "PAGE/MODE )"}},
    // A fixed disk type with what it is, on either side that has a geometry.
    {"a fixed disk type",
     {"fixed_disk_c=18", "fixed_disk_d=1"},
     {},
     {},
     1,
     {"fixed_disk_c: 0 -> 18  # no geometry -> 977 cyl, 7 heads, precomp none, landing 977, "
      "56.8 MB  # <H>  HARD DISK DRIVE C IS NOT INSTALLED. -> <H>  HARD DISK DRIVE C IS TYPE 18.",
      "fixed_disk_d: 0 -> 1  # no geometry -> 306 cyl, 4 heads, precomp 128, landing 305, 10.2 MB"
      "  # <I>  HARD DISK DRIVE D IS NOT INSTALLED. -> <I>  HARD DISK DRIVE D IS TYPE 1."}},
    {"the chipset page's checksum",
     {},
     {{kChipsetChecksumLow, 0x5A}},
     {},
     1,
     {"# chipset page (40h-7Fh): valid -> invalid"}},
    {"the clock only", {}, {{kCmosHours, 0x03}, {kCmosMinutes, 0x17}}, {}, 0, {}},
    {"the clock, asked for",
     {},
     {{kCmosHours, 0x03}, {kCmosMinutes, 0x17}},
     {"--diff-clock"},
     1,
     {"time: 12:00:0"}},
    {"a setting and the standard checksum",
     {},
     {{kCmosDiskettes, 0x44}},
     {},
     1,
     {"diskette_a: 2 -> 4", "# diagnostic status (0Eh): 00h -> 40h checksum_mismatch",
      "# standard checksum (2Eh/2Fh): valid -> invalid"}},
};

TEST(ImageDiff, NamesWhatDiffersInTheWordsOfShow) {
    for (const DiffCase& c : kDiffCases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::vector<uint8_t> base = host_test::validImage();
        const std::string old = makeImage(folder, "old.nvr", base, {"diskette_a=2"});
        std::vector<uint8_t> changed = *host_test::readFile(old);
        writeFile(folder.file("new.nvr"), changed);
        std::string now = makeImage(folder, "new.nvr", changed, c.settings);
        if (!c.bytes.empty()) {
            std::vector<uint8_t> bytes = *host_test::readFile(now);
            for (auto [index, value] : c.bytes) bytes[index] = value;
            now = makeImage(folder, "new.nvr", bytes, {});
        }
        const std::string before = folderState(folder.path());
        std::vector<std::string> args = {"--diff", old, now};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> shown = lines(r.out);
        ASSERT_EQ(shown.size(), c.expected.size()) << r.out;
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].rfind(c.expected[i], 0), 0u) << shown[i];
        EXPECT_EQ(folderState(folder.path()), before) << "--diff wrote";
    }
}

// A fixed disk type in --diff --json: the values stay numbers, and the
// geometry of each side is an object of its own (null for none).
TEST(ImageDiff, JsonGivesTheGeometryOfFixedDiskTypes) {
    TempDir folder;
    const std::string old = makeImage(folder, "old.nvr", host_test::validImage(), {"fixed_disk_c=2"});
    const std::string now =
        makeImage(folder, "new.nvr", *host_test::readFile(old), {"fixed_disk_c=16", "display=1"});
    const ProcessResult r = runAtsetup({"--diff", "--json", old, now});
    EXPECT_EQ(r.status, 1) << r.err;
    writeFile(folder.file("diff.json"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    const std::string reader =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))['settings']\n"
        "c = d['fixed_disk_c']\n"
        "print(c['old'], c['new'], sorted(c['old_geometry'].items()))\n"
        "print(sorted(c['new_geometry'].items()))\n"
        "print('old_geometry' in d['display'])\n";
    const ProcessResult parsed = host_test::runChild([&] {
        ::execlp("python3", "python3", "-c", reader.c_str(), folder.file("diff.json").c_str(),
                 static_cast<char*>(nullptr));
    });
    EXPECT_EQ(parsed.status, 0) << parsed.err << r.out;
    EXPECT_EQ(parsed.out,
              "2 16 [('cylinders', 615), ('heads', 4), ('landing_zone', 615), ('megabytes', 20.4), "
              "('precompensation', 300)]\n"
              "[('cylinders', 612), ('heads', 4), ('landing_zone', 663), ('megabytes', 20.3), "
              "('precompensation', 0)]\n"
              "False\n")
        << r.out;
}

// Trouble is status 2 with one line, as --show says it, and no output; a
// refused machine too, where --show says 1 (for --diff: different).
TEST(ImageDiff, AnImageThatCannotBeReadIsTroubleInOneLine) {
    TempDir folder;
    const std::string image = makeImage(folder, "board.nvr", host_test::validImage(), {});
    writeFile(folder.file("short.nvr"), std::vector<uint8_t>(100));
    // A machine the program refuses: model byte FBh at FFFEh of the ROM.
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0xFFFE] = 0xFB;
    writeFile(folder.file("fb.rom"), rom);
    struct Case {
        std::string old, now;
        const char* says;
        std::vector<std::string> board;
    };
    const Case cases[] = {
        {folder.file("missing.nvr"), image, "missing.nvr does not exist", {}},
        {image, folder.file("missing.nvr"), "missing.nvr does not exist", {}},
        {image, folder.file("short.nvr"), "short.nvr: 100 bytes; a CMOS image has 64, 128 or 256", {}},
        {image, folder.path(), "a folder, not a CMOS image file", {}},
        {image, image, "IMPROPER MACHINE TYPE", {"--rom", folder.file("fb.rom")}},
    };
    const std::string before = folderState(folder.path());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--diff", c.old, c.now};
        args.insert(args.end(), c.board.begin(), c.board.end());
        const ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("atsetup: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
    EXPECT_EQ(folderState(folder.path()), before);
}

// --json: one object that Python's parser reads, with the same differences.
TEST(ImageDiff, JsonIsOneObjectWithTheSameDifferences) {
    TempDir folder;
    const std::string old = makeImage(folder, "old.nvr", host_test::validImage(), {});
    const std::string same = makeImage(folder, "same.nvr", *host_test::readFile(old), {});
    const std::string now = makeImage(folder, "new.nvr", *host_test::readFile(old),
                                      {"display=1", "wait_state=0"});
    std::vector<uint8_t> bytes = *host_test::readFile(now);
    bytes[kChipsetChecksumLow] ^= 0xFF;
    makeImage(folder, "new.nvr", bytes, {});
    // A setting changed without its checksum: the status and the checksum change too.
    std::vector<uint8_t> unsummed = *host_test::readFile(old);
    unsummed[kCmosDiskettes] = 0x44;
    const std::string broken = makeImage(folder, "broken.nvr", unsummed, {});
    // What Python makes of it: the verdict, then each setting with both values.
    const std::string reader =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "print(d['old'] == sys.argv[2], d['new'] == sys.argv[3], d['different'])\n"
        "for name, s in d['settings'].items(): print(name, s['old'], s['new'], "
        "s['old_line'] != s['new_line'])\n"
        "print(d.get('chipset_page_valid'))\n"
        "print(d.get('standard_checksum_valid'), d.get('diagnostic_status'))\n";
    struct Case {
        std::string now;
        int status;
        std::string python;
    };
    const Case cases[] = {
        {same, 0, "True True False\nNone\nNone None\n"},
        {now, 1,
         "True True True\ndisplay 2 1 True\nwait_state 1 0 True\n"
         "{'old': True, 'new': False}\nNone None\n"},
        {broken, 1,
         "True True True\ndiskette_a 2 4 True\nNone\n"
         "{'old': True, 'new': False} {'old': 0, 'new': 64}\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runAtsetup({"--diff", "--json", old, c.now});
        EXPECT_EQ(r.status, c.status) << r.err;
        writeFile(folder.file("diff.json"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
        const ProcessResult parsed = host_test::runChild([&] {
            ::execlp("python3", "python3", "-c", reader.c_str(), folder.file("diff.json").c_str(),
                     old.c_str(), c.now.c_str(), static_cast<char*>(nullptr));
        });
        EXPECT_EQ(parsed.status, 0) << parsed.err << r.out;
        EXPECT_EQ(parsed.out, c.python) << r.out;
    }
}

}  // namespace
