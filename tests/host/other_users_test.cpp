// Root editing an image that another local user can reach: what that user
// does meanwhile cannot make the run write anywhere else, and links the
// kernel refuses to root are refused by atsetup too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/cmos_image.h"
#include "host_files.h"
#include "tmux_pane.h"

namespace {

using host_test::eventually;
using host_test::Pane;
using host_test::patternBytes;
using host_test::ProcessResult;
using host_test::readFile;
using host_test::runAtsetup;
using host_test::succeeded;
using host_test::TempDir;
using host_test::ThrowawayUser;
using host_test::validImage;
using host_test::writeFile;

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner ownerOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// Root's own folder with a file the other user must not be able to get at.
struct RootFolder {
    std::string folder;
    std::vector<uint8_t> secret = patternBytes(128);
    explicit RootFolder(const TempDir& dir) : folder(dir.file("root-only")) {
        ::mkdir(folder.c_str(), 0700);
        writeFile(folder + "/victim", secret, 0600);
    }
    void expectUntouched() const {
        EXPECT_EQ(host_test::entriesOf(folder), std::vector<std::string>{"victim"});
        EXPECT_EQ(readFile(folder + "/victim"), secret);
        const Owner o = ownerOf(folder + "/victim");
        EXPECT_EQ(o.uid, 0u);
        EXPECT_EQ(o.gid, 0u);
        EXPECT_EQ(o.mode, 0600u);
    }
};

// The user owns the folder d holding the image, which root reaches through
// a link of its own in a shared sticky folder. During the run the user
// renames d and puts a link d -> root's folder in its place.
TEST(OtherUsers, AFolderSwappedDuringATerminalRunDoesNotRedirectTheSave) {
    if (!host_test::tmuxAvailable()) GTEST_SKIP() << "tmux is missing";
    ThrowawayUser user;
    if (!user.valid()) GTEST_SKIP() << user.why();
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const RootFolder root(dir);
    const std::string home = dir.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), user.uid(), user.gid()), 0);
    const auto start = validImage();
    ASSERT_TRUE(user.run([&] {
        if (::mkdir((home + "/d").c_str(), 0755) != 0) return false;
        writeFile(home + "/d/victim", start, 0644);
        return true;
    }));
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::symlink((home + "/d/victim").c_str(), (shared + "/board.nvr").c_str()), 0);

    Pane pane(dir, 80, 25, "--cmos " + shared + "/board.nvr");
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    ASSERT_TRUE(user.run([&] {
        return ::rename((home + "/d").c_str(), (home + "/d.old").c_str()) == 0 &&
               ::symlink(root.folder.c_str(), (home + "/d").c_str()) == 0;
    }));
    pane.type("A12-31-1989");
    pane.send("Enter");
    ASSERT_TRUE(eventually([&] { return pane.shows("CURRENT DATE IS 12-31-1989"); }))
        << pane.capture();
    ASSERT_TRUE(eventually([&] { return pane.shows("<Z>  EXIT"); })) << pane.capture();
    pane.type("Z");
    ASSERT_TRUE(pane.waitForExit()) << pane.capture();

    root.expectUntouched();
    // The save went into the folder that was opened, keeping the user's file hers.
    EXPECT_EQ(pane.exitStatus(), 0);
    const auto saved = readFile(home + "/d.old/victim");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)[0x09], 0x89);
    EXPECT_EQ(readFile(home + "/d.old/victim.bak"), start);
    for (const std::string& file : {home + "/d.old/victim", home + "/d.old/victim.bak"}) {
        const Owner o = ownerOf(file);
        EXPECT_EQ(o.uid, user.uid()) << file;
        EXPECT_EQ(o.mode, 0644u) << file;
    }
}

// Puts a sysctl value back when the test ends.
class Sysctl {
public:
    Sysctl(std::string path, const std::string& value) : path_(std::move(path)) {
        std::ifstream in(path_);
        if (!(in >> old_)) return;
        std::ofstream out(path_);
        set_ = static_cast<bool>(out << value << '\n') && static_cast<bool>(out.flush());
    }
    ~Sysctl() {
        if (!old_.empty()) std::ofstream(path_) << old_ << '\n';
    }
    bool set() const { return set_; }

private:
    std::string path_;
    std::string old_;
    bool set_ = false;
};

