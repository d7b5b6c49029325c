// The atsetup binary in batch mode and on bad command lines: its standard
// output, standard error, exit status and what it leaves in the image file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "host/cmos_image.h"
#include "host_files.h"

namespace {

using host_test::succeeded;
using host_test::kBanner286;
using host_test::modificationTime;
using host_test::ProcessResult;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

// A write would move the file's time from this past moment to the present, so a check of the time
// also notices a rewrite with identical bytes, which comparing content cannot.
constexpr time_t kLongAgo = 1'000'000'000;

// A newline at the very end adds no empty entry: "a\nb\n" gives two lines, and a full screen
// counts as 25. Empty text gives an empty vector, on which callers may not use back().
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The order of the tests matters: an empty string already fails the prefix test, so back() is not
// reached on it. One newline in total, and that one last, means a single complete line.
bool oneErrorLine(const ProcessResult& r) {
    return r.err.rfind("atsetup: ", 0) == 0 && std::count(r.err.begin(), r.err.end(), '\n') == 1 &&
           r.err.back() == '\n';
}

// Builds the 64 KiB that an AT sees at segment F000h: a far jump opcode (EAh) at the reset entry
// FFF0h and the model byte at FFFEh, where FCh stands for an AT. The text is copied over the zero
// fill without a bounds check, so at plus its length must stay within 10000h.
std::vector<uint8_t> romWithModel(uint8_t model, const std::string& text = "", std::size_t at = 0) {
    std::vector<uint8_t> rom(0x10000, 0x00);
    rom[0xFFF0] = 0xEA;
    rom[0xFFFE] = model;
    std::copy(text.begin(), text.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    return rom;
}

// GoogleTest constructs a new fixture for each test, so no test sees the image, backup or lock of
// another.
class Binary : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above this line.
    // The path is just a name here; each test decides whether a file exists there.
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
    // A batch run prints the 25 rows of the text screen. The assertion stops the test before
    // screen[0] is read from an empty result.
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[0], kBanner286);
    EXPECT_NE(r.out.find("<Z>  EXIT"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(image), original);
    EXPECT_EQ(modificationTime(image).tv_sec, kLongAgo);
    // The exact list of names also rules out a backup or a leftover temporary file beside an image
    // that did not change.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
}

TEST_F(Binary, KeysRunningOutEndWithStatus3AndKeepTheWritesSoFar) {
    writeFile(image, validImage());
    // The script sets the date in item A and then stops at the menu without Z, so the program is
    // still waiting for a key when the script ends.
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "A12-31-1989{Enter}"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("CURRENT DATE IS 12-31-1989"), std::string::npos) << r.out;
    const auto saved = readFile(image);
    // The clock registers hold BCD, so the digits read the same in hex: year 89 in 09h, month 12
    // in 08h, day 31 in 07h.
    EXPECT_EQ((*saved)[0x09], 0x89);
    EXPECT_EQ((*saved)[0x08], 0x12);
    EXPECT_EQ((*saved)[0x07], 0x31);
    EXPECT_EQ(readFile(image + ".bak"), validImage());
}

TEST_F(Binary, ACommitIsSavedAndTheRestartAnnouncedAfterTheScreen) {
    const auto original = validImage();
    writeFile(image, original);
    // Diskette A becomes 1.44 MB, then Enter, Enter commits.
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "F4{Enter}{Enter}{Enter}"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    // 25 screen rows plus the notice, which is therefore at index 25.
    ASSERT_EQ(out.size(), 26u) << r.out;
    EXPECT_EQ(out[0], kBanner286);
    EXPECT_EQ(out[25], "atsetup: configuration saved to " + image + "; the machine restarts.");
    const auto saved = readFile(image);
    ASSERT_TRUE(saved.has_value());
    // The standard checksum is the plain sum of the 30 bytes 10h to 2Dh, stored high byte first: a
    // sum of 0123h gives 01h in 2Eh and 23h in 2Fh. It is recomputed from the saved bytes, so a
    // commit that changed 10h but kept the old sum would fail.
    unsigned sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum += (*saved)[i];
    EXPECT_EQ((*saved)[0x2E], (sum >> 8) & 0xFF);
    EXPECT_EQ((*saved)[0x2F], sum & 0xFF);
    // Diskette A is the high half of register 10h, so the key 4 in item F shows up as 4 after the
    // shift, whatever drive B holds in the low half.
    EXPECT_EQ((*saved)[0x10] >> 4, 4);
    EXPECT_EQ(readFile(image + ".bak"), original);
}

