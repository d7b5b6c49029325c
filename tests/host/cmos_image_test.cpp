// The image file on its own: sizes, locking, symbolic links, mode, the
// backup, refusals, injected faults and kills in the middle of a save.
#include "host/cmos_image.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>

#include "host_files.h"

namespace {

using host::CmosImage;
using host::FileOps;
using host::Temporary;
using host_test::fileMode;
using host_test::modificationTime;
using host_test::patternBytes;
using host_test::readFile;
using host_test::succeeded;
using host_test::TempDir;
using host_test::writeFile;

// An arbitrary modification time far in the past. A rewrite of the file would move its time to the
// present, so comparing tv_sec with this value shows whether the code under test touched the file.
constexpr time_t kLongAgo = 1'000'000'000;

// Works on a copy and keeps the size, so the result is still a size that open accepts. XOR with a
// salt other than zero alters each byte, and two different salts give contents that differ
// everywhere, so a test can tell from the bytes alone which save a file came from. A salt of 0
// would return the input unchanged.
std::vector<uint8_t> changed(std::vector<uint8_t> bytes, uint8_t salt) {
    for (auto& b : bytes) b = static_cast<uint8_t>(b ^ salt);
    return bytes;
}

// Only the image and its backup: no temporary file is left behind.
void expectOnlyImageFiles(const TempDir& dir, bool backup) {
    // The comparison is between ordered lists, so new names have to be added in sorted order. With
    // backup false the list also proves that no cmos.bin.bak was made.
    std::vector<std::string> expected = {"cmos.bin"};
    if (backup) expected.push_back("cmos.bin.bak");
    EXPECT_EQ(dir.names(), expected);
}

// The sizes sit one below, at and one above 64, 128 and 256, with an empty file and a single byte
// added, so a check by range or by rounding would fail here.
TEST(ImageFile, OnlyTheChipSizesAreAcceptedAndARefusedFileIsUntouched) {
    struct Case {
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {{0, false},   {1, false},   {63, false}, {64, true},
                          {65, false},  {127, false}, {128, true}, {129, false},
                          {255, false}, {256, true},  {257, false}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        const auto bytes = patternBytes(c.size);
        writeFile(path, bytes);
        // Set after the write, because writing the file would move the time to now again.
        host_test::setModificationTime(path, kLongAgo);
        CmosImage image;
        std::string error;
        ASSERT_EQ(succeeded(image.open(path), &error), c.accepted) << c.size << ": " << error;
        if (c.accepted) {
            EXPECT_TRUE(image.existed());
            EXPECT_EQ(image.content(), bytes);
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            // The message has to give the size in correct English: size 1 must read "1 byte;", and
            // the semicolon in the search text keeps "1 bytes" from passing. Size 63 must read "63
            // bytes".
            EXPECT_NE(error.find(std::to_string(c.size) + (c.size == 1 ? " byte;" : " bytes")), std::string::npos) << error;
            // Errors are meant to be printed as a single line, so many tests here check that the
            // text holds no line break.
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        // These checks apply to accepted files as well: opening without saving may change neither
        // bytes nor time, nor leave a second file in the folder.
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(modificationTime(path).tv_sec, kLongAgo);
        expectOnlyImageFiles(dir, false);
    }
}

TEST(ImageFile, TheTimeOffIsMeasuredFromTheModificationTime) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    // One hour back. The time passes on between this call and open, so the measured value can be
    // slightly more than 3600 but not less; the upper bound of 3602 allows for a slow run.
    host_test::setModificationTime(path, ::time(nullptr) - 3600);
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    EXPECT_GE(image.secondsOff(), 3600);
    EXPECT_LE(image.secondsOff(), 3602);
}

// A file from the future does not set the clock back.
TEST(ImageFile, AFileFromTheFutureCountsAsNoTimeOff) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    // One day ahead. A plain subtraction would give about -86400 seconds; the result must be held
    // at 0.
    host_test::setModificationTime(path, ::time(nullptr) + 86400);
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    EXPECT_EQ(image.secondsOff(), 0);
}

TEST(ImageFile, AMissingImageIsCreatedOnTheFirstSaveWithoutABackup) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    EXPECT_FALSE(image.existed());
    // Opening a missing image succeeds, but the file first appears with save. A run that opens and
    // never saves therefore leaves the folder empty.
    EXPECT_TRUE(dir.names().empty());
    const auto first = patternBytes(128);
    ASSERT_TRUE(succeeded(image.save(first), &error)) << error;
    EXPECT_EQ(readFile(path), first);
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the new image must have mode 0644, as any newly created file would.
    const mode_t umaskNow = ::umask(0);
    ::umask(umaskNow);
    EXPECT_EQ(fileMode(path), 0666 & ~umaskNow);
    // A second save in the same run has nothing older to keep either.
    ASSERT_TRUE(succeeded(image.save(changed(first, 0xFF)), &error)) << error;
    // The file now exists, but this same run made it. The absent backup shows that the choice
    // depends on what was there when the run opened the image, not on whether a file exists at the
    // time of the save.
    EXPECT_EQ(readFile(path), changed(first, 0xFF));
    expectOnlyImageFiles(dir, false);
}

TEST(ImageFile, AMissingFolderIsAnErrorUnlessItIsTheDefaultOne) {
    TempDir dir;
    {
        CmosImage image;
        std::string error;
        // Without stateFolders a missing parent folder already fails at open, before the caller
        // has done work that could not be saved.
        EXPECT_FALSE(succeeded(image.open(dir.file("none/cmos.bin")), &error));
        EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    }
    const std::string path = dir.file("state/atsetup/cmos.bin");
    CmosImage image;
    std::string error;
    // The count covers the last folders of the path. Here 2 lets save create both "state" and
    // "state/atsetup", and open accepts their absence.
    ASSERT_TRUE(succeeded(image.open(path, {.stateFolders = 2}), &error)) << error;
    EXPECT_TRUE(dir.names().empty()) << "nothing is created before the first write";
    ASSERT_TRUE(succeeded(image.save(patternBytes(128)), &error)) << error;
    EXPECT_EQ(readFile(path), patternBytes(128));
    // Both created folders must be private to the user, the outer one included, not just the one
    // that holds the image.
    EXPECT_EQ(fileMode(dir.file("state")), 0700u);
    EXPECT_EQ(fileMode(dir.file("state/atsetup")), 0700u);
}

