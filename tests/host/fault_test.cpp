// The whole program in batch mode with the image writer's system calls made
// to fail: a failed write, sync or rename, or a disk that fills up, keeps the
// old image byte for byte, is told in one line on standard error, ends the
// run with status 2, and a commit that did not reach the file never claims
// a restart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "control/startup.h"
#include "host/cmos_image.h"
#include "host/options.h"
#include "host/session.h"
#include "host_files.h"

namespace {

using host_test::readFile;
using host_test::TempDir;
using host_test::writeFile;

constexpr time_t kLongAgo = 1'000'000'000;

// The calls of one save: the backup is written first (write, fsync, rename,
// fsync of the folder), then the image the same way.
struct Fault {
    const char* name;
    enum Call { Write, Fsync, Rename, DiskSpace, Fchown, Fchmod } call;
    int nth;            // which call of that kind fails (DiskSpace: bytes free)
    int error;          // errno of the failing call
    const char* says;   // part of the error line
    bool imageRenamed;  // the new image took the name before the failure
};

const Fault kFaults[] = {
    {"backup write", Fault::Write, 1, EIO, "Input/output error", false},
    {"image write", Fault::Write, 2, EIO, "Input/output error", false},
    {"image write, disk full", Fault::Write, 2, ENOSPC, "No space left on device", false},
    {"disk full before the backup", Fault::DiskSpace, 0, ENOSPC, "No space left on device", false},
    {"disk full in the backup", Fault::DiskSpace, 100, ENOSPC, "No space left on device", false},
    {"disk full after the backup", Fault::DiskSpace, 128, ENOSPC, "No space left on device", false},
    {"disk full in the image", Fault::DiskSpace, 200, ENOSPC, "No space left on device", false},
    {"backup fsync", Fault::Fsync, 1, EIO, "Input/output error", false},
    {"backup folder fsync", Fault::Fsync, 2, EIO, "could not be synced", false},
    {"image fsync", Fault::Fsync, 3, EIO, "Input/output error", false},
    {"image fsync, disk full", Fault::Fsync, 3, ENOSPC, "No space left on device", false},
    {"backup rename", Fault::Rename, 1, EACCES, "Permission denied", false},
    {"image rename", Fault::Rename, 2, EXDEV, "Invalid cross-device link", false},
    {"image rename, disk full", Fault::Rename, 2, ENOSPC, "No space left on device", false},
    {"image folder fsync", Fault::Fsync, 4, EIO, "written, but the folder", true},
    // The image belongs to another user (when the tests run as root), so a
    // file that could not be given its owner would be someone else's.
    {"backup fchown", Fault::Fchown, 1, EPERM, "the image's owner and group", false},
    {"image fchown", Fault::Fchown, 2, EPERM, "the image's owner and group", false},
    {"backup fchmod", Fault::Fchmod, 1, EPERM, "the image's mode", false},
    {"image fchmod", Fault::Fchmod, 2, EIO, "the image's mode", false},
};

constexpr uid_t kOtherUser = 4242;

// The system calls with one of them failing as the fault says. A disk with
// little space takes short writes until it is full.
struct FaultyOps {
    Fault fault;
    int writes = 0, fsyncs = 0, renames = 0, fchowns = 0, fchmods = 0;
    long spaceLeft = 0;

    explicit FaultyOps(const Fault& f) : fault(f), spaceLeft(f.nth) {}

    host::FileOps ops() {
        host::FileOps real = host::FileOps::system();
        host::FileOps o;
        o.write = [this, real](int fd, const void* data, std::size_t size) -> ssize_t {
            if (fault.call == Fault::DiskSpace) {
                std::size_t room = static_cast<std::size_t>(spaceLeft);
                if (room == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                ssize_t n = real.write(fd, data, std::min(size, room));
                if (n > 0) spaceLeft -= n;
                return n;
            }
            if (fault.call == Fault::Write && ++writes == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.write(fd, data, size);
        };
        o.fsync = [this, real](int fd) {
            if (fault.call == Fault::Fsync && ++fsyncs == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.fsync(fd);
        };
        o.rename = [this, real](int folder, const std::string& from, const std::string& to,
                                host::RenameMode mode) {
            if (fault.call == Fault::Rename && ++renames == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.rename(folder, from, to, mode);
        };
        o.fchown = [this, real](int fd, uid_t owner, gid_t group) {
            if (fault.call == Fault::Fchown && ++fchowns == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.fchown(fd, owner, group);
        };
        o.fchmod = [this, real](int fd, mode_t mode) {
            if (fault.call == Fault::Fchmod && ++fchmods == fault.nth) {
                errno = fault.error;
                return -1;
            }
            return real.fchmod(fd, mode);
        };
        return o;
    }
};

struct Flow {
    const char* name;
    const char* keys;
    bool commits;
};

const Flow kFlows[] = {
    // Page mode for the DRAM, then Enter, Enter: the commit saves at the restart.
    {"commit", "O0{Enter}{Enter}{Enter}", true},
    // The date is written to the clock at once and saved before the next key wait.
    {"date", "A12-31-1989{Enter}Z", false},
};

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::string& path, const Flow& flow, const host::FileOps& ops) {
    host::Options options;
    options.cmosPath = path;
    options.batch = true;
    options.keys.text = flow.keys;
    options.clock = portable::parseClockSetting("1995-05-05T10:00:00");
    host::Output out, err;
    int status = host::runSession(options, setupMain, out, err, ops);
    return {status, out.text(), err.text()};
}

TEST(Faults, AFailedSaveKeepsTheOldImageSaysSoOnceAndEndsWithStatus2) {
    const auto original = host_test::validImage();
    for (const Flow& flow : kFlows) {
        // What the flow saves when nothing fails.
        TempDir clean;
        writeFile(clean.file("cmos.bin"), original);
        Outcome good = run(clean.file("cmos.bin"), flow, host::FileOps::system());
        ASSERT_EQ(good.status, 0) << flow.name << ": " << good.err;
        const auto saved = readFile(clean.file("cmos.bin"));
        ASSERT_NE(saved, original) << flow.name;
        ASSERT_EQ(good.out.find("restarts") != std::string::npos, flow.commits) << good.out;

        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(flow.name) + ", " + fault.name);
            // Without root no file can belong to another user here.
            if (fault.call == Fault::Fchown && ::geteuid() != 0) continue;
            TempDir dir;
            const std::string path = dir.file("cmos.bin");
            writeFile(path, original);
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
            if (fault.call == Fault::Fchown) {
                ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
            }
            host_test::setModificationTime(path, kLongAgo);
            FaultyOps faulty(fault);
            Outcome o = run(path, flow, faulty.ops());

            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.err.rfind("atsetup: " + path, 0), 0u) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            EXPECT_NE(o.err.find(fault.says), std::string::npos) << o.err;
            EXPECT_EQ(o.out.find("restarts"), std::string::npos) << o.out;
            EXPECT_EQ(o.out.find("configuration saved"), std::string::npos) << o.out;
            if (fault.imageRenamed) {
                // The new image is in place but not known to be on the disk.
                EXPECT_EQ(readFile(path), saved);
            } else {
                EXPECT_EQ(readFile(path), original);
                EXPECT_EQ(host_test::modificationTime(path).tv_sec, kLongAgo);
            }
            const auto backup = readFile(path + ".bak");
            if (backup) {
                EXPECT_EQ(*backup, original);
            }
            for (const std::string& name : dir.names()) {
                EXPECT_TRUE(name == "cmos.bin" || name == "cmos.bin.bak")
                    << "left behind: " << name;
            }
        }
    }
}

}  // namespace
