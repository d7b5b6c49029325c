// Files, folders and child processes for the host tests.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portable/expected.h"
#include "support/menu_screens.h"

namespace host_test {

// Whether result holds a value; its error ("" when none) goes to *error for
// the checks that follow.
template <class T>
bool succeeded(const portable::Expected<T>& result, std::string* error) {
    *error = result ? std::string() : result.error();
    return static_cast<bool>(result);
}

// A private folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const;  // entries of the folder, sorted

private:
    std::string path_;
};

// Entries of any folder, sorted, without . and ..
std::vector<std::string> entriesOf(const std::string& folder);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode = 0644);
std::optional<std::vector<uint8_t>> readFile(const std::string& path);
// The file's content as text; empty when it cannot be read.
std::string readText(const std::string& path);
timespec modificationTime(const std::string& path);
void setModificationTime(const std::string& path, time_t seconds);
mode_t fileMode(const std::string& path);
bool isSymlink(const std::string& path);
// Every entry of the folder with its type, mode, size, modification time and
// content (the target of a link), one line each, to compare before and after.
std::string folderState(const std::string& folder);

// Row 0 of every screen, as the terminal and the batch output show it.
using testing_at::kBanner286;
using testing_at::kBanner386;

// A 128-byte image that passes the power-on checks (valid clock 1990-06-15
// 12:00:00 BCD 24 h, registers A, B, D, checksum, chipset page for a 286).
std::vector<uint8_t> validImage();
// size bytes of a pattern that is unlikely to be mistaken for anything else.
std::vector<uint8_t> patternBytes(std::size_t size);

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs child in a child process, its standard input from stdinPath, its
// standard output and standard error collected; child ends with an exec (a
// return ends the process with status 127).
ProcessResult runChild(const std::function<void()>& child,
                       const std::string& stdinPath = "/dev/null");

// Variables set for a run, or unset where the value is null.
using Environment = std::vector<std::pair<const char*, const char*>>;

// Runs the atsetup binary with these arguments; stdin from stdinPath.
ProcessResult runAtsetup(const std::vector<std::string>& args,
                         const std::string& stdinPath = "/dev/null",
                         const Environment& environment = {});

// The command line run in this process as main() runs it (--show or --set,
// --match, or a session), without the process around it.
ProcessResult runInProcess(const std::vector<std::string>& args);

// Makes a folder unwritable even for root (immutable attribute) or for an
// ordinary user (mode 0555). False when neither works here.
bool makeFolderUnwritable(const std::string& folder);
void makeFolderWritable(const std::string& folder);

// A user made with useradd for one test and removed with it. Needs root;
// without it (or without useradd) valid() is false and why() says so.
class ThrowawayUser {
public:
    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;
    bool valid() const { return valid_; }
    const std::string& why() const { return why_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Runs action in a child process as this user; true when it returned true.
    bool run(const std::function<bool()>& action) const;

private:
    std::string name_;
    std::string why_;
    bool valid_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace host_test