TEST(ImageFile, WhatIsNoImageFileIsRefusedWithOneLine) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // An ordinary blocking open of a FIFO for reading waits until a writer comes. Code that opened
    // the path that way before checking its type would hang here instead of failing.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("gone.bin", dir.file("dangling").c_str()), 0);
    writeFile(dir.file("plain"), patternBytes(128));
    struct Case {
        std::string path;
        std::string reason;
    };
    // The last case uses a regular file as a folder in the path. Its reason must name "plain", the
    // component that is wrong, rather than the whole path.
    const Case cases[] = {
        {dir.file("folder"), "a folder"},
        {dir.file("fifo"), "not a regular file"},
        {dir.file("dangling"), "symbolic link"},
        {dir.file("plain/cmos.bin"), "plain is not a folder"},
    };
    for (const Case& c : cases) {
        CmosImage image;
        std::string error;
        EXPECT_FALSE(succeeded(image.open(c.path), &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The list is unchanged after all four refusals. In particular "gone.bin" is absent, so the
    // image was not created through the dangling link.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling", "fifo", "folder", "plain"}));
    EXPECT_FALSE(host_test::isSymlink(dir.file("gone.bin")));
}

TEST(ImageFile, ASecondOpenIsRefusedAlsoAfterTheFileWasReplaced) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    // Held by pointer so that the test can end this run, and with it the lock, in the middle of
    // the test.
    auto first = std::make_unique<CmosImage>();
    std::string error;
    ASSERT_TRUE(succeeded(first->open(path), &error)) << error;
    {
        // Both objects live in one process, so the lock must be of a kind that conflicts there
        // too. flock on two separate opens does; classic fcntl record locks belong to the process
        // and would let the second open through.
        CmosImage second;
        EXPECT_FALSE(succeeded(second.open(path), &error));
        EXPECT_NE(error.find("in use by another process"), std::string::npos) << error;
    }
    // The replacement is a new file: it must be locked as well.
    ASSERT_TRUE(succeeded(first->save(changed(patternBytes(128), 0x0F)), &error)) << error;
    {
        // A lock that stayed on the old file alone would no longer protect the path, since the
        // path now leads to the replacement. This open would then succeed.
        CmosImage second;
        EXPECT_FALSE(succeeded(second.open(path), &error));
        EXPECT_NE(error.find("in use by another process"), std::string::npos) << error;
    }
    // Destroying the image releases the lock, after which a new run can open the path and sees the
    // bytes that the first one saved.
    first.reset();
    CmosImage third;
    ASSERT_TRUE(succeeded(third.open(path), &error)) << error;
    EXPECT_EQ(third.content(), changed(patternBytes(128), 0x0F));
}

TEST(ImageFile, TheLockHoldsAgainstAnotherProcess) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    pid_t child = ::fork();
    // The child reports through its exit status: 0 when it was refused with the expected text, 1
    // otherwise. It leaves with _exit, so the copies of dir and image that it got from fork are
    // not destroyed in the child while the parent still uses them.
    if (child == 0) {
        CmosImage other;
        std::string why;
        bool refused =
            !succeeded(other.open(path), &why) && why.find("in use") != std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process got the image";
}

TEST(ImageFile, TwoRunsOnAMissingImageNeverOverwriteEachOther) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    CmosImage a, b;
    std::string error;
    // Both opens succeed because there is no file yet that either could lock. The conflict can be
    // noticed only at save.
    ASSERT_TRUE(succeeded(a.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(b.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(a.save(patternBytes(128)), &error)) << error;
    // The second run opened the path as missing, so it has no backup to make and knows nothing of
    // the bytes now there. Replacing the file would lose the first run's save without a trace, so
    // save must fail and leave those bytes alone.
    EXPECT_FALSE(succeeded(b.save(changed(patternBytes(128), 0x33)), &error));
    EXPECT_NE(error.find("created by another program"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), patternBytes(128));
    expectOnlyImageFiles(dir, false);
}

TEST(ImageFile, TheBackupHoldsWhatTheFileHeldBeforeTheRunsFirstChange) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    const auto original = patternBytes(256);
    writeFile(path, original);
    std::string error;
    {
        // The scope ends the first run and gives up its lock, so that the second run below can
        // open the file.
        CmosImage image;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        ASSERT_TRUE(succeeded(image.save(changed(original, 1)), &error)) << error;
        EXPECT_EQ(readFile(path + ".bak"), original);
        ASSERT_TRUE(succeeded(image.save(changed(original, 2)), &error)) << error;
        EXPECT_EQ(readFile(path + ".bak"), original) << "a later save of the same run keeps it";
        EXPECT_EQ(readFile(path), changed(original, 2));
    }
    CmosImage next;
    ASSERT_TRUE(succeeded(next.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(next.save(changed(original, 3)), &error)) << error;
    // Traced: the first run goes from original to salt 1 to salt 2 with original as the backup.
    // The second run finds salt 2 and saves salt 3, so the backup moves on to salt 2, the state at
    // the start of that run.
    EXPECT_EQ(readFile(path + ".bak"), changed(original, 2));
    expectOnlyImageFiles(dir, true);
}

TEST(ImageFile, ASymbolicLinkIsFollowedAndStaysALink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("nvr").c_str(), 0700), 0);
    const std::string target = dir.file("nvr/machine.nvr");
    const std::string link = dir.file("cmos.bin");
    writeFile(target, patternBytes(128), 0640);
    // The link's text is relative, so it must be resolved from the folder the link is in, not from
    // the current directory of the process.
    ASSERT_EQ(::symlink("nvr/machine.nvr", link.c_str()), 0);
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(link), &error)) << error;
    ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 0x5A)), &error)) << error;
    // A rename onto the link's own path would replace the link with a regular file, since rename
    // does not follow a link in its last component. The save has to work on the resolved target.
    EXPECT_TRUE(host_test::isSymlink(link));
    EXPECT_EQ(readFile(target), changed(patternBytes(128), 0x5A));
    EXPECT_EQ(readFile(target + ".bak"), patternBytes(128));
    EXPECT_EQ(fileMode(target), 0640u);
    // The backup belongs beside the target in "nvr". This list shows that nothing was added beside
    // the link.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"cmos.bin", "nvr"}));
}

TEST(ImageFile, TheModeIsKeptForTheImageAndItsBackup) {
    // 0664 is the telling case: a usual umask of 022 would cut a newly created file down to 0644,
    // so the mode must be set explicitly on the files that save creates.
    for (mode_t mode : {0640u, 0600u, 0664u}) {
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        writeFile(path, patternBytes(128), mode);
        CmosImage image;
        std::string error;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 9)), &error)) << error;
        EXPECT_EQ(fileMode(path), mode);
        EXPECT_EQ(fileMode(path + ".bak"), mode);
    }
}

