// Sequences of runs of the atsetup binary, the image and its backup checked
// byte for byte after every step: a backup holds the content before the last
// change, a run that would write what the file holds writes nothing, the
// backup of a damaged image survives the runs that follow, a typed clock is
// saved whatever --clock said, a backup in use is never replaced (also by a
// terminal run that has it open as its image), and --undo exchanges the two.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "host_files.h"
#include "host/unique_fd.h"
#include "tmux_pane.h"

namespace {

using host_test::readFile;
using host_test::runAtsetup;
using host_test::TempDir;
using host_test::writeFile;

constexpr time_t kLongAgo = 1'000'000'000;
constexpr char kCommit[] = "{Esc}{Enter}{Enter}";
constexpr char kClock[] = "--clock=2024-05-01T10:00:00";

// What a file is after a step: one recorded before (by name), a new content
// (recorded under the name), or missing ("").
struct Is {
    const char* name;
    bool isNew = false;
};
Is same(const char* name) { return {name, false}; }
Is fresh(const char* name) { return {name, true}; }
const Is kMissing = {""};

struct Step {
    std::vector<std::string> args;  // after --cmos FILE
    int status;
    Is image;
    Is backup;
    const char* says = "";      // part of standard error
    bool lockBackup = false;    // another process holds the backup's lock meanwhile
};

struct Sequence {
    const char* name;
    bool damaged;  // starts from a damaged image "D" (else from no image)
    std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"damaged image",
     true,
     {
         {{"--keys", "{Esc}Z"}, 0, fresh("S"), same("D"), "(the previous content is in"},
         {{"--keys", "{Esc}Z"}, 0, same("S"), same("D")},
         {{"--keys", "{Esc}"}, 3, same("S"), same("D")},
         {{"--keys", "{Esc}A01-02-1999{Enter}Z"}, 0, fresh("S+date"), same("D"),
          "keeps the content from before the defaults"},
         {{"--keys", kCommit}, 0, fresh("V"), same("D")},
         {{"--set", "diskette_a=4"}, 0, fresh("V4"), same("V")},
         {{"--set", "diskette_a=4"}, 0, same("V4"), same("V"), ""},
         {{"--undo"}, 0, same("V"), same("V4"), "diskette_a: 4 -> 0"},
         {{"--undo"}, 0, same("V4"), same("V"), "diskette_a: 0 -> 4"},
         {{"--set", "diskette_a=3"}, 2, same("V4"), same("V"), ".bak: in use by", true},
         {{"--undo"}, 2, same("V4"), same("V"), ".bak: in use by", true},
     }},
    {"new image",
     false,
     {
         {{"--keys", "{Esc}Z"}, 0, fresh("S"), kMissing, "was new"},
         {{"--keys", "{Esc}Z"}, 0, same("S"), kMissing},
         {{"--undo"}, 2, same("S"), kMissing, "no backup to put back"},
         {{"--keys", kCommit}, 0, fresh("V"), same("S")},
         {{"--keys", kCommit}, 0, same("V"), same("S"), ""},
     }},
    {"typed clock",
     false,
     {
         {{"--keys", kCommit, "--clock=1987-01-01T00:00:00"}, 0, fresh("V"), kMissing},
         // The date and time typed are the run's own clock, not the file's.
         {{"--keys", "{Esc}A05-01-2024{Enter}B10:00:00{Enter}{Enter}{Enter}", kClock},
          0,
          fresh("C"),
          same("V"),
          ""},
         {{"--keys", "Z", kClock}, 0, same("C"), same("V")},
         // A commit on a clock set unlike the file's saves that clock.
         {{"--keys", "{Enter}{Enter}", "--clock=1999-12-31T23:00:00"}, 0, fresh("C2"), same("C")},
     }},
};

// Sets the file's modification time long ago, as after a day off: the next
// run's clock runs on.
void age(const std::string& path) {
    if (readFile(path)) host_test::setModificationTime(path, kLongAgo);
}

