#pragma once

#include "core/support/Result.h"

#include <functional>
#include <optional>
#include <string>

// The kept grant of the folder that holds the system's notification store.
// There are no security-scoped bookmarks here: the bookmark file holds the
// folder's canonical path, which is what finds it again, and "access" to a
// folder is held while it is a readable directory. Main thread only (checked
// in debug builds): the held folder is process-wide state without a lock.
//
// remember() says why it failed; every other operation turns failures into false
// or nothing.
namespace NotificationAccess {

// The user's home folder (password database, else the process's HOME) +
// "/Library/Group Containers/group.com.apple.usernoted".
[[nodiscard]] std::string folder();

// The support folder + "/notifications.bookmark".
[[nodiscard]] std::string bookmarkPath();

// Whether the chosen folder, made canonical (symbolic links resolved), is the
// expected folder or its "db2" subfolder. Exact, case-sensitive comparison.
[[nodiscard]] bool isRightFolder(const std::string& chosen, const std::string& expected);

// Stores the bookmark of `chosenFolder` in the file at `path`, creating its
// parent folder (0700) and writing it atomically (0600). Fails when the folder
// cannot be found or the file not written; the message names the step and the
// system's reason ("cannot make a bookmark of /x: No such file or directory").
[[nodiscard]] Result<void> remember(const std::string& chosenFolder, const std::string& path);

// The folder a bookmark file finds again; nothing when the file cannot be read
// or the folder is gone. A bookmark whose folder now resolves elsewhere is
// rewritten (failures ignored). Starts no access.
[[nodiscard]] std::optional<std::string> recalled(const std::string& path);

// Begins access to `chosenFolder`, or to the remembered folder when absent
// (read from `bookmark`). The same folder again changes nothing; another one
// releases the held folder first. Answers whether a folder is held.
[[nodiscard]] bool start(const std::optional<std::string>& chosenFolder, const std::string& bookmark = bookmarkPath());

// The folder whose access is held, if any.
[[nodiscard]] std::optional<std::string> held();

// Whether the file at `path` may be opened for reading: false only when the system
// refuses it (EPERM, EACCES); a missing file answers true. Asked without opening it.
[[nodiscard]] bool isReadable(const std::string& path);

// The operations behind start(): beginning access answers whether it was
// granted; ending releases it. Tests replace them; resetForTesting() puts the
// plain ones back and forgets the held folder.
struct Grants {
    std::function<bool(const std::string& folder)> begin;
    std::function<void(const std::string& folder)> end;
};
void setGrants(Grants grants);
void resetForTesting();

} // namespace NotificationAccess