TEST(ImageFile, AReadOnlyFileIsReadButNotWritten) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128), 0444);
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    // Replacing a file by rename needs write permission on the folder alone, so mode 0444 would
    // not stop a save by itself. The test also runs as root, for whom permission bits do not block
    // writing, so the refusal must rest on the mode.
    EXPECT_FALSE(succeeded(image.save(changed(patternBytes(128), 7)), &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), patternBytes(128));
    expectOnlyImageFiles(dir, false);
}

TEST(ImageFile, AnUnwritableFolderIsReportedAndTheImageKept) {
    TempDir dir;
    const std::string folder = dir.file("ro");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/cmos.bin";
    writeFile(path, patternBytes(128));
    if (!host_test::makeFolderUnwritable(folder))
        GTEST_SKIP() << "no way to make a folder unwritable here";
    // The destructor makes the folder writable again on every way out, a failed ASSERT included.
    // It is declared after dir and so is destroyed before it, which means the folder is writable
    // when dir goes.
    struct Restore {
        std::string folder;
        ~Restore() { host_test::makeFolderWritable(folder); }
    } restore{folder};
    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    EXPECT_FALSE(succeeded(image.save(changed(patternBytes(128), 7)), &error));
    EXPECT_NE(error.find("cannot write in the folder"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), patternBytes(128));
}

// Makes the nth call of one of the writer's system calls fail.
struct Fault {
    const char* name;
    // Selects which kind of call fails. None is the first value, so the value-initialised fault in
    // FaultyOps injects nothing.
    enum Call { None, Write, Fsync, Rename } call;
    // Counts from 1, and counts calls of the chosen kind only.
    int nth;
    int error;
    bool newContent;  // the image holds the new bytes afterwards
    bool backup;      // the backup exists afterwards
    // A piece of text that the error message must contain.
    const char* reason;
};

// Wraps the system's file calls and can make one of them fail or write short. The functions
// returned by ops() hold a pointer to this object, so it must outlive the CmosImage and must not
// be moved. In return, a test can change armed or the other fields after the image has been built.
struct FaultyOps {
    Fault fault{};
    bool armed = true;
    int writes = 0, fsyncs = 0, renames = 0;
    std::size_t partialBytes = 0;  // when non-zero, each write writes at most this much

