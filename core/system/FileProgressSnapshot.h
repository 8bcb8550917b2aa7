#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One sample of a file operation in progress (a copy, a download, an unpacking),
// as the copy watcher reads it in a watched folder. Plain data compared field by
// field; the copy rules decide what a card shows from it.
struct FileProgressSnapshot {
    std::optional<std::string> kind{};        // e.g. "NSProgressFileOperationKindCopying"
    std::optional<std::string> fileName{};    // last path component of the file
    std::optional<std::string> description{}; // a sentence that may name the file in curly quotes
    std::optional<std::int64_t> completedBytes{};
    std::optional<std::int64_t> totalBytes{};
    double fraction = 0; // as reported; the watcher replaces a non-finite value by 0
    std::string folderName{}; // last path component of the watched folder

    // completedBytes / totalBytes when both are known and total is above 0, else
    // fraction; clamped to 0...1, not-a-number giving 0.
    [[nodiscard]] double progress() const;

    // The same before clamping: what tells a finished operation from a stopped one.
    [[nodiscard]] double rawProgress() const;

    friend bool operator==(const FileProgressSnapshot&, const FileProgressSnapshot&) = default;
};
