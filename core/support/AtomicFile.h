#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reads and writes for the small state files in the support folder.
// A write goes to a temporary file beside the target and is renamed over it, so a
// reader never sees half a file and a crash never leaves a truncated one.
// Neither function throws: persistence never fails outward.
namespace AtomicFile {

// The file's bytes, or nothing when it is missing or unreadable.
[[nodiscard]] std::optional<std::string> read(const std::filesystem::path& path);

// Writes `bytes` with the given permission bits; returns false when it could not.
bool write(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

} // namespace AtomicFile