    FileOps ops() {
        FileOps real = FileOps::system();
        FileOps o;
        o.write = [this, real](int fd, const void* data, std::size_t size) -> ssize_t {
            // The order of the conditions matters: the counter moves only while armed and only for
            // the chosen kind of call. Because it is compared for equality, just one call fails.
            // With nth 2 the first call passes, the second fails and the third passes again.
            if (armed && fault.call == Fault::Write && ++writes == fault.nth) {
                errno = fault.error;
                return -1;
            }
            // Passing a smaller size to the real call gives a true short write: the return value
            // is below what the caller asked for, and the caller must go on with the rest.
            return real.write(fd, data, partialBytes != 0 ? std::min(size, partialBytes) : size);
        };
        o.fsync = [this, real](int fd) {
            if (armed && fault.call == Fault::Fsync && ++fsyncs == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.fsync(fd);
        };
        o.rename = [this, real](int folder, const std::string& from, const std::string& to,
                                host::RenameMode mode) {
            // Fails before the real rename is reached, so the target keeps its old file and the
            // temporary still lies in the folder for the code under test to remove.
            if (armed && fault.call == Fault::Rename && ++renames == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.rename(folder, from, to, mode);
        };
        return o;
    }
};

TEST(ImageFile, AFailedWriteSyncOrRenameKeepsTheOldImage) {
    // The first save of a run writes the backup (write, fsync, rename, folder
    // fsync), then the image (write, fsync, rename, folder fsync).
    const Fault faults[] = {
        {"backup write", Fault::Write, 1, EIO, false, false, "Input/output error"},
        {"image write, disk full", Fault::Write, 2, ENOSPC, false, true, "No space left"},
        {"backup fsync", Fault::Fsync, 1, EIO, false, false, "Input/output error"},
        {"image fsync", Fault::Fsync, 3, EIO, false, true, "Input/output error"},
        {"backup rename", Fault::Rename, 1, EACCES, false, false, "Permission denied"},
        {"image rename", Fault::Rename, 2, EXDEV, false, true, "cross-device"},
        {"image folder fsync", Fault::Fsync, 4, EIO, true, true, "written, but the folder"},
    };
    // The numbers in the table follow from the order of steps. Fsync 1 is the backup and 2 its
    // folder, so the image is 3 and its folder 4. Write 2 is the image because 128 bytes go out in
    // a single call per file here. If save gains or loses a step, these numbers have to follow.
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        const auto original = patternBytes(128);
        writeFile(path, original);
        FaultyOps faulty;
        faulty.fault = f;
        CmosImage image(faulty.ops());
        std::string error;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        EXPECT_FALSE(succeeded(image.save(changed(original, 0x42)), &error));
        EXPECT_NE(error.find(f.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // In the folder fsync case the rename has already taken place, so the new bytes are in the
        // file although save returns failure. In the other cases the old bytes must still be
        // there.
        EXPECT_EQ(readFile(path), f.newContent ? changed(original, 0x42) : original);
        if (f.backup) {
            EXPECT_EQ(readFile(path + ".bak"), original);
        }
        // A failed save has to remove its own temporary at once; it must not be left for a later
        // run.
        expectOnlyImageFiles(dir, f.backup);

        // Once the fault is gone the next save goes through, backup intact.
        faulty.armed = false;
        ASSERT_TRUE(succeeded(image.save(changed(original, 0x24)), &error)) << error;
        EXPECT_EQ(readFile(path), changed(original, 0x24));
        // In the rows where the backup was not yet made, this save makes it. Where it was, it must
        // not be made again: after the folder fsync fault the file already holds the 0x42 bytes,
        // and a new backup would overwrite the last copy of the original.
        EXPECT_EQ(readFile(path + ".bak"), original);
    }
}

// The image as of the run's earlier save is what a failed later save leaves,
// and the line says so; a failed first save claims no earlier one.
TEST(ImageFile, AFailedSaveAfterAnEarlierOneSaysWhatTheImageHolds) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    const auto original = patternBytes(128);
    writeFile(path, original);
    // The first save renames the backup (1) and the image (2), the second the image (3).
    for (const int failingRename : {2, 3}) {
        SCOPED_TRACE(failingRename);
        // Both passes share one folder, so the image is put back to the original here. The backup
        // left by the first pass stays and is replaced by the first save of the second pass.
        writeFile(path, original);
        FaultyOps faulty;
        faulty.fault = {"image rename", Fault::Rename, failingRename, ENOSPC, false, true, ""};
        CmosImage image(faulty.ops());
        std::string error;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        // With failingRename 2 this save renames the backup and then fails on the image. With 3 it
        // uses renames 1 and 2 and succeeds, and the next save, which makes no backup, hits the
        // fault on its first rename.
        const bool firstSaved = succeeded(image.save(changed(original, 1)), &error);
        EXPECT_EQ(firstSaved, failingRename != 2) << error;
        if (firstSaved) {
            EXPECT_FALSE(succeeded(image.save(changed(original, 2)), &error));
            EXPECT_EQ(readFile(path), changed(original, 1));
        } else {
            EXPECT_EQ(readFile(path), original);
        }
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        // The sentence must appear exactly when an earlier save of the run went through. After a
        // failed first save the file still holds the original, so the sentence would be untrue.
        EXPECT_EQ(error.find("holds the configuration as of this run's earlier save") !=
                      std::string::npos,
                  firstSaved)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// The state folders are the running user's: one that another user has, or
// makes while the run goes on, is not used.
TEST(ImageFile, AStateFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    constexpr uid_t kOtherUser = 4242;
    for (const bool madeMeanwhile : {false, true}) {
        SCOPED_TRACE(madeMeanwhile ? "made during the run" : "there at start");
        TempDir dir;
        const std::string folder = dir.file("state/atsetup");
        ASSERT_EQ(::mkdir(dir.file("state").c_str(), 0755), 0);
        // Mode 0777 makes the folder writable for everyone, so the refusal cannot come from a
        // failed write; it must come from a check of the owner. An ASSERT in this lambda returns
        // from the lambda only, not from the test.
        auto planFolder = [&] {
            ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
            ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        };
        // In the first pass the folder is there before open, which must refuse it. In the second,
        // open finds it missing and accepts that, as stateFolders is 1.
        if (!madeMeanwhile) planFolder();
        CmosImage image;
        std::string error;
        const bool opened =
            succeeded(image.open(folder + "/cmos.bin", {.stateFolders = 1}), &error);
        EXPECT_EQ(opened, madeMeanwhile) << error;
        if (opened) {
            // The folder appears between open and save. A save that took "already exists" as good
            // enough when creating the folder would go on to write in it, so the owner must be
            // checked again at that point.
            planFolder();
            EXPECT_FALSE(succeeded(image.save(patternBytes(128)), &error));
        }
        EXPECT_NE(error.find(folder), std::string::npos) << error;
        EXPECT_NE(error.find("belongs to another user, uid 4242"), std::string::npos) << error;
        EXPECT_NE(error.find("--cmos"), std::string::npos) << error;
        // Not even a temporary file may have been put into the other user's folder.
        EXPECT_TRUE(host_test::entriesOf(folder).empty());
    }
}

TEST(ImageFile, ShortWritesAreCompleted) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(256));
    FaultyOps faulty;
    // At most 3 bytes go out per call, so 256 bytes take 86 calls: 85 of 3 bytes and one of 1. A
    // writer that ignored the returned count would leave gaps or a short file.
    faulty.partialBytes = 3;
    CmosImage image(faulty.ops());
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(image.save(changed(patternBytes(256), 0x11)), &error)) << error;
    EXPECT_EQ(readFile(path), changed(patternBytes(256), 0x11));
    EXPECT_EQ(readFile(path + ".bak"), patternBytes(256));
}

// A child saves with a writer that stops at a chosen call and waits there to
// be killed; the parent kills it with SIGKILL.
enum class Stage { ImageWrite, ImageFsync, BeforeRename, AfterRename, FolderFsync };

// Runs in the child and does not return: it either waits in stop() for the kill or ends with
// _exit. The lambdas can therefore refer to the local variables. writeCall matters for
// Stage::ImageWrite alone, and notify is the pipe end on which the parent hears that the stage was
// reached.
void saveAndStop(const std::string& path, const std::vector<uint8_t>& bytes, Stage stage,
                 int writeCall, int notify) {
    FileOps real = FileOps::system();
    FileOps o;
    int writes = 0, fsyncs = 0;
    bool imageStarted = false;
    // Sends one byte so that the parent knows when to kill, then waits. The loop is needed because
    // pause returns after a handled signal.
    auto stop = [&] {
        char byte = 's';
        (void)!::write(notify, &byte, 1);
        for (;;) ::pause();
    };
    o.write = [&](int fd, const void* data, std::size_t) -> ssize_t {
        // One byte per call, so there is a middle of the write to stop in.
        ssize_t n = real.write(fd, data, 1);
        // Counts image bytes only, since imageStarted is still false while the backup is written.
        // The stop comes after the real write: writeCall 1 leaves one byte in the temporary, and
        // 128 leaves all of them but not yet synced.
        if (imageStarted && stage == Stage::ImageWrite && ++writes == writeCall) stop();
        return n;
    };
    o.fsync = [&](int fd) {
        int r = real.fsync(fd);
        ++fsyncs;
        // fsync 1 and 2 belong to the backup; 3 is the image, 4 its folder.
        if (fsyncs == 2) imageStarted = true;
        if (fsyncs == 3 && stage == Stage::ImageFsync) stop();
        if (fsyncs == 4 && stage == Stage::FolderFsync) stop();
        return r;
    };
    o.rename = [&](int folder, const std::string& from, const std::string& to,
                   host::RenameMode mode) {
        // The calls pass names relative to a folder descriptor, so the bare name is enough to tell
        // the image's rename from the backup's.
        bool image = to == "cmos.bin";
        if (image && stage == Stage::BeforeRename) stop();
        int r = real.rename(folder, from, to, mode);
        if (image && stage == Stage::AfterRename) stop();
        return r;
    };
    CmosImage image(o);
    std::string error;
    // If open fails, the child ends without sending a byte. The parent then reads end of file and
    // reports that the stage was not reached.
    if (!succeeded(image.open(path), &error)) ::_exit(3);
    succeeded(image.save(bytes), &error);
    ::_exit(4);  // not reached: the parent kills it first
}

TEST(ImageFile, AKillAtAnyStageOfASaveLeavesTheOldOrTheNewImage) {
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each
    // execution tries the same write positions and a failure can be repeated.
    std::mt19937 random(20261222);
    const auto original = patternBytes(128);
    const auto replacement = changed(original, 0x6C);
    for (int run = 0; run < 40; ++run) {
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        writeFile(path, original);
        // Cycles through the five stages, so 40 runs give 8 of each. The cast relies on the
        // enumerators being numbered 0 to 4; a new stage needs a new divisor.
        const Stage stage = static_cast<Stage>(run % 5);
        // From 1 to 128, one for each byte of the image, as the child writes a single byte per
        // call.
        const int writeCall = 1 + static_cast<int>(random() % original.size());
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            saveAndStop(path, replacement, stage, writeCall, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        // The parent has closed its own writing end, so if the child dies early this returns 0
        // instead of blocking forever.
        ssize_t got = ::read(pipeFds[0], &byte, 1);
        ::close(pipeFds[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked after the kill and waitpid, so that a failure here leaves no child process
        // behind.
        ASSERT_EQ(got, 1) << "the child did not reach stage " << static_cast<int>(stage);
        // The rename is the moment of change. Before it the path leads to the old file, even when
        // the new bytes are fully written and synced under the temporary name; after it the path
        // leads to the new file.
        const bool renamed = stage == Stage::AfterRename || stage == Stage::FolderFsync;
        EXPECT_EQ(readFile(path), renamed ? replacement : original)
            << "stage " << static_cast<int>(stage) << " write " << writeCall;
        // Holds for all five stages, because the backup is complete before the first byte of the
        // image's temporary is written.
        EXPECT_EQ(readFile(path + ".bak"), original);
    }
}

TEST(ImageFile, AKillAtARandomMomentLeavesTheOldOrTheNewImage) {
    std::mt19937 random(1222);
    const auto original = patternBytes(256);
    const auto replacement = changed(original, 0x3C);
    int sawOld = 0, sawNew = 0;
    // The first run is not killed: it measures how long a save takes here,
    // so the kills spread over the whole save and a little beyond.
    int64_t saveMicros = 0;
    // Run 0 takes the measurement and the other 40 are killed.
    for (int run = 0; run < 41; ++run) {
        TempDir dir;
        const std::string path = dir.file("cmos.bin");
        writeFile(path, original);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            FileOps real = FileOps::system();
            FileOps slow = real;
            // Small writes with a breath between them stretch the save over
            // a few milliseconds.
            slow.write = [real](int fd, const void* data, std::size_t) {
                ::usleep(10);
                // One byte per call with a pause of at least 10 microseconds: the 256 bytes of the
                // backup and the 256 of the image make 512 calls, so a save sleeps for 5
                // milliseconds or more.
                return real.write(fd, data, 1);
            };
            CmosImage image(slow);
            std::string error;
            if (!succeeded(image.open(path), &error)) ::_exit(3);
            // Sent after open and just before save, so neither the measured time nor the random
            // delay includes starting the process or opening the image.
            char byte = 'r';
            (void)!::write(pipeFds[1], &byte, 1);
            ::_exit(succeeded(image.save(replacement), &error) ? 0 : 5);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
        ::close(pipeFds[0]);
        int status = 0;
        if (run == 0) {
            auto start = std::chrono::steady_clock::now();
            ::waitpid(child, &status, 0);
            // Sets the range of the later delays, which run from 0 to five quarters of this time.
            // A save of 8000 microseconds gives delays of 0 to 10000. The + 1 in that expression
            // keeps the divisor above zero.
            saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ASSERT_EQ(readFile(path), replacement);
            continue;
        }
        ::usleep(static_cast<useconds_t>(random() % (saveMicros * 5 / 4 + 1)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        const auto now = readFile(path);
        // A partly written file would equal neither of the two. Which one it is depends on timing,
        // so both are accepted.
        ASSERT_TRUE(now == original || now == replacement) << "run " << run;
        (now == original ? sawOld : sawNew)++;
    }
    // The counts are printed and not checked, since they vary with the machine. They let a reader
    // see whether the kills really fell on both sides of the rename.
    std::printf("killed saves (a save takes %lld us): %d left the old image, %d the new one\n",
                static_cast<long long>(saveMicros), sawOld, sawNew);
}

// The ACL that gives user kAclUser read and write on top of mode 0640: as a
// system.posix_acl_access value (version 2, then tag, permission, id).
constexpr uint32_t kAclUser = 4243;
// Builds the bytes by hand in little-endian order: a 4-byte header and 8 bytes for each of the 5
// entries, 44 in all. The entries must stay in this order, as the kernel refuses an ACL whose tags
// are out of sequence.
std::vector<uint8_t> aclValue() {
    // Marks the entries that have no user or group id of their own; here the named user's entry
    // alone carries one.
    constexpr uint32_t kNoId = 0xFFFFFFFF;
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, kNoId},     // owner rw
                             {0x02, 6, kAclUser},  // the named user rw
                             {0x04, 4, kNoId},     // owning group r
                             {0x10, 6, kNoId},     // mask rw
                             {0x20, 0, kNoId}};    // others nothing
    std::vector<uint8_t> value = {2, 0, 0, 0};
    for (const Entry& e : entries) {
        const uint8_t bytes[] = {
            static_cast<uint8_t>(e.tag),         static_cast<uint8_t>(e.tag >> 8),
            static_cast<uint8_t>(e.permissions), 0,
            static_cast<uint8_t>(e.id),          static_cast<uint8_t>(e.id >> 8),
            static_cast<uint8_t>(e.id >> 16),    static_cast<uint8_t>(e.id >> 24)};
        value.insert(value.end(), std::begin(bytes), std::end(bytes));
    }
    return value;
}

// Asks for the size first and then reads the value. An attribute that is absent and one that
// cannot be read both give nullopt, while an empty attribute gives an empty vector, so the two
// stay distinct in comparisons.
std::optional<std::vector<uint8_t>> attribute(const std::string& path, const char* name) {
    ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> value(static_cast<std::size_t>(size));
    if (::getxattr(path.c_str(), name, value.data(), value.size()) != size) return std::nullopt;
    return value;
}

// Today's replacement dropped the ACL, and its mask (rw) became the group's
// real permission: the group could write.
TEST(ImageFile, OwnerGroupModeAclsAndAttributesAreKeptAndTheBackupKeepsTheOldTimes) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128), 0640);
    const auto acl = aclValue();
    const std::vector<uint8_t> note = {'l', 'a', 'b'};
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(path.c_str(), "user.atsetup-test", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs or user attributes on this file system: " << std::strerror(errno);
    const bool root = ::geteuid() == 0;
    // Only root can give a file away. Otherwise the owner and group checks below compare the
    // running user's own ids. The two ids differ, so a mix-up of owner and group would show.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4242, 4244), 0);
    }
    host_test::setModificationTime(path, kLongAgo);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The file was written with 0640, but once an ACL has a mask, the group digit of the mode
    // shows the mask, here 6. The owning group itself still has read permission only.
    ASSERT_EQ(before.st_mode & 07777, 0660u) << "the group bits show the ACL's mask";
    // Taken from the file rather than from acl, so the comparison below is between two values that
    // the kernel returned.
    const auto aclBefore = attribute(path, "system.posix_acl_access");
    ASSERT_TRUE(aclBefore.has_value());

    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 0x21)), &error)) << error;
    ASSERT_EQ(readFile(path), changed(patternBytes(128), 0x21));
    // The backup must match as well: it holds the same data, so wider access to it would undo the
    // image's restrictions.
    for (const std::string& file : {path, path + ".bak"}) {
        SCOPED_TRACE(file);
        struct stat after;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclBefore);
        EXPECT_EQ(attribute(file, "user.atsetup-test"), note);
    }
    EXPECT_EQ(readFile(path + ".bak"), patternBytes(128));
    EXPECT_EQ(modificationTime(path + ".bak").tv_sec, kLongAgo)
        << "the clock runs on from the backup's time when it is put back";
    EXPECT_GT(modificationTime(path).tv_sec, kLongAgo);
}

