#pragma once

#include "core/support/Result.h"

#include <filesystem>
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

} // namespace PrivateFolder