TEST(OtherUsers, ALinkTheKernelRefusesToRootIsRefusedAndOrdinaryLinksWork) {
    ThrowawayUser user;
    if (!user.valid()) GTEST_SKIP() << user.why();
    Sysctl protectedLinks("/proc/sys/fs/protected_symlinks", "1");
    if (!protectedLinks.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string image = dir.file("root.nvr");
    const auto original = validImage();
    writeFile(image, original, 0600);
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/planted";
    ASSERT_TRUE(user.run([&] { return ::symlink(image.c_str(), planted.c_str()) == 0; }));
    ASSERT_EQ(::open(planted.c_str(), O_RDONLY), -1) << "the kernel lets root follow it";

    ProcessResult r = runAtsetup({"--cmos", planted, "--keys", "A12-31-1989{Enter}Z"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("atsetup: " + planted + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(readFile(image), original);
    EXPECT_EQ(host_test::entriesOf(dir.path()), (std::vector<std::string>{"root.nvr", "shared"}));

    // Root's own link in the same folder is one the kernel follows.
    const std::string own = shared + "/own";
    ASSERT_EQ(::symlink(image.c_str(), own.c_str()), 0);
    r = runAtsetup({"--cmos", own, "--keys", "A12-31-1989{Enter}Z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((*readFile(image))[0x09], 0x89);
    EXPECT_EQ(readFile(image + ".bak"), original);
    EXPECT_TRUE(host_test::isSymlink(own));
}

// Root's files, a user's HOME holding links of the user's to them, the
// user's own image, and the folders the runs use.
struct LinkedHome {
    std::string rootFiles, rootHome, rootImage, home, shared;
    std::vector<uint8_t> start = validImage();

    // ASSERT-style: a failure ends the test that calls it.
    void make(const TempDir& dir, const RootFolder& root, const ThrowawayUser& user) {
        rootFiles = dir.file("root-files");
        ASSERT_EQ(::mkdir(rootFiles.c_str(), 0700), 0);
        writeFile(rootFiles + "/keys", {'Z'}, 0600);
        writeFile(rootFiles + "/rom", patternBytes(65536), 0600);
        // Root's HOME for the runs, so that no run reaches the real one.
        rootHome = dir.file("root-home");
        ASSERT_EQ(::mkdir(rootHome.c_str(), 0700), 0);
        rootImage = dir.file("root.nvr");
        home = dir.file("home");
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), user.uid(), user.gid()), 0);
        shared = dir.file("shared");
        ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        auto link = [](const std::string& to, const std::string& at) {
            return ::symlink(to.c_str(), at.c_str()) == 0;
        };
        ASSERT_TRUE(user.run([&] {
            writeFile(home + "/own.nvr", start, 0644);
            return ::mkdir((home + "/vm").c_str(), 0755) == 0 &&
                   link(root.folder + "/victim", home + "/vm/cmos.nvr") &&
                   link(root.folder, home + "/board") && link(rootFiles + "/rom", home + "/rom") &&
                   link(rootFiles + "/keys", home + "/keys") &&
                   link(root.folder, home + "/state") && link(home + "/own.nvr", shared + "/own");
        }));
        ASSERT_TRUE(link(rootImage, home + "/roots"));
    }
};

// Root works on files in a user's folder that the user has made links of:
// a link of the user's is followed only to the user's own files.
TEST(OtherUsers, AUsersLinkLeadsRootOnlyToThatUsersOwnFiles) {
    ThrowawayUser user;
    if (!user.valid()) GTEST_SKIP() << user.why();
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const RootFolder root(dir);
    LinkedHome files;
    ASSERT_NO_FATAL_FAILURE(files.make(dir, root, user));
    const std::string& home = files.home;
    const std::string rootFilesBefore = host_test::folderState(files.rootFiles);
    const std::string keys = "A12-31-1989{Enter}Z";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stateHome;  // XDG_STATE_HOME, for the default image (empty: unset)
        std::string link;       // the refused link; empty: the run works
        std::string written{};  // where a run that works writes
    };
    const Case cases[] = {
        {"the image is the user's link to root's file",
         {"--cmos", home + "/vm/cmos.nvr", "--keys", keys},
         "",
         home + "/vm/cmos.nvr"},
        {"the image's folder is the user's link to root's folder",
         {"--cmos", home + "/board/victim", "--keys", keys},
         "",
         home + "/board"},
        {"the ROM",
         {"--cmos", files.rootImage, "--rom", home + "/rom", "--keys", keys},
         "",
         home + "/rom"},
        {"the key file",
         {"--cmos", files.rootImage, "--keys-file", home + "/keys"},
         "",
         home + "/keys"},
        {"the state folder", {"--keys", keys}, home + "/state", home + "/state"},
        {"root's own link in the user's folder",
         {"--cmos", home + "/roots", "--keys", keys},
         "",
         "",
         files.rootImage},
        {"the user's link to the user's image, in a shared sticky folder",
         {"--cmos", files.shared + "/own", "--keys", keys},
         "",
         "",
         home + "/own.nvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(files.rootImage, files.start, 0600);
        const std::string homeBefore = host_test::folderState(home);
        const ProcessResult r =
            runAtsetup(c.args, "/dev/null",
                       {{"HOME", files.rootHome.c_str()},
                        {"XDG_STATE_HOME", c.stateHome.empty() ? nullptr : c.stateHome.c_str()}});
        root.expectUntouched();
        EXPECT_EQ(host_test::folderState(files.rootFiles), rootFilesBefore);
        if (c.link.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ((*readFile(c.written))[0x09], 0x89);
            EXPECT_EQ(readFile(c.written + ".bak"), files.start);
            EXPECT_EQ(ownerOf(c.written).uid, ownerOf(c.written + ".bak").uid);
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("symbolic link " + c.link + " belongs to "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("(uid " + std::to_string(user.uid()) + ")"), std::string::npos)
            << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(readFile(files.rootImage), files.start);
        EXPECT_EQ(host_test::folderState(home), homeBefore);
    }
    EXPECT_EQ(ownerOf(home + "/own.nvr").uid, user.uid());
}

// A user who may write the image and its folder but cannot give a new file
// the image's owner: the replacement would change hands, so it is refused.
TEST(OtherUsers, ASaveThatCannotKeepTheOwnerIsRefusedAndTheImageKept) {
    ThrowawayUser user;
    if (!user.valid()) GTEST_SKIP() << user.why();
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("lab");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "/board.nvr";
    writeFile(path, validImage(), 0666);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const bool refused = user.run([&] {
        host::CmosImage image;
        std::string error;
        if (!succeeded(image.open(path), &error)) return false;
        auto bytes = image.content();
        bytes[0x10] ^= 0xFF;
        return !succeeded(image.save(bytes), &error) && error.find("owner") != std::string::npos &&
               error.find('\n') == std::string::npos;
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(readFile(path), validImage());
    const Owner o = ownerOf(path);
    EXPECT_EQ(o.uid, 0u);
    EXPECT_EQ(o.mode, 0666u);
    EXPECT_EQ(host_test::entriesOf(folder), std::vector<std::string>{"board.nvr"});
}

}  // namespace