// A folder's default ACL is given to every new file in it; the replacement
// must not get what the image did not have.
TEST(ImageFile, AnAclTheImageDidNotHaveIsNotAddedFromTheFolder) {
    TempDir dir;
    const std::string folder = dir.file("shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
    const std::string path = folder + "/cmos.bin";
    writeFile(path, patternBytes(128), 0600);
    const auto acl = aclValue();
    // Set after the image was written, so the image itself inherits nothing. Files that save
    // creates in the folder from here on do inherit it, and save has to take it off again.
    if (::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
    ASSERT_FALSE(attribute(path, "system.posix_acl_access").has_value());

    CmosImage image;
    std::string error;
    ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 0x21)), &error)) << error;
    for (const std::string& file : {path, path + ".bak"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(attribute(file, "system.posix_acl_access").has_value())
            << "the named user of the folder's ACL got at the image";
        EXPECT_EQ(fileMode(file), 0600u);
    }
}

// A process that has ended: the maker of a killed run's temporaries.
pid_t endedProcess() {
    // The child must also be reaped: until waitpid has collected it, its process id still exists,
    // and a check for a living maker would find it.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Files beside cmos.bin that look like its leftovers but are no temporaries
// of it, or are not to be removed: their names.
std::vector<std::string> plantLookAlikes(const TempDir& dir, pid_t ended) {
    const std::string pid = std::to_string(ended);
    auto temporary = [&](const std::string& image, Temporary kind, const std::string& letters) {
        return host::temporaryName(image, kind, ended, letters);
    };
    // The first four names are near misses written by hand: upper-case letters, three letters,
    // nine characters, and no leading dot. A loose pattern match would delete them.
    std::vector<std::string> kept = {
        ".cmos.bin~" + pid + "-ABCD1234.tmp", ".cmos.bin~" + pid + "-abc.tmp",
        ".cmos.bin~" + pid + "-abcd12345.tmp", "cmos.bin~" + pid + "-abcd1234.tmp",
        temporary("other.bin", Temporary::Image, "abcd1234"),
        // The images whose names begin with this one's have temporaries of their own.
        temporary("cmos.bin.bak", Temporary::Image, "abcd1234"),
        temporary("cmos.bin~1", Temporary::Backup, "abcd1234"),
        // A maker still alive may still be writing it.
        host::temporaryName("cmos.bin", Temporary::Image, ::getppid(), "alive123")};
    for (const auto& name : kept) writeFile(dir.file(name), patternBytes(128), 0600);
    // This name and the next are exactly what a real leftover would be called, so only a check of
    // the file's type can spare the folder and the symbolic link.
    const std::string folder = temporary("cmos.bin", Temporary::Image, "folder12");
    const std::string link = temporary("cmos.bin", Temporary::Image, "linkabcd");
    ::mkdir(dir.file(folder).c_str(), 0700);
    ::symlink("cmos.bin", dir.file(link).c_str());
    kept.insert(kept.end(), {folder, link});
    if (::geteuid() == 0) {
        // Another user's file in the folder is not ours to remove.
        const std::string others = temporary("cmos.bin", Temporary::Image, "others12");
        writeFile(dir.file(others), patternBytes(128), 0600);
        if (::chown(dir.file(others).c_str(), 4242, 4242) == 0) kept.push_back(others);
    }
    // The list is unsorted; the caller adds its own names and then sorts.
    return kept;
}

// Temporary files of a run killed with SIGKILL in the middle of a save.
TEST(ImageFile, LeftoverTemporariesOfThisImageAreRemovedByTheNextRunThatSavesIt) {
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    const pid_t ended = endedProcess();
    const std::vector<std::string> leftovers = {
        host::temporaryName("cmos.bin", Temporary::Image, ended, "abcd1234"),
        host::temporaryName("cmos.bin", Temporary::Backup, ended, "0z9y8x7w")};
    for (const auto& name : leftovers) writeFile(dir.file(name), patternBytes(128), 0600);
    std::vector<std::string> kept = plantLookAlikes(dir, ended);
    // A run still writing holds the lock on its temporary.
    const std::string locked = host::temporaryName("cmos.bin", Temporary::Image, ended, "locked12");
    writeFile(dir.file(locked), patternBytes(128), 0600);
    // The name carries the id of an ended process, so the lock alone protects this file. The
    // descriptor keeps it locked until the end of the test.
    host::UniqueFd lock(::open(dir.file(locked).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
    kept.push_back(locked);
    kept.push_back("cmos.bin");
    std::sort(kept.begin(), kept.end());

    // Everything in the folder before the save, the two removable leftovers included. It must
    // still be there after a mere open and after a refused one.
    std::vector<std::string> all = kept;
    all.insert(all.end(), leftovers.begin(), leftovers.end());
    std::sort(all.begin(), all.end());

    CmosImage holder;
    std::string error;
    ASSERT_TRUE(succeeded(holder.open(path), &error)) << error;
    EXPECT_EQ(dir.names(), all) << "a run that only looks changes nothing";
    CmosImage refused;
    EXPECT_FALSE(succeeded(refused.open(path), &error));
    EXPECT_EQ(dir.names(), all) << "a run that does not get the lock removes nothing";

    ASSERT_TRUE(succeeded(holder.save(changed(patternBytes(128), 2)), &error)) << error;
    // The save may change the list in two ways only: the leftovers go and the new backup comes.
    kept.push_back("cmos.bin.bak");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.names(), kept);
}

// Every temporary name says which image it belongs to, whatever the names.
TEST(ImageFile, ATemporaryBelongsToItsOwnImageAlone) {
    const std::string images[] = {"i.bin",
                                  "i.bin.bak",
                                  "i.bin~7",
                                  ".i",
                                  std::string(225, 'n'),
                                  std::string(226, 'n'),
                                  std::string(NAME_MAX, 'n'),
                                  std::string(NAME_MAX - 1, 'n') + "m"};
    for (const std::string& image : images) {
        for (const Temporary kind : {Temporary::Image, Temporary::Backup}) {
            // Forms a name and then parses it against all the images. It must be recognised for
            // its own image and no other, including images whose names differ in the last
            // character alone or extend one another.
            const std::string name = host::temporaryName(image, kind, 4194303, "abcdefgh");
            SCOPED_TRACE(name);
            // An image name of NAME_MAX bytes leaves no room for the process id and letters, so
            // the image's part must be shortened, yet still tell that image from the others.
            EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
            for (const std::string& other : images)
                EXPECT_EQ(host::temporaryMaker(name, other).has_value(), other == image) << other;
            EXPECT_EQ(host::temporaryMaker(name, image), 4194303);
        }
    }
}

// Two runs at once on i.bin and on i.bin.bak (the other's backup name): the
// first save of either, with its leftover scan, must not take away the
// temporary the other is still writing, and the run on i.bin never replaces
// the backup that the other has open as its image: its save is refused; the
// run on i.bin.bak cannot open it while the other replaces it as its backup.
TEST(ImageFile, ARunOnANameAndARunOnItsBackupNameSaveSideBySide) {
    struct Case {
        const char* paused;  // the run stopped in the middle of writing its temporary
        const char* other;   // the run whose first save happens meanwhile
        int pausedAtFsync;   // 1: its backup's temporary, 3: its image's
        enum { Saves, SaveRefused, OpenRefused } outcome;  // what becomes of the other run
    };
    const Case cases[] = {{"i.bin.bak", "i.bin", 3, Case::SaveRefused},
                          {"i.bin", "i.bin.bak", 1, Case::OpenRefused},
                          {"i.bin", "i.bin.bak", 3, Case::Saves}};
    // Traced: a run paused on i.bin.bak holds the file that i.bin needs for its backup, so that
    // save is refused. A run on i.bin paused at fsync 1 is about to replace i.bin.bak, so opening
    // it is refused. Paused at fsync 3, its backup is finished and i.bin.bak is free again, so the
    // other run saves.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paused) + " paused at fsync " + std::to_string(c.pausedAtFsync));
        TempDir dir;
        const auto original = patternBytes(128);
        writeFile(dir.file("i.bin"), original);
        writeFile(dir.file("i.bin.bak"), changed(original, 0x11));
        // Two pipes, one for each direction: the child says on stopped that it has paused, and the
        // parent lets it go on through resume.
        int stopped[2], resume[2];
        ASSERT_EQ(::pipe(stopped), 0);
        ASSERT_EQ(::pipe(resume), 0);
        const auto pausedBytes = changed(original, 0x5C);
        const pid_t child = ::fork();
        if (child == 0) {
            FileOps ops = FileOps::system();
            int fsyncs = 0;
            ops.fsync = [&](int fd) {
                // The pause comes before the real fsync, when the temporary is written but not yet
                // renamed. That is the moment at which another run's leftover scan could take it
                // away.
                if (++fsyncs == c.pausedAtFsync) {
                    char byte = 's';
                    (void)!::write(stopped[1], &byte, 1);
                    (void)!::read(resume[0], &byte, 1);
                }
                return ::fsync(fd);
            };
            CmosImage image(ops);
            if (!image.open(dir.file(c.paused))) ::_exit(3);
            ::_exit(image.save(pausedBytes) ? 0 : 4);
        }
        char byte = 0;
        ASSERT_EQ(::read(stopped[0], &byte, 1), 1);
        const auto otherBefore = readFile(dir.file(c.other));
        {
            CmosImage other;
            std::string error;
            // Both refused cases must name i.bin.bak, even when the other run opened i.bin,
            // because the backup is the file in use. The text contains the program's name, so the
            // test binary has to be called host_tests.
            const std::string inUse = dir.file("i.bin.bak") +
                                      ": in use by another process (host_tests, process " +
                                      std::to_string(child) + ")";
            const bool opened = succeeded(other.open(dir.file(c.other)), &error);
            EXPECT_EQ(opened, c.outcome != Case::OpenRefused) << error;
            if (opened) {
                EXPECT_EQ(succeeded(other.save(changed(original, 0x77)), &error),
                          c.outcome == Case::Saves)
                    << error;
            }
            if (c.outcome != Case::Saves) {
                // Searching backwards from position 0 can match only at the start, so this tests
                // that the message begins with inUse.
                EXPECT_EQ(error.rfind(inUse, 0), 0u) << error;
                EXPECT_EQ(readFile(dir.file(c.other)), otherBefore);
            }
        }
        // Sent after other has gone out of scope, so the paused run finishes its save with no
        // second run still open.
        ASSERT_EQ(::write(resume[1], &byte, 1), 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {stopped[0], stopped[1], resume[0], resume[1]}) ::close(fd);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the paused run's save failed";
        // Proves that the temporary survived the other run: without it the paused run's rename
        // would have failed.
        EXPECT_EQ(readFile(dir.file(c.paused)), pausedBytes);
    }
}

// Names up to the longest a file name may be: the temporary and backup
// names are shortened, never the image's.
TEST(ImageFile, AnImageNameOfAnyAllowedLengthIsSavedWithItsBackup) {
    std::string accents;
    // 127 characters of two bytes are 254 bytes, and the added "x" makes 255, the longest name
    // allowed. Putting the "x" in front shifts the characters by one byte, so a cut at a fixed
    // byte position would split a character in one of the two names.
    for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
    const std::string names[] = {std::string(240, 'n'), std::string(251, 'n'),
                                 std::string(252, 'n'), std::string(NAME_MAX, 'n'),
                                 accents + "x",         "x" + accents};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        TempDir dir;
        const std::string path = dir.file(name);
        writeFile(path, patternBytes(128));
        CmosImage image;
        std::string error;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 3)), &error)) << error;
        ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 4)), &error)) << error;
        EXPECT_EQ(readFile(path), changed(patternBytes(128), 4));
        const std::string backup = host::backupName(name);
        // Names of 240 and 251 bytes have room for the suffix, as 251 + 4 is 255. From 252 on the
        // name must be shortened.
        if (name.size() + 4 <= NAME_MAX) {
            EXPECT_EQ(backup, name + ".bak");
        } else {
            EXPECT_LE(backup.size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_EQ(backup.substr(backup.size() - 4), ".bak");
            EXPECT_EQ(name.substr(0, 200), backup.substr(0, 200));
        }
        // Cut between characters: the accents stay whole.
        if (name.back() != 'n') {
            // The shortened part ends just before a "~". A cut inside a character would leave a
            // lone \xC3 byte there, and this text would not be found.
            EXPECT_NE(backup.find("\xC3\xA9~"), std::string::npos);
        }
        EXPECT_EQ(readFile(dir.file(backup)), patternBytes(128));
        std::vector<std::string> expected = {name, backup};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.names(), expected);
    }
}