void expectIs(const std::string& path, const Is& is, std::map<std::string, std::vector<uint8_t>>& seen,
              const std::string& what) {
    const auto bytes = readFile(path);
    if (std::string(is.name).empty()) {
        EXPECT_FALSE(bytes) << what << " exists";
        return;
    }
    ASSERT_TRUE(bytes) << what << " is missing";
    if (is.isNew) {
        for (const auto& [name, earlier] : seen) EXPECT_NE(*bytes, earlier) << what << " is " << name;
        seen[is.name] = *bytes;
        return;
    }
    ASSERT_TRUE(seen.count(is.name)) << is.name;
    EXPECT_EQ(*bytes, seen[is.name]) << what << " is not " << is.name;
}

TEST(BackupSequences, TheImageAndItsBackupAfterEveryStep) {
    for (const Sequence& sequence : kSequences) {
        TempDir dir;
        const std::string image = dir.file("i.bin");
        const std::string backup = image + ".bak";
        std::map<std::string, std::vector<uint8_t>> seen;
        if (sequence.damaged) {
            auto damaged = host_test::validImage();
            damaged[0x2F] ^= 0x5A;  // the standard checksum
            writeFile(image, damaged);
            seen["D"] = damaged;
        }
        int number = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(std::string(sequence.name) + ", step " + std::to_string(++number));
            age(image);
            age(backup);
            std::vector<std::string> args = {"--cmos", image};
            args.insert(args.end(), step.args.begin(), step.args.end());
            host::UniqueFd held;
            if (step.lockBackup) {
                held.reset(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
            }
            const auto ran = runAtsetup(args);
            EXPECT_EQ(ran.status, step.status) << ran.err;
            EXPECT_NE((ran.out + ran.err).find(step.says), std::string::npos) << ran.out << ran.err;
            if (std::string(step.says).empty() && step.status == 0) {
                EXPECT_EQ(ran.err.find("previous content"), std::string::npos) << ran.err;
            }
            expectIs(image, step.image, seen, "the image");
            expectIs(backup, step.backup, seen, "the backup");
        }
    }
}

// A terminal run has the backup open as its image: a save of the image is
// refused before anything is written, with the line the backup's own lock
// gives, and goes through once that run has ended (its own save kept).
TEST(BackupSequences, ABackupOpenInATerminalRunIsNotReplaced) {
    if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    TempDir paneFiles;
    TempDir dir;
    const std::string image = dir.file("i.bin");
    const std::string backup = image + ".bak";
    writeFile(image, host_test::validImage());
    ASSERT_EQ(runAtsetup({"--cmos", image, "--set", "diskette_a=4"}).status, 0);
    const auto changed = readFile(image);
    const auto kept = readFile(backup);

    host_test::Pane pane(paneFiles, 80, 25, "--cmos " + backup);
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    const std::string before = host_test::folderState(dir.path());
    const auto refused = runAtsetup({"--cmos", image, "--set", "diskette_a=3"});
    EXPECT_EQ(refused.status, 2);
    // The line a run of atsetup holding the image's lock gives, and what it left.
    EXPECT_EQ(refused.err, "atsetup: " + backup + ": in use by another atsetup run (process " +
                               std::to_string(pane.atsetupPid()) +
                               "); the image was not changed\n");
    EXPECT_EQ(host_test::folderState(dir.path()), before);

    pane.type("A01-02-1999");
    pane.send("Enter");
    ASSERT_TRUE(host_test::eventually([&] { return pane.shows("SELECT AN ITEM"); }))
        << pane.capture();
    pane.type("Z");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();
    EXPECT_EQ(pane.exitStatus(), 0);
    EXPECT_NE(readFile(backup), kept) << "the terminal run saved its date in its image";

    const auto saved = runAtsetup({"--cmos", image, "--set", "diskette_a=3"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(readFile(image), changed);
    EXPECT_EQ(readFile(backup), changed);
}

}  // namespace
