#pragma once

#include "core/support/Signal.h"
#include "core/system/FileProgressSnapshot.h"

#include <optional>
#include <string>
#include <vector>

// File operations in progress inside watched folders: a stand-in for the progress
// reports other processes would publish. An operation is published once under an
// id, can be sampled while it lasts, and is withdrawn once. Everything is
// delivered on the main thread; the signals are never emitted inside watch() or sample().
class FileProgressFeed {
public:
    virtual ~FileProgressFeed() = default;

    // Follows exactly these folders from now on (not their subfolders); folders
    // that cannot be watched are skipped. Operations in folders no longer watched
    // are withdrawn.
    virtual void watch(const std::vector<std::string>& folders) = 0;

    // The number of folders actually watched.
    [[nodiscard]] virtual std::size_t watchedCount() const = 0;

    // The current state of a published operation: still answered inside `withdrawn`
    // (its last state), none after.
    [[nodiscard]] virtual std::optional<FileProgressSnapshot> sample(const std::string& id) = 0;

    // An operation began in the folder of that last path component.
    Signal<const std::string& /*id*/, const std::string& /*folderName*/> published;
    // It ended: the file was closed after writing, renamed, deleted, or stopped growing.
    Signal<const std::string& /*id*/> withdrawn;
};
