#pragma once

#include "core/support/Result.h"
#include "core/support/UniqueFD.h"

#include <filesystem>
#include <string>
#include <system_error>

// Folders that only their user may enter: the support folder, the socket's folder.
namespace PrivateFolder {

struct Failure {
    std::error_code error;
    std::filesystem::path at; // the folder that could not be made
};

// Makes `folder` and every missing folder above it, each new one with mode 0700
// whatever the umask. Folders that exist already are left exactly as they are.
// Never throws.
[[nodiscard]] Result<void, Failure> create(const std::filesystem::path& folder);

// True only when the entry at `path` itself (lstat: a symbolic link never counts) is
// a directory owned by the real user id whose mode has neither group- nor
// other-write set: nobody else can put, swap or remove a file in it. False on any
// failure. Files are written, and the socket is put, only in such folders.
[[nodiscard]] bool isPrivate(const std::filesystem::path& path);

// Why a folder cannot be trusted: the entry met on the way and what is wrong with it.
struct Untrusted {
    std::string at;  // the entry as reached, links resolved up to it
    std::string why; // "is a link of another user's", "is a folder others can write in"...
};

// Opens `folder` (O_PATH) walking it one entry at a time from the root, relative
// paths from the working folder, following links by hand, and answers the descriptor
// only when nobody but the user and root can change where the walk ends: every
// folder on the way, those holding links included, is owned by the user or root and
// not writable by group or others (a root-owned folder with the sticky bit, like
// /tmp, may be: nobody can move another's entry in it); every link is owned by the
// user or root; and the folder reached is private as isPrivate says. The checks are
// made on the opened entries themselves, so a link re-pointed after the walk changes
// nothing for the descriptor: the socket is bound or reached through it
// ("/proc/self/fd/N/name"), never through the path again. Never throws.
[[nodiscard]] Result<UniqueFD, Untrusted> openTrusted(const std::filesystem::path& folder);

} // namespace PrivateFolder