// A batch run that ends because its keys ran out says so in one line, with
// where the program waited and what became of the configuration.
TEST_F(Binary, KeysRunningOutAreReportedWithWhereTheProgramWaitedAndWhatWasSaved) {
    // The fields where and saved are the two variable parts of the expected line: the place of the
    // wait and the fate of the configuration. An entry with exists false starts without an image.
    struct Case {
        const char* name;
        bool exists;
        std::vector<std::string> options;
        const char* keys;
        std::string where;
        std::string saved;
    };
    const Case cases[] = {
        {"a date set", true, {}, "A12-31-1989{Enter}", "at the item prompt",
         "the CMOS changes were saved to " + image},
        {"in the date editor", true, {}, "A", "in the editor of date (item A)",
         "the run changed nothing in " + image},
        {"at the confirmation", true, {"--dry-run"}, "F4{Enter}{Enter}",
         "at the confirmation prompt", "nothing was saved (--dry-run)"},
        {"a new image at the report", false, {}, "", "at the diagnostic report",
         "nothing was saved; " + image + " was not made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a changed image and a backup behind, so both are removed before
        // each case; a failed removal of a missing file does not matter.
        std::remove(image.c_str());
        std::remove((image + ".bak").c_str());
        if (c.exists) writeFile(image, validImage());
        std::vector<std::string> args = {"--cmos", image, "--keys", c.keys};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(lines(r.out).size(), 25u) << r.out;
        // Compared whole and not searched, so a second line or a word too many on standard error
        // fails as well.
        EXPECT_EQ(r.err, "atsetup: the keys ran out while the program waited for a key " +
                             c.where + "; " + c.saved + "\n");
    }
}

// A run whose bytes to save are what the file holds, its clock run on to
// now, writes nothing: the image, its times and its backup stay as they are,
// so the backup keeps the content before the last real change.
TEST_F(Binary, ARunThatChangesNothingWritesNothing) {
    const auto original = validImage();
    writeFile(image, original);
    // This run makes the one real change and with it the backup. The cases below then ask for what
    // the file already holds.
    ProcessResult first = runAtsetup({"--cmos", image, "--set", "diskette_a=4"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.out, "atsetup: configuration saved to " + image + ".\n");
    ASSERT_EQ(readFile(image + ".bak"), original);
    // Taken after the first run, so it describes the image and backup as the real change left
    // them; every later case is held to this same state.
    const std::string before = host_test::folderState(dir.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string lastLine;
    };
    // The two ways to end normally are covered along with a script that runs out: the last row has
    // no Z and so gives status 3, yet must write no more than the others.
    const Case cases[] = {
        {{"--set", "diskette_a=4"},
         0,
         "atsetup: " + image + " already holds this configuration; nothing was written."},
        {{"--keys", "{Enter}{Enter}"},
         0,
         "atsetup: " + image + " already holds this configuration; the machine restarts."},
        // The date typed is the one the clock shows: 12:00 on 06-15-1990 and a few seconds.
        {{"--keys", "A06-15-1990{Enter}F4{Enter}Z"}, 0, ""},
        {{"--keys", "A06-15-1990{Enter}"}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--cmos", image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty lastLine means the case makes no claim about the output.
        if (!c.lastLine.empty()) {
            EXPECT_EQ(lines(r.out).back(), c.lastLine);
        }
        EXPECT_EQ(host_test::folderState(dir.path()), before);
    }
}

// A batch run started on a terminal does not set the terminal up: its
// output there is the screen's text alone, no escape sequence, and the
// terminal's modes stay as they were.
TEST_F(Binary, ABatchRunOnATerminalLeavesTheTerminalAlone) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
    // itself.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string slaveName = ::ptsname(master);
    writeFile(image, validImage());
    // The parent keeps its own descriptor to the terminal, so the terminal outlives the child and
    // its modes can still be read afterwards.
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // All three standard streams become the terminal, so a program that looks at any of them
        // finds one and has the chance to change its modes.
        for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(ATSETUP_BINARY, ATSETUP_BINARY, "--cmos", image.c_str(), "--keys", "Z",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // The output is read after the child has ended, so it has to fit in the terminal's buffer or
    // the child would block here. One screen of 25 rows by 80 columns is about 2,000 characters.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    // The master was made non-blocking because the parent still holds the slave open: once the
    // output is drained, read fails at once and ends the loop, where a blocking read would wait
    // for good.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    ::close(slave);
    ::close(master);
    EXPECT_NE(shown.find(kBanner286), std::string::npos) << shown;
    // 1Bh is the first byte of the terminal's escape sequences, so its absence shows that the
    // screen was printed as text alone.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_TRUE(before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                before.c_oflag == after.c_oflag);
}

TEST_F(Binary, ADryRunCommitSaysItWasNotSaved) {
    const auto original = validImage();
    writeFile(image, original);
    ProcessResult r = runAtsetup({"--cmos", image, "--dry-run", "--keys", "{Enter}{Enter}"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "atsetup: configuration not saved to " + image +
                                       " (--dry-run); the machine restarts.");
    EXPECT_EQ(readFile(image), original);
    // A dry run that commits may leave no backup either, so the folder must hold the image alone.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
}

TEST_F(Binary, ARefusedMachineEndsWithStatus1AndCreatesNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> rom;
        std::vector<std::string> board;
    };
    // The first machine is refused for its model byte. The second has the AT's model byte FCh and
    // is refused for the Award text at 1234h together with the missing chipset.
    const Case cases[] = {
        {"model FEh", romWithModel(0xFE), {}},
        {"Award without the chipset", romWithModel(0xFC, "AwAward", 0x1234), {"--chipset", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case lets the check below demand that the ROM file is all
        // there is, so no image was made.
        TempDir here;
        const std::string rom = here.file("bios.rom");
        writeFile(rom, c.rom);
        // The empty script still selects batch mode, so no terminal is needed. A machine that was
        // accepted would then wait for a key and end with status 3, not 1.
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
    // The halves differ in the model byte, so taking the wrong one shows: FEh from the first half
    // is refused with status 1, while FCh from the last half leads to the menu and status 0.
    auto last = romWithModel(0xFC);
    rom.insert(rom.end(), last.begin(), last.end());
    const std::string romFile = dir.file("bios.rom");
    writeFile(romFile, rom);
    writeFile(image, validImage());
    ProcessResult r = runAtsetup({"--cmos", image, "--rom", romFile, "--keys", "Z"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(lines(r.out).at(0), kBanner286);
}

// A valid 64-byte image: the standard area and its checksum, no chipset page.
std::vector<uint8_t> validImage64() {
    auto image = validImage();
    // Cutting at 40h keeps the checksum valid, since the summed bytes 10h to 2Dh and the sum in
    // 2Eh and 2Fh all lie in the first 64 bytes.
    image.resize(64);
    return image;
}

TEST_F(Binary, BadFilesAndArgumentsGiveOneLineAndStatus2AndChangeNothing) {
    // A run that works and writes: display 3, then the commit. Each case
    // spoils one thing (the last of an option counts).
    const std::vector<std::string> working = {
        "--keys", "E3{Enter}{Enter}{Enter}", "--cmos", dir.file("64.bin"), "--chipset", "none"};
    {
        // The control run shows that the unspoiled command line succeeds and changes its image.
        // Without it, the cases below could be refused for a fault in the common arguments and
        // still pass.
        TempDir control;
        writeFile(control.file("64.bin"), validImage64());
        std::vector<std::string> args = working;
        // Index 3 is the path after --cmos in the list above; reordering that list means changing
        // this index.
        args[3] = control.file("64.bin");
        ProcessResult r = runAtsetup(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(readFile(control.file("64.bin")), validImage64());
    }

    writeFile(dir.file("64.bin"), validImage64());
    // One byte short of 64 KiB, the least a ROM image needs to fill the segment.
    writeFile(dir.file("short.rom"), std::vector<uint8_t>(0xFFFF, 0xFC));
    writeFile(dir.file("empty.rom"), {});
    // Mode 0200 allows writing but not reading, and 0000 allows neither, so the refusal has to
    // come from the missing read permission.
    writeFile(dir.file("closed.rom"), romWithModel(0xFC), 0200);
    writeFile(dir.file("closed.bin"), validImage(), 0200);
    writeFile(dir.file("sealed.bin"), validImage(), 0000);
    writeFile(dir.file("locked.bin"), validImage());
    writeFile(dir.file("plain"), validImage());
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere.bin", dir.file("dangling").c_str()), 0);
    // The link names itself, so following it cannot end; the one above it leads to a name that
    // does not exist.
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    // The sizes lie one below and one above 64, 128 and 256, with 0 and 1 added as the smallest
    // files.
    for (std::size_t size : {0, 1, 63, 65, 127, 129, 255, 257}) {
        writeFile(dir.file(std::to_string(size) + ".bin"), host_test::patternBytes(size));
    }
    // Another run holds this image for as long as the cases run.
    host::CmosImage holder;
    std::string error;
    // The lock lasts as long as holder does, so holder is declared in the test's own scope and not
    // in a block that ends before the loop.
    ASSERT_TRUE(succeeded(holder.open(dir.file("locked.bin")), &error)) << error;

    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    std::vector<Case> cases = {
        {{"--cmos", dir.file("none/cmos.bin")}, "does not exist"},
        {{"--cmos", dir.file("plain/cmos.bin")}, "plain is not a folder"},
        {{"--cmos", dir.file("folder")}, "a folder"},
        {{"--cmos", dir.file("dangling")}, "symbolic link"},
        {{"--cmos", dir.file("loop")}, "symbolic link"},
        {{"--cmos", dir.file("fifo")}, "not a regular file"},
        // Without read permission for the user; for root the program
        // refuses it by its mode, as it refuses to write without write bits.
        {{"--cmos", dir.file("closed.bin")}, "cannot read it"},
        {{"--cmos", dir.file("sealed.bin")}, "cannot read it"},
        {{"--cmos", dir.file("locked.bin")}, "in use by another process"},
        {{"--chipset", "extended"}, "64-byte image has no chipset page"},
        {{"--rom", dir.file("short.rom")}, "65535 bytes"},
        {{"--rom", dir.file("empty.rom")}, "0 bytes"},
        {{"--rom", dir.file("none.rom")}, "none.rom"},
        {{"--rom", dir.file("folder")}, "a folder"},
        {{"--rom", dir.file("fifo")}, "not a regular file"},
        {{"--rom", dir.file("dangling")}, "dangling"},
        {{"--rom", dir.file("closed.rom")}, "cannot read the ROM image"},
        {{"--cpu", "8086"}, "8086"},
        {{"--keys", "{Nope}"}, "Nope"},
        {{"stray"}, "stray"},
    };
    for (std::size_t size : {0, 1, 63, 65, 127, 129, 255, 257}) {
        // The number and unit must match the message exactly, singular included: size 1 looks for
        // "1 byte;" and size 63 for "63 bytes;".
        const std::string bytes = std::to_string(size) + (size == 1 ? " byte;" : " bytes;");
        cases.push_back({{"--cmos", dir.file(std::to_string(size) + ".bin")}, bytes});
    }
    // Taken once all files are in place and the lock is held, so that any difference later comes
    // from a run.
    const std::string before = host_test::folderState(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> args = working;
        // The case's options go after the working ones because the last of a repeated option
        // counts: a second --cmos replaces 64.bin and leaves the rest as it was.
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(host_test::folderState(dir.path()), before);
    }
}

// An image the run may not write is read and used until the run writes
// CMOS; then one line says why nothing was saved, and no restart is claimed.
TEST_F(Binary, AReadOnlyImageOrFolderWorksUntilAWriteIsNeeded) {
    struct Flow {
        const char* keys;
        int status;
    };
    // The status here applies to an image that exists. Z alone needs no write and succeeds even
    // where writing is impossible; the other two must save and so fail with 2.
    const Flow flows[] = {
        {"Z", 0},                        // reads only
        {"O0{Enter}{Enter}{Enter}", 2},  // page mode, then the commit
        {"A12-31-1989{Enter}Z", 2},      // the date is written to the clock at once
    };
    struct Place {
        const char* name;
        bool imageExists;
        bool folderWritable;
        const char* says;
    };
    const Place places[] = {
        {"image without write permission", true, true, "the file is read-only"},
        {"image in a folder without write permission", true, false, "cannot write in the folder"},
        {"missing image in a folder without write permission", false, false,
         "cannot write in the folder"},
    };
    for (const Place& place : places) {
        for (const Flow& flow : flows) {
            SCOPED_TRACE(std::string(place.name) + ", keys " + flow.keys);
            TempDir here;
            const std::string folder = here.file("ro");
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            const std::string file = folder + "/cmos.bin";
            if (place.imageExists) {
                // Exactly one obstacle is set up at a time: a read-only file in a writable folder,
                // or a writable file in a folder that will be closed. The second still fails,
                // because a save puts further files beside the image.
                writeFile(file, validImage(), place.folderWritable ? 0444 : 0644);
                host_test::setModificationTime(file, kLongAgo);
            }
            // Gives the folder its write permission back on every way out of this iteration,
            // including continue and a failed assertion. It is declared after here and thus
            // destroyed before it, so the folder is writable again by the time here goes.
            struct Restore {
                std::string folder;
                ~Restore() { host_test::makeFolderWritable(folder); }
            } restore{folder};
            // The folder is closed after the image was put in it. Where that cannot be done, the
            // combination is skipped with a note and does not count as a failure.
            if (!place.folderWritable && !host_test::makeFolderUnwritable(folder)) {
                std::printf("no way to make a folder unwritable here: %s not tried\n", place.name);
                continue;
            }
            const std::string before = host_test::folderState(folder);
            ProcessResult r = runAtsetup({"--cmos", file, "--keys", flow.keys});
            // A missing image starts as a machine whose battery ran down: the
            // start writes the defaults, so every run needs a write.
            const int status = place.imageExists ? flow.status : 2;
            EXPECT_EQ(r.status, status) << r.err;
            EXPECT_EQ(r.out.find("restarts"), std::string::npos) << r.out;
            if (status == 0) {
                EXPECT_TRUE(r.err.empty()) << r.err;
            } else {
                EXPECT_TRUE(oneErrorLine(r)) << r.err;
                EXPECT_NE(r.err.find(place.says), std::string::npos) << r.err;
            }
            // Also holds for the refused runs: a save that cannot finish may not leave a backup or
            // temporary file behind.
            EXPECT_EQ(host_test::folderState(folder), before);
        }
    }
}

// --keys-file takes the --keys syntax from a file or standard input; its line
// breaks do not count, so a script may be wrapped anywhere, even inside a
// named key.
TEST_F(Binary, AKeyScriptFromAFileActsAsTheSameKeysWould) {
    const std::string keys = "F4{Enter}E2{Enter}{Wait 3}{Enter}{Enter}";
    struct Case {
        const char* what;
        std::string text;
        bool fromStandardInput;
    };
    // The second script breaks a line inside {Enter}, which shows that line ends are dropped
    // before the key names are read.
    const Case cases[] = {
        {"one line", keys + "\n", false},
        {"wrapped, LF", "F4{Enter}\nE2{En\nter}\n{Wait 3}\n{Enter}{Enter}", false},
        {"wrapped, CR LF", "F4{Enter}\r\nE2{Enter}\r\n{Wait 3}{Enter}\r\n{Enter}\r\n", false},
        {"standard input", "F4{Enter}\nE2{Enter}\n{Wait 3}{Enter}{Enter}\n", true},
    };
    writeFile(image, validImage());
    host_test::setModificationTime(image, kLongAgo);
    const std::string clock = "2001-02-03T04:05:06";
    // The reference run and the runs from files must start alike for their screens to be
    // comparable: --dry-run keeps the image unchanged between them, and the fixed --clock takes
    // the time of day out of the output.
    ProcessResult expected =
        runAtsetup({"--cmos", image, "--dry-run", "--clock", clock, "--keys", keys});
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = dir.file("script.keys");
        writeFile(script, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ProcessResult r =
            c.fromStandardInput
                ? runAtsetup({"--cmos", image, "--dry-run", "--clock", clock, "--keys-file", "-"},
                             script)
                : runAtsetup(
                      {"--cmos", image, "--dry-run", "--clock", clock, "--keys-file", script});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, "");
    }
}

// A script longer than the kernel lets one argument be (128 KiB) runs whole:
// the edit at its very end reaches the image.
TEST_F(Binary, AKeyScriptBeyondTheArgumentLimitRunsToItsEnd) {
    writeFile(image, validImage());
    // Grows past 200 KiB (204,800 bytes), well over the 131,072 bytes of 128 KiB, so the same
    // script could not be passed with --keys.
    std::string text;
    // Keys the item prompt ignores, in lines of named and plain keys.
    while (text.size() < 200 * 1024) text += "{Left}{Right}{Esc}xy{Down}{F9}{Alt-Q}\n";
    // These are the keys that count. As everything before them is ignored, a changed drive type in
    // the image shows that the script was read and played to its last line.
    text += "F4{Enter}\n{Enter}{Enter}\n";
    const std::string script = dir.file("long.keys");
    writeFile(script, std::vector<uint8_t>(text.begin(), text.end()));
    ProcessResult r = runAtsetup({"--cmos", image, "--keys-file", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("configuration saved to"), std::string::npos) << r.out;
    auto saved = readFile(image);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[0x10] >> 4, 4) << "diskette A set by the last keys of the script";
}

// Waits that add up to more than the virtual clock counts in microseconds
// (9,224 of the longest) leave it at its latest time; nothing overflows,
// which the sanitizer build of the program would stop at.
TEST_F(Binary, WaitsPastWhatTheVirtualClockCountsLeaveItAtItsEnd) {
    writeFile(image, validImage());
    host_test::setModificationTime(image, kLongAgo);
    std::string text;
    // Counting a wait in seconds, 9,224 × 10^9 s is 9.224 × 10^18 microseconds, just past the
    // signed 64-bit limit of about 9.2234 × 10^18; 9,223 waits would still fit. At 18 bytes a line
    // the script takes about 166,000 bytes, which is why it goes through a file.
    for (int i = 0; i < 9224; ++i) text += "{Wait 1000000000}\n";
    text += "Z";
    const std::string script = dir.file("long-wait.keys");
    writeFile(script, std::vector<uint8_t>(text.begin(), text.end()));
    ProcessResult r = runAtsetup({"--cmos", image, "--keys-file", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Reaching the menu and leaving by Z shows that the program still runs and takes keys with the
    // clock at its end.
    EXPECT_NE(r.out.find("<Z>  EXIT"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Binary, KeyScriptFilesThatCannotBeUsedAreRefusedWithOneLine) {
    writeFile(image, validImage());
    const std::string good = dir.file("good.keys");
    writeFile(good, {'Z'});
    const std::string bad = dir.file("bad.keys");
    // The unknown key is at the start of the second line, which is the 2:1 expected below.
    const std::string badText = "A\n{Frob}\n";
    writeFile(bad, std::vector<uint8_t>(badText.begin(), badText.end()));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const std::string closed = dir.file("closed.keys");
    writeFile(closed, {'Z'}, 0200);
    // Beyond the 4 MiB a script may have; sparse, so it costs no disk.
    TempDir elsewhere;
    const std::string huge = elsewhere.file("huge.keys");
    writeFile(huge, {'Z'});
    // 4 << 20 is 4,194,304, so the file is one byte over the limit. It lies in a folder of its
    // own, outside the one whose state is compared after each case.
    ASSERT_EQ(::truncate(huge.c_str(), (4 << 20) + 1), 0);
    // Standard input is /dev/null unless a case names a file, so a run that reads it by mistake
    // meets the end at once and does not hang on the test's own input.
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
        std::string standardInput = "/dev/null";
        bool placed = false;  // a mistake in the file: the line begins with its place
    };
    // The first two rows differ just in the order of the options, since neither may quietly win
    // over the other. The size limit is tried both on a named file and on standard input.
    const Case cases[] = {
        {{"--keys", "Z", "--keys-file", good}, "exclude each other"},
        {{"--keys-file", good, "--keys", "Z"}, "exclude each other"},
        {{"--keys-file", dir.file("none.keys")}, "none.keys: No such file"},
        {{"--keys-file", dir.file("folder")}, "a folder"},
        {{"--keys-file", dir.file("fifo")}, "not a regular file"},
        {{"--keys-file", "/dev/zero"}, "not a regular file"},
        {{"--keys-file", closed}, "no read permission"},
        {{"--keys-file", huge}, "at most 4 MiB"},
        {{"--keys-file", "-"}, "- (standard input): more than 4 MiB", huge},
        {{"--keys-file", bad}, "bad.keys:2:1: error: unknown key {Frob}", "/dev/null", true},
        {{"--keys-file", bad}, "Frob", "/dev/null", true},
        {{"--keys-file", ""}, "--keys-file needs a file name"},
        {{"--keys-file"}, "--keys-file"},
    };
    const std::string before = host_test::folderState(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        std::vector<std::string> args = {"--cmos", image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runAtsetup(args, c.standardInput);
        EXPECT_EQ(r.status, 2);
        // A mistake inside the script begins with the file's name and not with "atsetup: ", so
        // oneErrorLine would reject it; its form has a test of its own below.
        if (c.placed)
            EXPECT_EQ(r.err.rfind(bad + ":", 0), 0u) << r.err;
        else
            EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(host_test::folderState(dir.path()), before);
    }
}

// A mistake in a key file is the line compilers give, FILE:LINE:COLUMN: error:
// and the reason, alone, so that editors' error parsers jump to it; standard
// input is named <stdin>.
TEST_F(Binary, AKeyFileMistakeIsALineThatBeginsWithItsPlace) {
    writeFile(image, validImage());
    const std::string bad = dir.file("bad.keys");
    // In the third line {Esc} fills columns 1 to 5, so {Bogus} begins at column 6. Columns count
    // characters of the file and not keys, which would give 2.
    const std::string badText = "F4{Enter}\nE2{Enter}\n{Esc}{Bogus}\n";
    writeFile(bad, std::vector<uint8_t>(badText.begin(), badText.end()));
    const std::pair<std::string, std::string> cases[] = {
        {bad, bad + ":3:6: error: unknown key {Bogus}\n"},
        {"-", "<stdin>:3:6: error: unknown key {Bogus}\n"},
    };
    for (const auto& [file, line] : cases) {
        // The same file is given as standard input both times, but the run reads its script from
        // there just for the name "-".
        ProcessResult r = runAtsetup({"--cmos", image, "--keys-file", file}, bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(readFile(image), validImage());
    }
}

TEST_F(Binary, ASecondRunOnALockedImageIsRefused) {
    writeFile(image, validImage());
    host::CmosImage held;
    std::string error;
    // The lock belongs to this process and is held until the end of the test, while the run below
    // is a process of its own and meets it from outside.
    ASSERT_TRUE(succeeded(held.open(image), &error)) << error;
    // These keys would commit on an image that is free, so the unchanged bytes at the end show
    // that the refusal came before any save.
    ProcessResult r = runAtsetup({"--cmos", image, "--keys", "{Enter}{Enter}"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("in use by another process"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Binary, InteractiveModeNeedsATerminal) {
    writeFile(image, validImage());
    // With neither keys nor --set the run is interactive, and the streams it is given here are not
    // a terminal. It must say so and end, not wait for input.
    ProcessResult r = runAtsetup({"--cmos", image});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(image), validImage());
}

TEST_F(Binary, HelpAndVersion) {
    ProcessResult help = runAtsetup({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the start alone, so this tests the prefix and not mere
    // presence.
    EXPECT_EQ(help.out.rfind("Usage: atsetup", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    ProcessResult version = runAtsetup({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("atsetup ", 0), 0u) << version.out;
}

// Batch commits killed with SIGKILL at random moments: the image is always
// the old one or the one an uninterrupted commit writes, byte for byte, and
// a backup, when there is one, is the old image.
TEST_F(Binary, AKilledCommitLeavesTheOldOrTheNewImage) {
    // The loop ends at whichever comes first, the number of runs or the time budget, so a slow
    // machine does fewer runs and does not overrun.
    constexpr int kRuns = 300;
    constexpr auto kBudget = std::chrono::seconds(45);
    const auto original = validImage();
    // Page mode for the DRAM, then the commit.
    const std::vector<std::string> args = {
        "--cmos", image, "--clock", "1995-05-05T10:00:00", "--keys", "O0{Enter}{Enter}{Enter}"};
    // Returns the child's process number in the parent; the child itself leaves through execv, or
    // through _exit with 127 if that fails, and so does not go on running the tests.
    auto startRun = [&] {
        pid_t child = ::fork();
        if (child == 0) {
            int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            // execv wants pointers to writable characters, so the arguments are copied into
            // strings that live until the call; the list has to end with a null pointer.
            std::vector<std::string> copies = args;
            std::string binary = ATSETUP_BINARY;
            std::vector<char*> argv = {binary.data()};
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        return child;
    };
    // Puts back the old image and removes the backup, so that a backup found after a run was made
    // by that run.
    auto fresh = [&] {
        writeFile(image, original);
        ::unlink((image + ".bak").c_str());
    };

    // The longest of three uninterrupted runs: the kills spread over it and a
    // little beyond, so they land in start-up, in the save and after it.
    std::vector<uint8_t> committed;
    int64_t runMicros = 0;
    // Also yields the reference image: all three runs must end with status 0, and what the last
    // one wrote is kept for the comparisons.
    for (int i = 0; i < 3; ++i) {
        fresh();
        auto start = std::chrono::steady_clock::now();
        pid_t child = startRun();
        int status = 0;
        ::waitpid(child, &status, 0);
        runMicros =
            std::max<int64_t>(runMicros, std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        committed = *readFile(image);
    }
    // If the commit changed nothing, old and new could not be told apart and the check after each
    // kill would prove little.
    ASSERT_NE(committed, original);

    // The fixed seed gives the same random numbers each time, but the delays made from them still
    // depend on the measured run time.
    std::mt19937 random(19950505);
    int runs = 0, sawOld = 0, sawNew = 0, sawBackup = 0;
    const auto deadline = std::chrono::steady_clock::now() + kBudget;
    for (; runs < kRuns && std::chrono::steady_clock::now() < deadline; ++runs) {
        fresh();
        // The kill comes after a random delay of 0 to 1.2 times the longest run: for 5,000
        // microseconds the modulus is 6,001 and the delay 0 to 6,000. If the child has already
        // ended, its process number stays reserved until waitpid, so the signal cannot reach
        // another process.
        pid_t child = startRun();
        ::usleep(static_cast<useconds_t>(random() % (runMicros * 6 / 5 + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Read after waitpid, when the child can no longer write, so this is the state that the
        // kill left for good.
        const auto now = readFile(image);
        ASSERT_TRUE(now == original || now == committed) << "run " << runs << ": a torn image";
        (now == original ? sawOld : sawNew)++;
        // A kill before the backup was made leaves none, which is allowed; one that exists has to
        // be complete, because it may be all that is left of the old content.
        if (auto backup = readFile(image + ".bak")) {
            ASSERT_EQ(*backup, original) << "run " << runs;
            ++sawBackup;
        }
        // Apart from the image and its backup, the folder may hold a temporary file, provided that
        // its name gives this very child as its maker.
        for (const std::string& name : dir.names()) {
            ASSERT_TRUE(name == "cmos.bin" || name == "cmos.bin.bak" ||
                        host::temporaryMaker(name, "cmos.bin") == child)
                << name;
            // A temporary file left by this child has to go now: in the next round it would carry
            // the number of a process other than that round's child and fail the check above.
            if (name[0] == '.') ::unlink(dir.file(name).c_str());
        }
    }
    // The counts are printed and not asserted, as where the kills land depends on the machine's
    // timing; zero in one of them tells the reader that a phase was not hit.
    std::printf("killed commits (a run takes %lld us): %d runs, %d old, %d new, %d with a backup\n",
                static_cast<long long>(runMicros), runs, sawOld, sawNew, sawBackup);
}

}  // namespace

namespace {

// Runs the binary with standard output on a pipe nobody reads or on
// /dev/full; returns the wait status and standard error.
std::pair<int, std::string> runWithBrokenOutput(const std::vector<std::string>& args,
                                                bool closedPipe) {
    int out[2];
    if (closedPipe) {
        // With the read end closed before the child starts, the first write to the pipe fails. On
        // the other path /dev/full refuses every write for lack of space, and out[0] stays unused.
        EXPECT_EQ(::pipe(out), 0);
        ::close(out[0]);
    } else {
        out[1] = ::open("/dev/full", O_WRONLY);
    }
    // Standard error goes to a file in a separate folder, so the message can be read after the run
    // and the image's folder gets no extra file.
    TempDir io;
    const std::string errPath = io.file("err");
    pid_t child = ::fork();
    if (child == 0) {
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        std::vector<std::string> copies = args;
        std::string binary = ATSETUP_BINARY;
        std::vector<char*> argv{binary.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The raw wait status is returned and not just the exit code, so the caller can tell an
    // orderly exit with 2 from a death by SIGPIPE.
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto err = readFile(errPath);
    return {status, err ? std::string(err->begin(), err->end()) : ""};
}

TEST_F(Binary, OutputThatCannotBeWrittenIsOneLineThatSaysWhetherTheChangesWereSaved) {
    // The field changed says whether the typed date must be in the image afterwards. Lost output
    // does not undo a save, so the first case expects both the error and the new date.
    struct Case {
        const char* name;
        bool closedPipe;
        std::vector<std::string> options;
        const char* keys;
        std::string says;
        bool changed;
    };
    const Case cases[] = {
        {"closed pipe after a change",
         true,
         {},
         "A12-31-1989{Enter}Z",
         "cannot write to standard output: Broken pipe; the CMOS changes were saved to ",
         true},
        {"full disk, nothing changed",
         false,
         {},
         "Z",
         "cannot write to standard output: No space left on device; the run changed nothing in ",
         false},
        {"closed pipe in a dry run",
         true,
         {"--dry-run"},
         "A12-31-1989{Enter}Z",
         "cannot write to standard output: Broken pipe; nothing was saved (--dry-run)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = validImage();
        writeFile(image, original);
        std::vector<std::string> args = {"--cmos", image, "--keys", c.keys};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto [status, err] = runWithBrokenOutput(args, c.closedPipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        // Just the start is compared, because in the first two cases the image's path follows; the
        // count of newlines below then makes sure that the message is one line.
        EXPECT_EQ(err.rfind("atsetup: " + c.says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const auto saved = readFile(image);
        ASSERT_TRUE(saved.has_value());
        // 89h in register 09h is the typed year 1989 in BCD. The cases that expect no change rely
        // on validImage holding another year.
        EXPECT_EQ((*saved)[0x09] == 0x89, c.changed);
        ::unlink((image + ".bak").c_str());
    }
}

}  // namespace

namespace {

// No byte of an argument can put an escape sequence on the terminal or
// break the error line.
TEST_F(Binary, ArgumentBytesInErrorsAreEscapedAndLongValuesCut) {
    // 600 characters are more than the 480 allowed for the whole line further down, so a value
    // printed in full would fail there.
    const std::string longName(600, 'n');
    // Besides ESC, the list tries 9Bh, the one-byte form of ESC [, both raw and as the UTF-8 pair
    // C2h 9Bh. Those literals are split because a hex escape takes in every hex digit that
    // follows: "\x9b31m" would not end after 9b.
    const std::vector<std::vector<std::string>> commandLines = {
        {"--cpu", "\x1b[2J286"},
        {"--chipset", "none\nextended"},
        {"--video-mode",
         "\x9b"
         "31m"},
        {"--video-mode",
         "\xc2\x9b"
         "31m"},
        {"--clock", "\x1b]0;title\x07", "--keys", "Z"},
        {"--cmos", dir.file("\x1b[31mred\r\n/cmos.bin"), "--keys", "Z"},
        {"--cmos", dir.file(longName + "/cmos.bin"), "--keys", "Z"},
        {"--rom", "\x1b[5m" + longName, "--keys", "Z"},
        {"--keys", "{" + longName + "}"},
        {"--keys", "{Wait \x1b[1m}"},
        {"stray\x1b[H"},
        {"--\x1b[Hx"},
        {"-\x1b"},
        {"--cmos"},
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessResult r = runAtsetup(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        // The final newline is taken off first, since the loop accepts printable ASCII alone and
        // would report it.
        const std::string line = r.err.substr(0, r.err.size() - 1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // char may be signed, and bytes from 80h up would then compare as negative; the cast
            // puts them in the range 80h to FFh, where the last condition rejects them.
            const auto byte = static_cast<uint8_t>(line[i]);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && byte < 0x80)
                << "byte " << i << ": " << line;
        }
        EXPECT_LT(line.size(), 480u) << line;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// The notices of runs that went well name the image too: its name reaches
// the terminal escaped, like any argument in an error line.
TEST_F(Binary, ImageNamesInNoticesAreEscaped) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The name is legal for a file, as it has neither a slash nor a zero byte of its own, yet
    // printed raw it would set the terminal's title and clear the screen.
    const std::string name = dir.file("\x1b]0;title\x07\x1b[2J.nvr");
    const Case cases[] = {
        {{"--cmos", name, "--keys", "{Esc}Z"}, 0, "the defaults written at start were saved"},
        {{"--cmos", name, "--keys", "{Esc}{Enter}{Enter}"}, 0, "; the machine restarts."},
        {{"--cmos", name, "--set", "diskette_a=4"}, 0, "configuration saved to"},
        {{"--cmos", name, "--show"}, 2, "does not exist; a run without --show makes it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each case has to begin without the image: the first expects the defaults to be written
        // at start, and the last expects a complaint that the file does not exist.
        std::remove(name.c_str());
        ProcessResult r = runAtsetup(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The notices come on standard output or standard error depending on the case, so both are
        // searched and checked together.
        const std::string all = r.out + r.err;
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        // The control bytes must appear spelled out, as a backslash, x and two upper-case hex
        // digits, which also shows that they were not simply dropped.
        EXPECT_NE(all.find("\\x1B]0;title\\x07"), std::string::npos) << all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto byte = static_cast<uint8_t>(all[i]);
            // Unlike in the error lines above, a newline is allowed here, because the text may
            // hold a whole screen of rows.
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F && byte < 0x80))
                << "byte " << i << ": " << all;
        }
    }
    std::remove(name.c_str());
}

}  // namespace
