#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Every file location of the system, and the test of a folder private to the user.
//
// Each location is computed afresh on every call from the environment; nothing is
// cached and asking for a path never creates a folder. No function here throws or
// reports a failure: a bad environment falls back to the defaults, a failed check
// answers false, a failed copy is skipped.
//
// Every function that reads the environment takes an `Environment` (defaulting to
// the process's own), so tests can hand in their own variables instead of
// changing the process environment. Thread-safe: no shared state.
namespace HUDPaths {

// Looks up one environment variable: its value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment (getenv).
[[nodiscard]] Environment processEnvironment();

// The value of `name` when it is set and not empty; an empty value counts as absent.
[[nodiscard]] std::optional<std::string> variable(const Environment& env, const std::string& name);

// The user's home folder: HOME when set and not empty, else the password database's
// entry for the real user id, else "/".
[[nodiscard]] std::string home(const Environment& env = processEnvironment());

// The user's temporary folder: TMPDIR when set and not empty, else "/tmp".
[[nodiscard]] std::string temporary(const Environment& env = processEnvironment());

// Where a desktop user's applications keep their data: XDG_DATA_HOME when it is an
// absolute path, else home + "/.local/share".
[[nodiscard]] std::string dataHome(const Environment& env = processEnvironment());

// Where a desktop user's applications keep their settings: XDG_CONFIG_HOME when it
// is an absolute path, else home + "/.config".
[[nodiscard]] std::string configHome(const Environment& env = processEnvironment());

// The support folder: SORVANE_HOME verbatim when set and not empty, else
// dataHome + "/Sorvane".
[[nodiscard]] std::string folder(const Environment& env = processEnvironment());

// The command socket: SORVANE_SOCKET verbatim (no length test) when set and not
// empty, else socketPath(folder + "/hud.sock", TMPDIR) when TMPDIR is set, isPrivateFolder
// and reached only through folders and links of the user's or root's
// (PrivateFolder::openTrusted), else socketPath(folder + "/hud.sock", "") (no temporary
// candidate).
[[nodiscard]] std::string socket(const Environment& env = processEnvironment());

// The widget order file: SORVANE_LAYOUT verbatim when set and not empty, else
// folder + "/layout.json".
[[nodiscard]] std::string layout(const Environment& env = processEnvironment());

// The folder of an earlier installation: home + "/.vintrel".
[[nodiscard]] std::string legacyFolder(const Environment& env = processEnvironment());

// The state files copied from the legacy folder, in copy order.
[[nodiscard]] const std::vector<std::string>& legacyFiles();

// A socket address holds at most this many bytes of path (the NUL makes 104).
inline constexpr std::size_t kMaxSocketPathBytes = 103;

// Where the socket can go within the address limit: `preferred` when it has at most
// 103 bytes; else "sorvane.sock" in `temporary` (one slash between) when that fits;
// else "/tmp/sorvane-<uid>/hud.sock" with the process's real user id. An empty
// `temporary` has no candidate there and goes to the last choice.
[[nodiscard]] std::string socketPath(const std::string& preferred, const std::string& temporary);
[[nodiscard]] std::string socketPath(const std::string& preferred, const std::string& temporary, uid_t uid);

// True only when the entry at `path` itself (lstat: a symbolic link never counts) is
// a directory owned by the real user id whose mode has neither group- nor
// other-write set. False on any failure.
[[nodiscard]] bool isPrivateFolder(const std::string& path);

// Copies each legacy file that exists in `from` and is missing in `to`, creating
// `to` (mode 0700 for each folder made) when a file is copied. An existing target is
// never overwritten and the legacy folder is never changed. Absent folders mean
// legacyFolder() and folder() of `env`. Returns the names copied, in list order.
[[nodiscard]] std::vector<std::string> migrateLegacy(const std::optional<std::string>& from = std::nullopt,
                                       const std::optional<std::string>& to = std::nullopt,
                                       const Environment& env = processEnvironment());

} // namespace HUDPaths
