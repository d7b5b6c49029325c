#include "host/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "portable/printable.h"

namespace host {

namespace {

constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxLinks = 40;  // as many links as the kernel follows in one path

// One thing left to do on the way: enter or find a name, or check what a
// link or an own folder turned out to be once the names it stands for are walked.
struct Step {
    enum class Kind { Name, LinkTarget, OwnFolder } kind = Kind::Name;
    std::string name{};     // Name: the name; LinkTarget: the link as shown
    uid_t owner = 0;        // LinkTarget: the link's owner
    bool own = false;       // Name: a folder that must be the running user's
    bool fromLink = false;  // Name: from a link's text
};

// The names of a path or a link's text; "." stands for a trailing slash and
// for a text that names / itself, so every text names something.
std::vector<std::string> namesOf(const std::string& text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t slash = text.find('/', at);
        if (slash == std::string::npos) slash = text.size();
        if (slash > at) names.push_back(text.substr(at, slash - at));
        at = slash + 1;
    }
    if (names.empty() || text.back() == '/') names.emplace_back(".");
    return names;
}

std::string parentShown(const std::string& folder) {
    if (folder == "/") return folder;
    if (folder == ".") return "..";
    const std::size_t slash = folder.find_last_of('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (last == "..") return folder + "/..";
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string reason(int error) {
    return std::strerror(error);
}

// A link of /proc to what is in no folder (a pipe, a socket: "pipe:[1234]",
// as /dev/fd/N of a process substitution is): *st is that thing. Such links
// are the process's own; nobody plants them.
bool linksToNoFolder(int folder, const std::string& name, const UniqueFd& link, struct stat* st) {
    struct statfs where;
    char first = '/';
    if (::fstatfs(link.get(), &where) != 0 || where.f_type != PROC_SUPER_MAGIC) return false;
    if (::readlinkat(link.get(), "", &first, 1) != 1 || first == '/') return false;
    return ::fstatat(folder, name.c_str(), st, 0) == 0;
}

class Walk {
public:
    explicit Walk(const WalkOptions& options) : options_(options) {}
    Expected<WalkedPath> run(const std::string& path);

private:
    enum class Found { Folder, Entry, Link, Missing };
    Expected<Found> look(const Step& step, UniqueFd* fd, struct stat* st);
    Expected<void> follow(const UniqueFd& link, const struct stat& st, const Step& step);
    Expected<void> check(const Step& step, const struct stat& target) const;
    Expected<WalkedPath> missing(const Step& step);
    Expected<WalkedPath> found(const Step& step, const struct stat& st);
    bool namesLeft() const;
    Expected<void> restart(bool absolute);

    WalkOptions options_;
    std::deque<Step> steps_;
    UniqueFd folder_;
    std::string where_;  // the folder as shown
    int links_ = 0;
};

Expected<void> Walk::restart(bool absolute) {
    where_ = absolute ? "/" : ".";
    folder_.reset(::open(where_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid())
        return Unexpected("the folder " + where_ + " cannot be used: " + reason(errno));
    return {};
}

bool Walk::namesLeft() const {
    for (const Step& step : steps_)
        if (step.kind == Step::Kind::Name) return true;
    return false;
}

Expected<WalkedPath> Walk::run(const std::string& path) {
    if (path.empty()) return Unexpected(reason(ENOENT));
    ATSETUP_TRY(restart(path[0] == '/'));
    const std::vector<std::string> names = namesOf(path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t fromEnd = names.size() - i;  // 1 for the entry itself
        const bool own =
            fromEnd > 1 && fromEnd <= static_cast<std::size_t>(options_.ownFolders) + 1;
        steps_.push_back({.kind = Step::Kind::Name, .name = names[i], .own = own});
    }
    for (;;) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        struct stat st;
        if (step.kind != Step::Kind::Name) {
            if (::fstat(folder_.get(), &st) != 0)
                return Unexpected(where_ + ": " + reason(errno));
            ATSETUP_TRY(check(step, st));
            continue;
        }
        if (step.name == "." && namesLeft()) continue;
        UniqueFd fd;
        const Found seen = ATSETUP_TRY(look(step, &fd, &st));
        if (seen == Found::Missing) return missing(step);
        if (seen == Found::Link) {
            if (!namesLeft() && linksToNoFolder(folder_.get(), step.name, fd, &st))
                return found(step, st);
            ATSETUP_TRY(follow(fd, st, step));
        } else if (!namesLeft()) {
            return found(step, st);
        } else if (seen == Found::Entry) {
            return Unexpected(portable::printable(joinedPath(where_, step.name)) +
                                        " is not a folder");
        } else {
            folder_ = std::move(fd);
            where_ = step.name == ".." ? parentShown(where_) : joinedPath(where_, step.name);
            if (step.own) ATSETUP_TRY(check({.kind = Step::Kind::OwnFolder}, st));
        }
    }
}

Expected<Walk::Found> Walk::look(const Step& step, UniqueFd* fd, struct stat* st) {
    // ".." is never a link, and leads to the parent of the folder a link led to.
    fd->reset(::openat(folder_.get(), step.name.c_str(), kPathFlags));
    if (!fd->valid()) {
        if (errno == ENOENT) return Found::Missing;
        if (errno == EACCES)
            return Unexpected("cannot look into the folder " +
                                        portable::printable(where_) + ": " + reason(errno));
        return Unexpected(portable::printable(joinedPath(where_, step.name)) + ": " +
                                    reason(errno));
    }
    if (::fstat(fd->get(), st) != 0)
        return Unexpected(portable::printable(joinedPath(where_, step.name)) + ": " +
                                    reason(errno));
    if (S_ISLNK(st->st_mode)) return Found::Link;
    return S_ISDIR(st->st_mode) ? Found::Folder : Found::Entry;
}

// Puts the names of the link's text in its place, and after them the check
// of what they lead to when the link's owner alone does not allow it.
Expected<void> Walk::follow(const UniqueFd& link, const struct stat& st, const Step& step) {
    const std::string shown = joinedPath(where_, step.name);
    auto refuse = [&](int error) {
        return Unexpected("cannot follow the symbolic link " +
                                    portable::printable(shown) + ": " + reason(error));
    };
    if (++links_ > kMaxLinks) return refuse(ELOOP);
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.get(), "", text.data(), text.size());
    if (n < 0) return refuse(errno);
    if (n == 0) return refuse(ENOENT);
    if (static_cast<std::size_t>(n) >= text.size()) return refuse(ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(n));
    std::vector<Step> expansion;
    for (const std::string& name : namesOf(text))
        expansion.push_back({.kind = Step::Kind::Name, .name = name, .fromLink = true});
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        expansion.push_back({.kind = Step::Kind::LinkTarget, .name = shown, .owner = st.st_uid});
    if (step.own) expansion.push_back({.kind = Step::Kind::OwnFolder});
    steps_.insert(steps_.begin(), expansion.begin(), expansion.end());
    if (text[0] == '/') return restart(true);
    return {};
}

Expected<void> Walk::check(const Step& step, const struct stat& target) const {
    if (step.kind == Step::Kind::LinkTarget && target.st_uid != step.owner) {
        return Unexpected(
            "the symbolic link " + portable::printable(step.name) + " belongs to " +
            describeUser(step.owner) +
            ", and what it points to does not; atsetup follows a link only when "
            "it belongs to you, to root or to the owner of what it points to");
    }
    if (step.kind == Step::Kind::OwnFolder && target.st_uid != ::geteuid()) {
        return Unexpected("the folder " + portable::printable(where_) +
                                    " belongs to another user, " + describeUser(target.st_uid));
    }
    return {};
}

Expected<WalkedPath> Walk::missing(const Step& step) {
    const std::string shown = portable::printable(joinedPath(where_, step.name));
    // Nothing is made where a link leads: a link to nothing is refused.
    bool inLink = step.fromLink;
    for (const Step& later : steps_)
        inLink |= later.fromLink || later.kind == Step::Kind::LinkTarget;
    if (!namesLeft()) {
        if (inLink) return Unexpected("a symbolic link to a file that does not exist");
        return WalkedPath{.folder = std::move(folder_), .folderShown = where_, .name = step.name};
    }
    if (options_.missingFolders == MissingFolders::Refused || inLink)
        return Unexpected("the folder " + shown + " does not exist");
    WalkedPath walked{.folder = std::move(folder_), .folderShown = where_};
    walked.missingFolders.push_back(step.name);
    for (const Step& later : steps_) {
        if (later.kind != Step::Kind::Name) continue;
        if (later.name == "." || later.name == "..")
            return Unexpected("the folder " + shown + " does not exist");
        walked.missingFolders.push_back(later.name);
    }
    walked.name = walked.missingFolders.back();
    walked.missingFolders.pop_back();
    return walked;
}

Expected<WalkedPath> Walk::found(const Step& step, const struct stat& st) {
    for (const Step& later : steps_) ATSETUP_TRY(check(later, st));
    WalkedPath walked{.folder = std::move(folder_), .folderShown = where_, .name = step.name};
    walked.entry = st;
    return walked;
}

}  // namespace

Expected<WalkedPath> walkPath(const std::string& path, const WalkOptions& options) {
    Walk walk(options);
    return walk.run(path);
}

std::string describeUser(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const std::string number = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return number;
    return portable::printable(entry.pw_name) + " (" + number + ")";
}

std::string joinedPath(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace host
