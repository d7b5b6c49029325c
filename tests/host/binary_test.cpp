// The atsetup binary in batch mode and on bad command lines: its standard
// output, standard error, exit status and what it leaves in the image file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

#include "host/cmos_image.h"
#include "host_files.h"

namespace {

using host_test::modificationTime;
using host_test::ProcessResult;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

const std::string kBanner =
    "SETUP FOR 80286 SERIES      Ver. 4.30    (Not support under Award BIOS)";
constexpr time_t kLongAgo = 1'000'000'000;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool oneErrorLine(const ProcessResult& r) {
    return r.err.rfind("atsetup: ", 0) == 0 && std::count(r.err.begin(), r.err.end(), '\n') == 1 &&
           r.err.back() == '\n';
}

std::vector<uint8_t> romWithModel(uint8_t model, const std::string& text = "", std::size_t at = 0) {
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0xFFF0] = 0xEA;
    rom[0xFFFE] = model;
    std::copy(text.begin(), text.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    return rom;
}

class Binary : public ::testing::Test {
protected:
    TempDir dir;
    std::string image = dir.file("cmos.bin");
};

TEST_F(Binary, ZAtTheMenuLeavesWithStatus0AndTheImageUntouched) {
    const auto original = validImage();
    writeFile(image, original);
    host_test::setModificationTime(image, kLongAgo);
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "Z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto screen = lines(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[0], kBanner);
    EXPECT_NE(r.out.find("<Z>  EXIT"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(image), original);
    EXPECT_EQ(modificationTime(image).tv_sec, kLongAgo);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
}

TEST_F(Binary, KeysRunningOutEndWithStatus3AndKeepTheWritesSoFar) {
    writeFile(image, validImage());
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "A12-31-1989{Enter}"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("CURRENT DATE IS 12-31-1989"), std::string::npos) << r.out;
    const auto saved = readFile(image);
    EXPECT_EQ((*saved)[0x09], 0x89);
    EXPECT_EQ((*saved)[0x08], 0x12);
    EXPECT_EQ((*saved)[0x07], 0x31);
    EXPECT_EQ(readFile(image + ".bak"), validImage());
}

TEST_F(Binary, ACommitIsSavedAndTheRestartAnnouncedAfterTheScreen) {
    const auto original = validImage();
    writeFile(image, original);
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "{Enter}{Enter}"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 26u) << r.out;
    EXPECT_EQ(out[0], kBanner);
    EXPECT_EQ(out[25], "atsetup: configuration saved to " + image + "; the machine restarts.");
    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    unsigned sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum += (*saved)[i];
    EXPECT_EQ((*saved)[0x2E], (sum >> 8) & 0xFF);
    EXPECT_EQ((*saved)[0x2F], sum & 0xFF);
    EXPECT_EQ(readFile(image + ".bak"), original);
}