// Names that the shortened NAME ".bak" got wrong: one of bytes that can
// only continue a character became ".bak" (and replaced a file of that
// name), one that ends in ".bak" was its own backup, and two long names that
// begin alike shared one.
TEST(ImageFile, EveryLongNameGetsABackupOfItsOwn) {
    // No byte in this name begins a UTF-8 character, so stepping back to a character's start finds
    // no place to cut before the name is used up.
    const std::string continuation(NAME_MAX, '\x80');
    const std::string endsInBak = std::string(NAME_MAX - 4, 'n') + ".bak";
    const std::string alike = std::string(NAME_MAX - 1, 'n') + "m";
    TempDir dir;
    // The old backup name of the first and of the third name.
    writeFile(dir.file(".bak"), patternBytes(64));
    for (const std::string& name : {continuation, endsInBak, std::string(NAME_MAX, 'n'), alike}) {
        // All four images share one folder, so a backup name that fell on another file's name
        // would show up in the contents or in the final count.
        writeFile(dir.file(name), patternBytes(128));
        CmosImage image;
        std::string error;
        ASSERT_TRUE(succeeded(image.open(dir.file(name)), &error)) << error;
        ASSERT_TRUE(succeeded(image.save(changed(patternBytes(128), 5)), &error)) << error;
        EXPECT_EQ(readFile(dir.file(name)), changed(patternBytes(128), 5));
        EXPECT_EQ(readFile(dir.file(host::backupName(name))), patternBytes(128));
    }
    EXPECT_NE(host::backupName(continuation), ".bak");
    EXPECT_NE(host::backupName(endsInBak), endsInBak);
    EXPECT_NE(host::backupName(std::string(NAME_MAX, 'n')), host::backupName(alike));
    // The file has 64 bytes and the backups have 128, so a backup written over it could not go
    // unnoticed.
    EXPECT_EQ(readFile(dir.file(".bak")), patternBytes(64));
    EXPECT_EQ(dir.names().size(), 1u + 4u * 2u) << "each image and its backup, nothing else";
}

