#pragma once

#include "core/support/Result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Whole-file reads and writes for the small state files in the support folder.
//
// A read takes only a regular file (links followed), opened without blocking and
// never more than a cap: a FIFO, a device, a folder or a huge file cannot hang or
// swell the process. A write goes to a temporary file "<name>.tmp-<pid>" that is
// created exclusively (never through a link) in the target's folder and renamed
// over the target, so a reader never sees half a file, a link at the target is
// replaced rather than followed, and nothing lands outside the folder. Writes go
// only into a private folder (PrivateFolder::isPrivate). Nothing here throws.
namespace AtomicFile {

// Far above any state file this system writes; anything larger is not ours.
inline constexpr std::size_t kMaxReadBytes = 4 * 1024 * 1024;

struct Contents {
    enum class State {
        ok,         // `bytes` holds the file
        missing,    // nothing at the path
        notRegular, // a FIFO, socket, device or folder: read as missing
        tooLarge,   // a regular file larger than the cap
        unreadable, // a regular file that could not be opened or read (`error`)
    };
    State state = State::missing;
    std::string bytes;
    std::error_code error;
};

// The file's bytes, or why there are none.
[[nodiscard]] Contents load(const std::filesystem::path& path, std::size_t maxBytes = kMaxReadBytes);

// The file's bytes, or nothing when load() finds anything but a readable regular
// file within the cap.
[[nodiscard]] std::optional<std::string> read(const std::filesystem::path& path,
                                              std::size_t maxBytes = kMaxReadBytes);

struct Failure {
    enum class Step {
        folderNotPrivate, // the folder is missing, a link, another user's, or others may write in it
        temporary,        // the temporary file could not be made
        write,            // writing or flushing it failed (a full disk)
        rename,           // it could not replace the target (a folder there)
    };
    Step step;
    std::error_code error; // none for folderNotPrivate
    std::filesystem::path path;
    // What the file keeps, as a person calls it: "the watched apps".
    std::string what;

    // Where and why: "/x/watch.json: No space left on device".
    [[nodiscard]] std::string description() const;
    // The whole line: "could not save the watched apps: /x/watch.json: No space left on device".
    [[nodiscard]] std::string message() const;
    // The same text for the same kind of failure of the same file, for logging once.
    [[nodiscard]] std::string kind() const;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// Writes `bytes` with the given permission bits; `what` names the file's contents for
// a person. The folder is not created here. A failure is logged as its message() the
// first time this kind of failure happens in the run (a save that fails on every drag
// says it once), and handed back: the caller decides whether anyone else hears of it.
[[nodiscard]] Result<void, Failure> save(const std::filesystem::path& path, std::string_view bytes,
                                         std::string_view what, unsigned mode = 0600);

// Removes the temporary files ("<name>.tmp-<pid>") that processes no longer alive
// left in `folder`, which must be private; returns their names. Logs once, and
// removes nothing, when the folder exists but is not private.
[[nodiscard]] std::vector<std::string> removeStale(const std::filesystem::path& folder);

} // namespace AtomicFile