TEST_F(Binary, ADryRunCommitSaysItWasNotSaved) {
    const auto original = validImage();
    writeFile(image, original);
    ProcessResult r = runAtsetup({"--cmos", image, "--dry-run", "--keys", "{Enter}{Enter}"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "atsetup: configuration not saved to " + image +
                                       " (--dry-run); the machine restarts.");
    EXPECT_EQ(readFile(image), original);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
}

TEST_F(Binary, ARefusedMachineEndsWithStatus1AndCreatesNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> rom;
        std::vector<std::string> board;
    };
    const Case cases[] = {
        {"model FEh", romWithModel(0xFE), {}},
        {"Award without the chipset", romWithModel(0xFC, "AwAward", 0x1234), {"--chipset", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const std::string rom = here.file("bios.rom");
        writeFile(rom, c.rom);
        std::vector<std::string> args = {"--cmos", here.file("cmos.bin"), "--rom", rom, "--keys",
                                         ""};
        args.insert(args.end(), c.board.begin(), c.board.end());
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("IMPROPER MACHINE TYPE !!!"), std::string::npos) << r.out;
        EXPECT_EQ(here.names(), std::vector<std::string>{"bios.rom"});
    }
}

TEST_F(Binary, ARomImageGivesItsLast64KiB) {
    // A 128 KiB file whose first half would be refused and whose last half is an AT ROM.
    auto rom = romWithModel(0xFE);
    auto last = romWithModel(0xFC);
    rom.insert(rom.end(), last.begin(), last.end());
    const std::string romFile = dir.file("bios.rom");
    writeFile(romFile, rom);
    writeFile(image, validImage());
    ProcessResult r = runAtsetup({"--cmos", image, "--rom", romFile, "--keys", "Z"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(lines(r.out).at(0), kBanner);
}

TEST_F(Binary, BadFilesAndArgumentsGiveOneLineAndStatus2AndChangeNothing) {
    writeFile(dir.file("short.rom"), std::vector<uint8_t>(0xFFFF, 0xFC));
    writeFile(dir.file("64.bin"), std::vector<uint8_t>(64, 0));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("nowhere.bin", dir.file("dangling").c_str()), 0);
    for (std::size_t size : {0, 1, 63, 65, 127, 129, 255, 257}) {
        writeFile(dir.file(std::to_string(size) + ".bin"), host_test::patternBytes(size));
    }
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    std::vector<Case> cases = {
        {{"--cmos", dir.file("none/cmos.bin")}, "does not exist"},
        {{"--cmos", dir.file("folder")}, "a folder"},
        {{"--cmos", dir.file("dangling")}, "symbolic link"},
        {{"--chipset", "extended"}, "64-byte image has no chipset page"},
        {{"--rom", dir.file("short.rom")}, "65535 bytes"},
        {{"--rom", dir.file("none.rom")}, "none.rom"},
        {{"--rom", dir.file("folder")}, "a folder"},
        {{"--cpu", "8086"}, "8086"},
        {{"--keys", "{Nope}"}, "Nope"},
        {{"stray"}, "stray"},
    };
    for (std::size_t size : {0, 1, 63, 65, 127, 129, 255, 257}) {
        cases.push_back(
            {{"--cmos", dir.file(std::to_string(size) + ".bin")}, std::to_string(size) + " bytes"});
    }
    const auto before = dir.names();
    for (const Case& c : cases) {
        // A run that would work; each case then spoils one thing (the last of an option counts).
        std::vector<std::string> args = {"--keys",           "Z",         "--cmos",
                                         dir.file("64.bin"), "--chipset", "none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 2) << c.mentions;
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(dir.names(), before);
    for (std::size_t size : {0, 1, 63, 65, 127, 129, 255, 257}) {
        EXPECT_EQ(readFile(dir.file(std::to_string(size) + ".bin")), host_test::patternBytes(size));
    }
    EXPECT_EQ(readFile(dir.file("64.bin")), std::vector<uint8_t>(64, 0));
}

TEST_F(Binary, ASecondRunOnALockedImageIsRefused) {
    writeFile(image, validImage());
    host::CmosImage held;
    std::string error;
    ASSERT_TRUE(held.open(image, false, &error)) << error;
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "{Enter}{Enter}"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("in use by another atsetup run"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Binary, InteractiveModeNeedsATerminal) {
    writeFile(image, validImage());
    ProcessResult r = runAtsetup({"--cmos", image});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Binary, HelpAndVersion) {
    ProcessResult help = runAtsetup({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: atsetup", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    ProcessResult version = runAtsetup({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("atsetup ", 0), 0u) << version.out;
}

// Batch commits killed with SIGKILL at random moments: the image is always
// the old one or the one an uninterrupted commit writes, byte for byte.
TEST_F(Binary, AKilledCommitLeavesTheOldOrTheNewImage) {
    const auto original = validImage();
    const std::vector<std::string> args = {
        "--cmos", image, "--clock", "1995-05-05T10:00:00", "--keys", "{Enter}{Enter}"};
    writeFile(image, original);
    auto start = std::chrono::steady_clock::now();
    ProcessResult full = runAtsetup(args);
    const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    ASSERT_EQ(full.status, 0) << full.err;
    const auto committed = readFile(image);
    ASSERT_NE(committed, original);

    std::mt19937 random(19950505);
    int sawOld = 0, sawNew = 0;
    for (int run = 0; run < 30; ++run) {
        writeFile(image, original);
        ::unlink((image + ".bak").c_str());
        pid_t child = ::fork();
        if (child == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::vector<std::string> copies = args;
            std::string binary = ATSETUP_BINARY;
            std::vector<char*> argv = {binary.data()};
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(random() % (runMicros * 5 / 4 + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto now = readFile(image);
        ASSERT_TRUE(now == original || now == committed) << "run " << run;
        (now == original ? sawOld : sawNew)++;
        for (const std::string& name : dir.names()) {
            EXPECT_TRUE(name == "cmos.bin" || name == "cmos.bin.bak" ||
                        name.rfind(".cmos.bin", 0) == 0)
                << name;
        }
    }
    std::printf("killed commits (a run takes %lld us): %d old, %d new\n",
                static_cast<long long>(runMicros), sawOld, sawNew);
}

}  // namespace