// A long name's backup name can be what another image's backup is called
// (here a short image whose NAME.bak it is): the save is refused before
// anything is written.
TEST(ImageFile, ABackupNameThatIsAnotherImagesToo) {
    TempDir dir;
    const std::string name(NAME_MAX, 'n');
    const std::string backup = host::backupName(name);
    // Removing ".bak" gives a name short enough that its backup is formed by adding ".bak" again,
    // which leads to exactly the same backup name as the long image's.
    const std::string shortImage = backup.substr(0, backup.size() - 4);
    writeFile(dir.file(name), patternBytes(128));
    writeFile(dir.file(shortImage), patternBytes(128));
    const std::string before = host_test::folderState(dir.path());
    CmosImage image;
    std::string error;
    // Opening must still work, as reading the image needs no backup. The refusal comes with the
    // save.
    ASSERT_TRUE(succeeded(image.open(dir.file(name)), &error)) << error;
    EXPECT_FALSE(succeeded(image.save(changed(patternBytes(128), 5)), &error));
    EXPECT_NE(error.find("no backup name of its own"), std::string::npos) << error;
    EXPECT_NE(error.find("shorter name"), std::string::npos) << error;
    EXPECT_EQ(host_test::folderState(dir.path()), before);
}

// Someone else's FILE.bak next to the image is neither replaced nor, in a
// sticky folder, a save that fails halfway: one line says whose it is and
// what to do.
TEST(ImageFile, ABackupOfAnotherUserIsKeptAndTheSaveRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const std::string path = dir.file("cmos.bin");
    writeFile(path, patternBytes(128));
    // Its size differs from the image's, so the last check of the test can tell this file from a
    // backup made by a save.
    writeFile(path + ".bak", patternBytes(64));
    ASSERT_EQ(::chown((path + ".bak").c_str(), 4242, 4242), 0);
    const std::string before = host_test::folderState(dir.path());
    std::string error;
    {
        // The scope releases the lock before the same path is opened again below.
        CmosImage image;
        ASSERT_TRUE(succeeded(image.open(path), &error)) << error;
        EXPECT_FALSE(succeeded(image.save(changed(patternBytes(128), 5)), &error));
    }
    EXPECT_EQ(error.rfind(path + ".bak belongs to another user, uid 4242", 0), 0u) << error;
    EXPECT_NE(error.find("move it away"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(host_test::folderState(dir.path()), before);
    // The image's owner's backup is the image's own.
    ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
    CmosImage owners;
    // The run is still root's, but image and backup now have the same owner, 4242. What counts is
    // therefore whether the backup's owner matches the image's, not just whether it matches the
    // running user.
    ASSERT_TRUE(succeeded(owners.open(path), &error)) << error;
    ASSERT_TRUE(succeeded(owners.save(changed(patternBytes(128), 5)), &error)) << error;
    EXPECT_EQ(readFile(path + ".bak"), patternBytes(128));
}

}  // namespace
