// Finding a file the program reads or writes on the user's behalf, one name
// at a time through held folder descriptors, so that no folder is looked up
// by name twice and every symbolic link on the way is judged before it is
// followed. A link is followed only when it belongs to the running user, to
// root, or to the owner of what it points to: the rule the kernel applies to
// links in sticky shared folders (fs.protected_symlinks), here in every folder,
// so that root working on a user's file cannot be led to a file of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "host/expected.h"

namespace host {

enum class MissingFolders { Refused, Reported };

struct WalkOptions {
    // Reported: a folder of the path that does not exist ends the walk at
    // the nearest one that does, with the missing names listed.
    MissingFolders missingFolders = MissingFolders::Refused;
    // The last ownFolders folders above the final entry must belong to the
    // running user (checked as each is opened).
    int ownFolders = 0;
};

// Where a path leads once its links are followed.
struct WalkedPath {
    UniqueFd folder{};          // the folder that holds the entry (an O_PATH descriptor)
    std::string folderShown{};  // that folder's path as it was reached, for messages
    std::string name{};         // the entry's name in the folder ("." when the path names a folder)
    // The entry as found, not a link; missing when there is no such entry.
    std::optional<struct stat> entry{};
    // With MissingFolders::Reported: the folders to make below folder, outermost
    // first; the entry goes into the last one.
    std::vector<std::string> missingFolders{};
};

// The path walked from / or the working folder. On failure, one line (without
// the path itself) that says which folder or link stopped the walk and why.
Expected<WalkedPath> walkPath(const std::string& path, const WalkOptions& options = {});

// "NAME (uid N)", or "uid N" for a user without a name.
std::string describeUser(uid_t uid);

// A folder or path joined with a name, as messages show it.
std::string joinedPath(const std::string& folder, const std::string& name);

}  // namespace host
