// A whole run on the host in batch mode, with small entry functions in place
// of the program: what reaches the image file and when, the clock across
// runs, the final screen, notices and exit statuses.
#include "host/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "host/named_settings.h"
#include "host_files.h"
#include "platform/services.h"
#include "portable/key_script.h"

namespace {

using host_test::fileMode;
using host_test::modificationTime;
using host_test::readFile;
using host_test::TempDir;
using host_test::validImage;
using host_test::writeFile;

// The index port selects a CMOS register and the data port then reads or writes it, so an access
// takes two steps in that order.
constexpr uint16_t kIndexPort = 0x70;
constexpr uint16_t kDataPort = 0x71;

// What the entry functions do, set by each test before the run.
struct Plan {
    // Applied in list order by writePlanned. An empty list makes a run that changes nothing.
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // CMOS index, value
    uint8_t exitStatus = 0;
    int signal = 0;           // raised before the key wait
    // An empty name skips the read, and seen.fileAfterKeyWait then stays without a value.
    std::string watchedFile;  // read back after the key wait
};
// The entry functions are plain function pointers without parameters, so a test hands them its
// inputs through this global and gets their findings back through seen. A test that makes several
// runs has to reset both between them.
Plan plan;

// What the entry functions saw.
struct Seen {
    // Stays false when biosReadKey does not return, which is how a test tells that the run ended
    // at the key wait itself.
    bool pastKeyWait = false;
    std::optional<std::vector<uint8_t>> fileAfterKeyWait;
    // Filled in the order in which the two BIOS calls give the values, so the century stands
    // before the year and the seconds at index 2.
    std::vector<uint8_t> clock;  // hours, minutes, seconds, century, year, month, day (INT 1Ah)
    std::vector<int> seconds;    // RTC seconds register at marked moments
    // readRegister results are appended, not stored by index. Without a reset a second run would
    // add its values behind those of the first.
    std::vector<uint8_t> registers;
};
Seen seen;

// Writes go through the ports as the program's own would, which makes them count as changes that
// the run has to save. Nothing here touches the checksum registers unless the plan lists them.
void writePlanned() {
    for (auto [index, value] : plan.writes) {
        portOut(kIndexPort, index);
        portOut(kDataPort, value);
    }
}

uint8_t readRegister(uint8_t index) {
    portOut(kIndexPort, index);
    return portIn(kDataPort);
}

// Ends by the DOS exit, whose status becomes the status of the run when no save fails.
void writeThenLeave() {
    writePlanned();
    dosTerminate(plan.exitStatus);
}

// Ends by the reset entry instead of a DOS exit. This is the path on which the session adds its
// line about the configuration and the restart.
void writeThenRestart() {
    writePlanned();
    jumpToResetEntry();
}

// The order carries the tests: the writes come first, so they are pending when the signal arrives
// or the keys run out. Whatever follows biosReadKey happens only if a key was delivered.
void writeThenWaitForKey() {
    writePlanned();
    if (plan.signal != 0) ::raise(plan.signal);
    biosReadKey();
    seen.pastKeyWait = true;
    if (!plan.watchedFile.empty()) seen.fileAfterKeyWait = readFile(plan.watchedFile);
    dosTerminate(0);
}

// Reaches the key wait by polling instead of by a blocking read, so that both ways of waiting can
// be checked for an early save. The key is left unread.
void writeThenTestForKey() {
    writePlanned();
    while (!biosKeyWaiting()) {
    }
    if (!plan.watchedFile.empty()) seen.fileAfterKeyWait = readFile(plan.watchedFile);
    dosTerminate(0);
}

void readEverythingThenLeave() {
    for (uint8_t i = 0; i < 0x80; ++i) {
        // Register 0Ch is left out because reading it on an MC146818-type clock chip clears its
        // interrupt flags. The other 127 registers are read.
        if (i != 0x0C) seen.registers.push_back(readRegister(i));
    }
    dosTerminate(plan.exitStatus);
}

// Reads the clock before it writes, so seen.clock holds what the session set up from the file. The
// planned write that follows gives the run a reason to save.
void readClockThenWrite() {
    uint8_t h, m, s, c, y, mo, d;
    biosReadClockTime(&h, &m, &s);
    biosReadClockDate(&c, &y, &mo, &d);
    seen.clock = {h, m, s, c, y, mo, d};
    writeThenLeave();
}

void readClockRegistersThenLeave() {
    // Seconds, minutes, hours, day of the week, day, month, year, century: the expected vectors of
    // the clock tests list their values in this same order.
    for (uint8_t i : {0x00, 0x02, 0x04, 0x06, 0x07, 0x08, 0x09, 0x32}) {
        seen.registers.push_back(readRegister(i));
    }
    dosTerminate(0);
}

// Takes three readings of the seconds: at the start, once a key is waiting, and after the pauses.
// With the keys {Wait 5}ab they are 0, 5 and 6.
void timeWaitsAndPauses() {
    seen.seconds.push_back(readRegister(0x00));
    while (!biosKeyWaiting()) {
    }
    seen.seconds.push_back(readRegister(0x00));
    // The pauses add up to 20 x 50 ms = 1000 ms, just enough to move the seconds register by one.
    for (int i = 0; i < 20; ++i) cpuCountDown();  // 20 x 50 ms
    seen.seconds.push_back(readRegister(0x00));
    // Two reads take the two keys, a and b, that follow the wait step in the script.
    biosReadKey();
    biosReadKey();
    dosTerminate(0);
}

// Reads the clock after every step of the keys, so that a wait of one second
// is one update of the chip; the clock registers at the first key.
void readClockAtEveryWaitThenLeave() {
    while (!biosKeyWaiting()) readRegister(0x00);
    // The last register read in the loop came before the key was there, so the registers recorded
    // here are those after the final wait step.
    readClockRegistersThenLeave();
}

void printThenLeave() {
    // The dollar sign ends a DOS string and is not printed. The blanks before it are there to be
    // trimmed, while the one after B3h has to survive because a character follows it.
    dosDisplayString("HELLO\xC4\xB3 \x01   $");
    biosSetCursorPosition(0, 24, 0);
    dosDisplayString("last row$");
    dosTerminate(0);
}

// Standard output, standard error and status are kept apart, since several tests require one of
// the two texts to be empty or free of a message.
struct Outcome {
    int status;
    std::string out;
    std::string err;
    // Splits at line feeds without keeping them. A text that ends in a line feed yields no extra
    // empty line, so a 25-row screen counts as 25 and a notice after it makes 26.
    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Options for a run without a terminal. An empty path stands for the default image, and an empty
// key script means that the first key wait ends the run with status 3.
host::Options batch(const std::string& path, const std::string& keys = "") {
    host::Options o;
    o.cmosPath = path;
    o.batch = true;
    // A mistake in a test's own script is reported here instead of showing up as a puzzling result
    // later. ASSERT_TRUE cannot be used, as it returns without a value and this function has to
    // return one.
    EXPECT_TRUE(portable::checkKeyScript(keys, portable::LineBreaks::AreMistakes).has_value());
    o.keys.text = keys;
    return o;
}

// The ops parameter lets a test replace single file operations, for example to count renames or
// make them fail. Left out, the real ones are used.
Outcome run(const host::Options& options, void (*entry)(),
            const host::FileOps& ops = host::FileOps::system()) {
    // Outputs made without a file keep what is written, so it can be read back with text() after
    // the run.
    host::Output out, err;
    int status = host::runSession(options, entry, out, err, ops);
    return {status, out.text(), err.text()};
}

class Session : public ::testing::Test {
protected:
    // Besides the framework's call before a test, the tests call this themselves between runs in a
    // loop. It resets the two globals but not the folder, so a file written by the previous run is
    // still there.
    void SetUp() override {
        plan = Plan{};
        seen = Seen{};
    }
    TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialized in the order of
    // their declaration.
    std::string path = dir.file("cmos.bin");
};

// Every byte of a 256-byte image that the run does not write keeps its value.
TEST_F(Session, EveryByteTheRunDoesNotWriteIsKept) {
    auto original = validImage();
    // The upper half starts as zeros and gets a pattern that differs from byte to byte, so a
    // shifted or cleared half would show. At 80h the value is 128 * 3 + 1 = 385, cut to 81h.
    original.resize(256);
    for (int i = 0x80; i < 0x100; ++i) original[i] = static_cast<uint8_t>(i * 3 + 1);
    for (int i = 0x30; i < 0x40; ++i) {
        // Register 32h holds the century and belongs to the clock, so it keeps its valid value.
        // The others get F0h to FFh.
        if (i != 0x32) original[i] = static_cast<uint8_t>(0xC0 + i);
    }
    original[0x0F] = 0x0A;  // shutdown byte
    original[0x01] = 0x59;  // alarm registers
    original[0x03] = 0x58;
    original[0x05] = 0x23;
    writeFile(path, original);
    // An hour of age must move the clock on by an hour, which is why the hours are expected at 13h
    // below and the minutes at 00h.
    host_test::setModificationTime(path, ::time(nullptr) - 3600);
    // Register 2Dh lies in the range that the standard checksum covers. The loop below still
    // expects 2Eh and 2Fh unchanged, so saving must not recompute the sum on its own.
    plan.writes = {{0x20, 0x5A}, {0x2D, 0x11}};

    Outcome o = run(batch(path), writeThenLeave);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto saved = readFile(path);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 256u);
    for (int i = 0; i < 256; ++i) {
        // The date registers are not skipped: the hour added here does not cross midnight, so they
        // have to match the original too.
        if (i == 0x00 || i == 0x02 || i == 0x04) continue;  // the running clock, checked below
        uint8_t expected = i == 0x20 ? 0x5A : i == 0x2D ? 0x11 : original[i];
        EXPECT_EQ((*saved)[i], expected) << "register " << std::hex << i;
    }
    EXPECT_EQ((*saved)[0x04], 0x13);
    EXPECT_EQ((*saved)[0x02], 0x00);
    // Leaves room for up to two real seconds between setting the file time and the start of the
    // clock.
    EXPECT_LE((*saved)[0x00], 0x02);
    EXPECT_EQ(readFile(path + ".bak"), original);
}

TEST_F(Session, TheClockRunsOnFromTheFilesModificationTime) {
    struct Case {
        uint8_t hours, minutes, day, month, year;
        int secondsBack;
        std::vector<uint8_t> expected;  // hours, minutes, century, year, month, day
    };
    // Values are BCD. In the second case 23:30 on 31 December 99 plus an hour gives 00:30 on 1
    // January 00, with the century carried from 19 to 20. In the third, two days after 28 February
    // 1992 is 1 March, as that year has a 29th.
    const Case cases[] = {
        {0x12, 0x00, 0x15, 0x06, 0x90, 3600, {0x13, 0x00, 0x19, 0x90, 0x06, 0x15}},
        {0x23, 0x30, 0x31, 0x12, 0x99, 3600, {0x00, 0x30, 0x20, 0x00, 0x01, 0x01}},
        {0x08, 0x15, 0x28, 0x02, 0x92, 2 * 86400, {0x08, 0x15, 0x19, 0x92, 0x03, 0x01}},
    };
    for (const Case& c : cases) {
        SetUp();
        auto image = validImage();
        image[0x04] = c.hours;
        image[0x02] = c.minutes;
        image[0x07] = c.day;
        image[0x08] = c.month;
        image[0x09] = c.year;
        writeFile(path, image);
        host_test::setModificationTime(path, ::time(nullptr) - c.secondsBack);
        // Without a write the run would leave the file alone, and the registers checked in it
        // below would still be the old ones.
        plan.writes = {{0x20, 0x01}};
        Outcome o = run(batch(path), readClockThenWrite);
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_EQ(seen.clock.size(), 7u);
        // Leaves out index 2, the seconds, because they depend on how long the test takes. They
        // get a bound of their own below.
        std::vector<uint8_t> shown = {seen.clock[0], seen.clock[1], seen.clock[3],
                                      seen.clock[4], seen.clock[5], seen.clock[6]};
        EXPECT_EQ(shown, c.expected)
            << "stored " << std::hex << int(c.hours) << ":" << int(c.minutes);
        EXPECT_LE(seen.clock[2], 0x02);
        const auto saved = readFile(path);
        EXPECT_EQ((*saved)[0x04], c.expected[0]);
        // expected has no seconds, so its index 3 is the year, while index 0 is the hours.
        EXPECT_EQ((*saved)[0x09], c.expected[3]);
    }
}

TEST_F(Session, ARunThatWritesNothingLeavesTheFileAlone) {
    struct Case {
        const char* name;
        bool exists;
        bool badChecksum;  // POST changes 0Eh in the machine
        uint8_t exitStatus;
    };
    const Case cases[] = {
        {"reads only", true, false, 0},
        {"POST's change alone", true, true, 0},
        {"refused", true, false, 1},
        {"missing image", false, false, 0},
        {"missing image, refused", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for the case alone, so that the list of names below shows exactly what this run
        // left behind.
        TempDir here;
        const std::string file = here.file("cmos.bin");
        auto image = validImage();
        // Flipping the low byte of the stored checksum makes it disagree with the registers, so
        // POST flags the error in 0Eh. That change is the machine's and not the program's, and
        // must not cause a save.
        if (c.badChecksum) image[0x2F] ^= 0xFF;
        if (c.exists) {
            writeFile(file, image);
            // A fixed time long past reveals a rewrite even if the bytes written were the same as
            // before.
            host_test::setModificationTime(file, 1'000'000'000);
        }
        plan = Plan{};
        plan.exitStatus = c.exitStatus;
        Outcome o = run(batch(file), readEverythingThenLeave);
        EXPECT_EQ(o.status, c.exitStatus) << o.err;
        if (c.exists) {
            EXPECT_EQ(readFile(file), image);
            EXPECT_EQ(modificationTime(file).tv_sec, 1'000'000'000);
            // The image alone in the folder means that neither a backup nor a temporary file was
            // made.
            EXPECT_EQ(here.names(), std::vector<std::string>{"cmos.bin"});
        } else {
            EXPECT_TRUE(here.names().empty());
        }
    }
}

TEST_F(Session, AMissingImageStartsAsAllZeroWithTheBatteryFlagged) {
    plan.writes = {{0x20, 0x01}};
    Outcome o = run(batch(path), writeThenLeave);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto saved = readFile(path);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 128u);
    // Bit 7 of the diagnostic byte 0Eh records that the clock chip lost power. The run saves
    // because of the write to 20h, and POST's flag goes into the file with it.
    EXPECT_EQ((*saved)[0x0E] & 0x80, 0x80) << "POST saw a lost battery";
    EXPECT_EQ((*saved)[0x20], 0x01);
    EXPECT_EQ((*saved)[0x40], 0x00);
}

// Nobody is at the keyboard of a batch run: its writes reach the file once,
// when it ends, not at every key wait.
TEST_F(Session, ABatchRunSavesOnceWhenItEnds) {
    for (void (*entry)() : {writeThenWaitForKey, writeThenTestForKey}) {
        SetUp();
        const auto original = validImage();
        writeFile(path, original);
        plan.writes = {{0x21, 0x77}};
        plan.watchedFile = path;
        int imageRenames = 0;
        host::FileOps ops = host::FileOps::system();
        // The copy has to be taken before the member is replaced. The replacement forwards to it,
        // and calling ops.rename from inside would call itself without end.
        auto real = ops.rename;
        ops.rename = [&](int folder, const std::string& from, const std::string& to,
                         host::RenameMode mode) {
            // The target arrives as a bare name relative to the folder. Renames to other names,
            // such as one for a backup, do not match and are not counted.
            if (to == "cmos.bin") ++imageRenames;
            return real(folder, from, to, mode);
        };
        Outcome o = run(batch(path, "x"), entry, ops);
        ASSERT_EQ(o.status, 0) << o.err;
        // The planned write was already made when the file was read, so finding the original
        // proves that the key wait did not save.
        EXPECT_EQ(seen.fileAfterKeyWait, original);
        EXPECT_EQ((*readFile(path))[0x21], 0x77);
        EXPECT_EQ(imageRenames, 1);
    }
}

TEST_F(Session, WritesMadeBeforeTheKeysRanOutAreKept) {
    writeFile(path, validImage());
    plan.writes = {{0x22, 0x66}};
    // With an empty script biosReadKey has nothing to deliver and does not return. The run still
    // saves, prints its 25 rows and reports status 3.
    Outcome o = run(batch(path, ""), writeThenWaitForKey);
    EXPECT_EQ(o.status, 3);
    EXPECT_FALSE(seen.pastKeyWait);
    EXPECT_EQ((*readFile(path))[0x22], 0x66);
    EXPECT_EQ(o.outLines().size(), 25u);
}

TEST_F(Session, ARestartSavesTheCommitAsOneReplacementAndSaysSo) {
    const auto original = validImage();
    writeFile(path, original);
    // Covers 10h to 2Dh, 30 registers written one at a time. The exclusive or with 55h changes
    // each of them, so none can pass by having kept its old value.
    for (uint8_t i = 0x10; i < 0x2E; ++i)
        plan.writes.push_back({i, static_cast<uint8_t>(i ^ 0x55)});
    int imageRenames = 0;
    host::FileOps ops = host::FileOps::system();
    auto real = ops.rename;
    ops.rename = [&](int folder, const std::string& from, const std::string& to, host::RenameMode mode) {
        if (to == "cmos.bin") ++imageRenames;
        return real(folder, from, to, mode);
    };
    Outcome o = run(batch(path), writeThenRestart, ops);
    ASSERT_EQ(o.status, 0) << o.err;
    // The 30 writes reach the file in a single replacement, so no reader can find it with half of
    // a commit.
    EXPECT_EQ(imageRenames, 1);
    const auto lines = o.outLines();
    // The 25 rows of the screen and then the notice.
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines.back(), "atsetup: configuration saved to " + path + "; the machine restarts.");
    const auto saved = readFile(path);
    for (uint8_t i = 0x10; i < 0x2E; ++i) EXPECT_EQ((*saved)[i], i ^ 0x55);
    EXPECT_EQ(readFile(path + ".bak"), original);
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST_F(Session, ADryRunNeverWritesAndSaysSo) {
    const auto original = validImage();
    writeFile(path, original);
    host_test::setModificationTime(path, 1'000'000'000);
    plan.writes = {{0x10, 0x44}};
    host::Options options = batch(path);
    options.dryRun = true;
    Outcome o = run(options, writeThenRestart);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.outLines().back(), "atsetup: configuration not saved to " + path +
                                       " (--dry-run); the machine restarts.");
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(modificationTime(path).tv_sec, 1'000'000'000);
    // A dry run leaves no backup or temporary file either, although the program went through its
    // whole commit.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});

    // Nor at a key wait, nor for a missing image.
    SetUp();
    plan.writes = {{0x10, 0x44}};
    host::Options missing = batch(dir.file("new.bin"), "x");
    missing.dryRun = true;
    // The run passes its key wait and exits normally, yet new.bin must not appear in the list
    // below.
    EXPECT_EQ(run(missing, writeThenWaitForKey).status, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"cmos.bin"});
}

TEST_F(Session, AFailedSaveAtRestartKeepsTheOldFileAndClaimsNoRestart) {
    const auto original = validImage();
    writeFile(path, original);
    plan.writes = {{0x10, 0x44}};
    host::FileOps ops = host::FileOps::system();
    auto real = ops.rename;
    ops.rename = [&](int folder, const std::string& from, const std::string& to, host::RenameMode mode) {
        // Fails just the step that would put the new content in place. Other renames go through,
        // so the run gets as far as the final replacement.
        if (to == "cmos.bin") {
            // A rename reports its reason through errno, and the message is expected to carry the
            // matching system text.
            errno = ENOSPC;
            return -1;
        }
        return real(folder, from, to, mode);
    };
    Outcome o = run(batch(path), writeThenRestart, ops);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(readFile(path), original);
    // The program did jump to the reset entry, but the notice may not claim a restart for a
    // configuration that did not reach the file.
    EXPECT_EQ(o.out.find("restarts"), std::string::npos) << o.out;
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(o.err.rfind("atsetup: " + path + ": ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
}

TEST_F(Session, AFailedSaveAtTheEndOfABatchRunKeepsTheOldFileAndSaysSoOnce) {
    const auto original = validImage();
    writeFile(path, original);
    plan.writes = {{0x10, 0x44}};
    host::FileOps ops = host::FileOps::system();
    // Every sync fails here, whatever the descriptor, so the new content can never count as stored
    // and the old file has to stay.
    ops.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    Outcome o = run(batch(path, "xyz"), writeThenWaitForKey, ops);
    EXPECT_EQ(o.status, 2);
    // The failure belongs to the save at the end: the program got its key and ran on as if nothing
    // had happened.
    EXPECT_TRUE(seen.pastKeyWait);
    EXPECT_EQ(readFile(path), original);
    EXPECT_NE(o.err.find("Input/output error"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
}

TEST_F(Session, AReadOnlyImageWorksUntilTheRunWrites) {
    const auto original = validImage();
    writeFile(path, original, 0444);
    // The mode must not stop a run that has nothing to save.
    EXPECT_EQ(run(batch(path), readEverythingThenLeave).status, 0);
    plan.writes = {{0x10, 0x44}};
    Outcome o = run(batch(path), writeThenRestart);
    EXPECT_EQ(o.status, 2);
    // Replacing a file by rename needs write permission on the folder and not on the file, so mode
    // 0444 alone would not prevent it. The run has to respect the mode itself.
    EXPECT_NE(o.err.find("read-only"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("restarts"), std::string::npos);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(fileMode(path), 0444u);
}

TEST_F(Session, ASixtyFourByteImageNeedsABoardWithoutTheChipset) {
    auto image = validImage();
    image.resize(64);
    writeFile(path, image);
    // Named: the board with the chipset refuses it. (Without --chipset such a
    // file, valid and without a page, is an emulator's and goes on the board
    // whose chipset ports float.)
    host::Options extended = batch(path);
    // Marks the board as chosen by name, which turns off the choice of a board by the file's
    // content. The board itself stays the default one.
    extended.chipsetGiven = true;
    Outcome refused = run(extended, readEverythingThenLeave);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("64-byte image has no chipset page"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--chipset none"), std::string::npos);
    // The refusal comes before the program starts, so there is no final screen.
    EXPECT_TRUE(refused.out.empty());
    // The same file as before: the outcome changes from status 2 to 0 just because no board was
    // named, and a notice tells which board was taken.
    Outcome unnamed = run(batch(path), readEverythingThenLeave);
    EXPECT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_NE(unnamed.err.find("chipset ports float"), std::string::npos) << unnamed.err;

    host::Options none = batch(path);
    // The third way: a board whose chipset ports are pulled low is named and accepts the short
    // image without a chipset page.
    none.board = portable::findBoard(at::CpuModel::I80286, at::ChipsetPorts::PulledLow);
    plan.writes = {{0x10, 0x44}};
    Outcome o = run(none, writeThenLeave);
    EXPECT_EQ(o.status, 0) << o.err;
    const auto saved = readFile(path);
    ASSERT_EQ(saved->size(), 64u) << "saved at the size it was read";
    EXPECT_EQ((*saved)[0x10], 0x44);
}

TEST_F(Session, VirtualTimeMovesByWaitStepsAndPausesOnly) {
    writeFile(path, validImage());
    Outcome o = run(batch(path, "{Wait 5}ab"), timeWaitsAndPauses);
    ASSERT_EQ(o.status, 0) << o.err;
    // The wait step moves the clock from 0 to 5 and the twenty pauses move it to 6. Real time
    // spent in the run must not show up in these values.
    EXPECT_EQ(seen.seconds, (std::vector<int>{0x00, 0x05, 0x06}));
}

// A long wait lands where as many waits of a second, each one update of the
// clock, do: across a day, a month's end, a leap day and a century, in BCD and
// binary, 12 and 24 hours.
TEST_F(Session, ALongWaitLandsWhereSecondBySecondDoes) {
    struct Case {
        const char* clock;
        uint8_t statusB;
        int seconds;
        std::vector<uint8_t> landsOn;  // 00h, 02h, 04h, 06h, 07h, 08h, 09h, 32h
    };
    // 172800 s are two days: 31 December 1999 becomes Sunday, 2 January 2000, and 28 February 2024
    // becomes Friday, 1 March, past the leap day. 90061 s are a day, an hour, a minute and a
    // second, so midnight on 30 June 1990 becomes 01:01:01 on 1 July.
    const Case cases[] = {
        {.clock = "1999-12-31T11:59:58",
         .statusB = 0x00,
         .seconds = 172800,
         .landsOn = {0x58, 0x59, 0x11, 1, 0x02, 0x01, 0x00, 0x20}},
        {.clock = "2024-02-28T23:59:59",
         .statusB = 0x06,
         .seconds = 172800,
         .landsOn = {59, 59, 23, 6, 1, 3, 24, 20}},
        {.clock = "1990-06-30T00:00:00",
         .statusB = 0x02,
         .seconds = 90061,
         .landsOn = {0x01, 0x01, 0x01, 1, 0x01, 0x07, 0x90, 0x19}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> landed[2];
        // Two scripts for the same span: one long wait, and as many waits of one second joined by
        // a lambda that is called on the spot. The x at the end is the key that ends the polling
        // loop.
        const std::string keys[2] = {"{Wait " + std::to_string(c.seconds) + "}x", [&] {
                                         std::string one;
                                         for (int i = 0; i < c.seconds; ++i) one += "{Wait 1}";
                                         return one + "x";
                                     }()};
        for (int way = 0; way < 2; ++way) {
            SetUp();
            auto image = validImage();
            image[0x0B] = c.statusB;
            if (!(c.statusB & 0x02)) image[0x04] = 0x12;  // a valid 12-hour value before
            writeFile(path, image);
            host::Options options = batch(path, keys[way]);
            options.clock = portable::parseClockSetting(c.clock);
            ASSERT_EQ(run(options, readClockAtEveryWaitThenLeave).status, 0);
            // Has to be copied out before the next pass, whose SetUp clears seen.
            landed[way] = seen.registers;
        }
        // Both ways are compared with the fixed values and not just with each other, so an error
        // common to both would still be found.
        EXPECT_EQ(landed[0], c.landsOn) << c.clock << " + " << c.seconds << " s at once";
        EXPECT_EQ(landed[1], c.landsOn) << c.clock << " + " << c.seconds << " s one by one";
    }
}

TEST_F(Session, TheClockOptionSetsTheRegistersInTheFormatOfRegisterB) {
    struct Case {
        // Bit 1 of register B selects 24 hours and bit 2 selects binary. In 12-hour mode bit 7 of
        // the hours means PM, so 15:00 is 80h + 3 = 83h in BCD and binary alike.
        uint8_t statusB;
        std::vector<uint8_t> expected;  // 00h, 02h, 04h, 06h, 07h, 08h, 09h, 32h
    };
    // 2024-02-29 15:04:05 was a Thursday: day 5 counted from Sunday = 1.
    const Case cases[] = {
        {0x02, {0x05, 0x04, 0x15, 0x05, 0x29, 0x02, 0x24, 0x20}},  // BCD, 24 hours
        {0x06, {5, 4, 15, 5, 29, 2, 24, 20}},                      // binary, 24 hours
        {0x00, {0x05, 0x04, 0x83, 0x05, 0x29, 0x02, 0x24, 0x20}},  // BCD, 12 hours, PM
        {0x04, {5, 4, 0x83, 5, 29, 2, 24, 20}},                    // binary, 12 hours, PM
    };
    for (const Case& c : cases) {
        SetUp();
        auto image = validImage();
        image[0x0B] = c.statusB;
        if (!(c.statusB & 0x02)) image[0x04] = 0x12;  // a valid 12-hour value before
        writeFile(path, image);
        // The old file time would move the clock on by years. The registers are expected at
        // exactly the given time, so the option takes the place of the running on.
        host_test::setModificationTime(path, 1'000'000'000);
        host::Options options = batch(path);
        options.clock = portable::parseClockSetting("2024-02-29T15:04:05");
        Outcome o = run(options, readClockRegistersThenLeave);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(seen.registers, c.expected) << "register B " << std::hex << int(c.statusB);
        EXPECT_EQ(readFile(path), image) << "setting the clock is no write of the program";
    }
}

// Day of the week counted from Sunday = 1, before March of a leap year too.
TEST(ClockOption, SetsTheDayOfTheWeekOfAnyDate) {
    // Year 0 counts as a leap year, being divisible by 400. From 1 January, day 7, to 29 February
    // are 59 days, three more than eight weeks, which gives day 3, and 1 March follows with 4.
    const std::pair<const char*, uint8_t> cases[] = {
        {"0000-01-01T00:00:00", 7}, {"0000-02-29T00:00:00", 3}, {"0000-03-01T00:00:00", 4},
        {"1987-07-21T12:00:00", 3}, {"2000-01-01T00:00:00", 7}, {"9999-12-31T23:59:59", 6},
    };
    for (const auto& [text, weekday] : cases) {
        at::VirtualTime time;
        at::Rtc rtc(128, time);
        rtc.poke(at::rtcreg::kStatusB, 0x02);
        // The parsed setting is used without a check, so a new case needs a text that the parser
        // accepts.
        portable::setRtcClock(rtc, *portable::parseClockSetting(text));
        EXPECT_EQ(rtc.peek(at::rtcreg::kDayOfWeek), weekday) << text;
    }
}

TEST_F(Session, ASignalAtAKeyWaitKeepsTheWritesAndEndsWith128PlusTheSignal) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SetUp();
        writeFile(path, validImage());
        // The signal's own number is the value written, so the byte found in the file belongs to
        // this pass of the loop.
        plan.writes = {{0x23, static_cast<uint8_t>(signal)}};
        plan.signal = signal;
        Outcome o = run(batch(path, "xyz"), writeThenWaitForKey);
        // The shell convention for a process ended by a signal: SIGTERM, number 15, gives 143.
        EXPECT_EQ(o.status, 128 + signal);
        // Keys were available in the script, so it was the signal that ended the wait and not a
        // lack of input.
        EXPECT_FALSE(seen.pastKeyWait);
        EXPECT_EQ((*readFile(path))[0x23], signal);
    }
    // The handlers are gone after the run.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    // A handler left installed would go on catching signals meant for the test process.
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(Session, TheFinalScreenIs25RowsOfUtf8WithoutTrailingBlanks) {
    writeFile(path, validImage());
    Outcome o = run(batch(path), printThenLeave);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = o.outLines();
    ASSERT_EQ(lines.size(), 25u);
    // Codes C4h, B3h and 01h of the PC character set become the box-drawing lines and the face.
    // The blank between them stays and the three at the end are gone.
    EXPECT_EQ(lines[0], "HELLO\u2500\u2502 \u263A");
    // Empty rows are printed as empty lines, which keeps the text of the last row at its place.
    for (int r = 1; r < 24; ++r) EXPECT_EQ(lines[r], "") << r;
    EXPECT_EQ(lines[24], "last row");
}

TEST_F(Session, TheDefaultImageAndItsFolderAreCreatedOnTheFirstWrite) {
    const std::string state = dir.file("state");
    const char* before = std::getenv("XDG_STATE_HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable. Afterwards the pointer serves just to tell whether the variable was set.
    std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    plan.writes = {{0x10, 0x12}};
    Outcome o = run(batch(""), writeThenLeave);
    // Restored before the first ASSERT, which would leave the test and let the changed variable
    // reach later tests.
    if (before != nullptr) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    ASSERT_EQ(o.status, 0) << o.err;
    const auto image = readFile(state + "/atsetup/cmos.bin");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ((*image)[0x10], 0x12);
    // The new folder is open to its owner alone.
    EXPECT_EQ(fileMode(state + "/atsetup"), 0700u);
}

// Sets an environment variable for the scope (unsets it for nullptr).
class ScopedEnv {
public:
    // Takes the old value before changing anything, and as a copy, since setenv may invalidate
    // what getenv returned. A variable that was not set leaves old_ without a value.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // An absent old value leads to unsetting the variable, which is not the same as setting it to
    // an empty text. Being a destructor, it also runs when an ASSERT leaves the scope early.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // The pointer is kept, not the text, so the name has to outlive the object. The string
    // literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Root with another user's HOME (sudo -E, su without -) must not make
// root-owned folders in it; HOME itself is never made.
TEST_F(Session, TheDefaultImageIsRefusedInAHomeThatIsNotTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    // chown takes a number, so no account with this id has to exist.
    constexpr uid_t kOtherUser = 4242;
    const std::string home = dir.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), kOtherUser, kOtherUser), 0);
    const std::string otherState = dir.file("other-state");
    ASSERT_EQ(::mkdir(otherState.c_str(), 0755), 0);
    ASSERT_EQ(::chown(otherState.c_str(), kOtherUser, kOtherUser), 0);
    struct Case {
        const char* name;
        std::string home;
        std::optional<std::string> stateHome;
        const char* says;
    };
    const Case cases[] = {
        {"another user's HOME", home, std::nullopt, "belongs to another user"},
        {"a relative state folder falls back to HOME", home, "state", "belongs to another user"},
        {"a missing HOME", dir.file("gone"), std::nullopt, "is no folder"},
        {"a relative HOME", "home", std::nullopt, "not an absolute path"},
        {"a state folder to make in another user's folder", home, otherState + "/state/x",
         "belongs to another user"},
    };
    // The working folder belongs to the whole process, so it is remembered here and put back in
    // each pass.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv homeVariable("HOME", c.home.c_str());
        ScopedEnv state("XDG_STATE_HOME", c.stateHome ? c.stateHome->c_str() : nullptr);
        // Inside dir the relative name home would lead to a folder that exists, so its refusal is
        // due to the path being relative. A folder wrongly made from a relative name would also
        // show up in dir.names().
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        plan = Plan{};
        plan.writes = {{0x10, 0x12}};
        Outcome o = run(batch(""), writeThenLeave);
        // Settings by name open the image the same way.
        std::vector<std::string> namedErrors;
        // Showing and setting are both tried with no image path, so they go through the choice of
        // the default image as the session does.
        for (bool show : {true, false}) {
            host::Options named;
            named.show = show;
            if (!show) named.settings = {{"diskette_a", "4"}};
            host::Output out, err;
            EXPECT_EQ(host::runNamedSettings(named, out, err), 2) << (show ? "--show" : "--set");
            namedErrors.push_back(err.text());
        }
        // Put back before the checks that follow, so that a failure among them cannot leave later
        // tests in a folder of this one.
        ASSERT_EQ(::chdir(cwd), 0);
        EXPECT_EQ(o.status, 2);
        // The texts have to be identical, not merely similar, whichever way the image was opened.
        for (const std::string& e : namedErrors) EXPECT_EQ(e, o.err);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--cmos"), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        // Neither the missing HOME nor a state folder was made. The two folders belonging to the
        // other user are checked to be still empty.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"home", "other-state"}));
        EXPECT_TRUE(host_test::entriesOf(home).empty());
        EXPECT_TRUE(host_test::entriesOf(otherState).empty());
    }
}

TEST_F(Session, InteractiveModeWithoutATerminalIsRefused) {
    // Skipped when the test has a terminal for both input and output, as the run would then take
    // it over instead of refusing.
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) GTEST_SKIP() << "running on a terminal";
    writeFile(path, validImage());
    // batch is left unset, and a healthy image is named, so the missing terminal is the one reason
    // to refuse.
    host::Options options;
    options.cmosPath = path;
    Outcome o = run(options, writeThenLeave);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("needs a terminal"), std::string::npos) << o.err;
}

}  // namespace
