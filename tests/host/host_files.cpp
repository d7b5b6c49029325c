/*
 * Gives the host tests their surroundings: scratch folders, files with a chosen content, mode and
 * time, child processes with captured output, and throwaway users. A test typically makes a
 * TempDir, fills it through writeFile, runs the program through runAtsetup or runInProcess, and
 * compares folderState from before and after. Both ways of running give a ProcessResult, so the
 * checks read the same for either. runAtsetup builds on runChild, which keeps the captured output
 * in a TempDir of its own. The state lives in the file system and the user database, so the
 * destructors do the cleaning up.
 */
#include "host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "control/startup.h"
#include "host/emulator_match_run.h"
#include "host/named_settings.h"
#include "host/options.h"
#include "host/output.h"
#include "host/session.h"
#include "portable/exit_codes.h"
#include "support/scripted_at.h"

namespace host_test {

namespace {

// Works depth first, because rmdir only takes an empty folder. lstat looks at a link itself, so a
// link to a folder is unlinked and what it points to stays. The mode is set to 0700 first, since a
// test may have left a folder that its owner can't list or empty.
void removeTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                removeTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                          "/atsetup-host-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; the real
    // folder name is then read back from that buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    removeTree(path_);
}

std::vector<std::string> TempDir::names() const {
    return entriesOf(path_);
}

// readdir promises no order, hence the sort. A folder that can't be opened gives an empty list,
// the same as an empty folder.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The old name is unlinked first, so a link at path is replaced instead of written through. The
// mode passed to open is cut by the umask; fchmod then sets it exactly.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + path);
    ::fchmod(fd, mode);
    ::close(fd);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps a file that can't be opened (nullopt) apart from an empty one (an empty vector).
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Follows links. The zeroed struct makes a failed stat read as time 0.
timespec modificationTime(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

void setModificationTime(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

mode_t fileMode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100644
    // becomes 0644.
    return st.st_mode & 07777;
}

bool isSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string folderState(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::ostringstream state;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        state << name << " mode " << std::oct << st.st_mode << std::dec << " size " << st.st_size
              << " mtime " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            // readlink adds no terminating null, so the length comes from its result; a failure
            // shows an empty target.
            state << " -> " << std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            auto bytes = readFile(path);
            // FNV-1a of the content: short to show, and any change of a byte shows.
            uint64_t hash = 0xcbf29ce484222325u;
            if (bytes) {
                for (uint8_t b : *bytes) hash = (hash ^ b) * 0x100000001b3u;
            }
            state << " content " << (bytes ? std::to_string(hash) : "unreadable");
        }
        state << "\n";
    }
    return state.str();
}

std::vector<uint8_t> validImage() {
    return testing_at::validCmos(at::CpuModel::I80286);
}

std::vector<uint8_t> patternBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    // As 7 is odd, 256 neighbouring bytes all differ, and then the pattern repeats. It starts A5,
    // A2, AB: 0xA5 ^ 0, 0xA5 ^ 7, 0xA5 ^ 14.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    return bytes;
}

// Output goes to files, not pipes, so the parent can wait first and read later without the child
// blocking on a full pipe. The child leaves by _exit or exec, neither of which runs the destructor
// of io, so the folder stays for the parent to read.
ProcessResult runChild(const std::function<void()>& child, const std::string& stdinPath) {
    TempDir io;
    const std::string outPath = io.file("out"), errPath = io.file("err");
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(stdinPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 marks a redirection that failed before child was called, apart from the 127
        // for a child that returned.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        child();
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ProcessResult result;
    // A child killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

ProcessResult runAtsetup(const std::vector<std::string>& args, const std::string& stdinPath,
                         const Environment& environment) {
    // The environment is changed after the fork, so the test process keeps its own. argv points
    // into binary and copies, which must stay alive and unchanged until execv.
    return runChild(
        [&] {
            for (const auto& [name, value] : environment) {
                if (value != nullptr) {
                    ::setenv(name, value, 1);
                } else {
                    ::unsetenv(name);
                }
            }
            std::vector<char*> argv;
            std::string binary = ATSETUP_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
        },
        stdinPath);
}

bool makeFolderUnwritable(const std::string& folder) {
    // Mode bits don't stop root, so root needs the immutable attribute instead.
    if (::geteuid() != 0) return ::chmod(folder.c_str(), 0555) == 0;
    std::string command = "chattr +i '" + folder + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    // Only a folder that really refuses a new entry will do.
    std::string probe = folder + "/.probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        // The probe got through, so the attribute is taken off again before reporting failure.
        makeFolderWritable(folder);
        return false;
    }
    return true;
}

void makeFolderWritable(const std::string& folder) {
    // The attribute has to go first: chmod fails on an immutable folder.
    if (::geteuid() == 0) {
        std::string command = "chattr -i '" + folder + "' 2>/dev/null";
        (void)!std::system(command.c_str());
    }
    ::chmod(folder.c_str(), 0700);
}

ThrowawayUser::ThrowawayUser() {
    if (::geteuid() != 0) {
        why_ = "needs root to make a throwaway user";
        return;
    }
    static int made = 0;
    // The process id separates test processes running at once, the counter the users within one
    // process.
    name_ = "atsetup-t" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    // Runs of the tests in parallel contend for the lock on the user database.
    for (int attempt = 0; attempt < 50 && !valid_; ++attempt) {
        const std::string command = "useradd --system --no-create-home --shell /usr/sbin/nologin "
                                    "--user-group " +
                                    name_ + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            if (const passwd* entry = ::getpwnam(name_.c_str())) {
                uid_ = entry->pw_uid;
                gid_ = entry->pw_gid;
                valid_ = true;
            }
        } else {
            ::usleep(100 * 1000);
        }
    }
    if (!valid_) why_ = "useradd did not make the user " + name_;
}

ThrowawayUser::~ThrowawayUser() {
    if (!valid_) return;
    const std::string command = "userdel " + name_ + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 50 && std::system(command.c_str()) != 0; ++attempt)
        ::usleep(100 * 1000);
    // userdel may already have removed the group along with the user, so groupdel runs only if the
    // group is still there.
    const std::string group = "getent group " + name_ + " >/dev/null && groupdel " + name_ +
                              " >/dev/null 2>&1";
    (void)std::system(group.c_str());
}

bool ThrowawayUser::run(const std::function<bool()>& action) const {
    pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        // Clearing the supplementary groups keeps root's from granting the action access.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the exit status comes back, so what action changes in memory is lost to the caller. A
    // failed switch of user (status 2) reads as false, like an action that returned false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessResult runInProcess(const std::vector<std::string>& args) {
    std::vector<std::string> copies = {"atsetup"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const host::CommandLine line =
        host::parseCommandLine(static_cast<int>(copies.size()), argv.data());
    if (line.action == host::CommandAction::UsageError)
        return {portable::kExitError, "", line.error};
    host::Output out, err;
    const host::Options& o = line.options;
    // A match path wins over show and settings; a session runs only when none of them is given.
    const int status = !o.matchPath.empty()                ? host::runMatch(o, out, err)
                       : o.show || !o.settings.empty() ? host::runNamedSettings(o, out, err)
                                                         : host::runSession(o, setupMain, out, err);
    return {status, out.text(), err.text()};
}

}  // namespace host_test
