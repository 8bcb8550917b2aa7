#pragma once

#include "core/system/FileProgressSnapshot.h"
#include "core/model/Command.h"
#include "core/support/ThreadChecker.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Decides when a copy card is first shown, refreshed and finished. The first
// card comes at the first update at least one second after the operation began
// (shorter operations leave no trace); after that a card is posted whenever the
// snapshot changed, and otherwise every 10 seconds so that it outlives its
// 60-second lifetime. Main thread only (checked in debug builds).
class CopyTracker final {
public:
    static constexpr double kRefreshEvery = 10.0;

    // Starts following `id` at `now`, replacing any earlier operation of that id. No card yet.
    void began(const std::string& id, const FileProgressSnapshot& snapshot, double now);

    // A new sample; at most one post of the running card.
    [[nodiscard]] std::vector<Command> update(const std::string& id, const FileProgressSnapshot& snapshot,
                                              double now);

    // The operation ended: the done or stopped card from its latest sample, when a
    // card was ever posted for it; nothing otherwise.
    [[nodiscard]] std::vector<Command> ended(const std::string& id, double now);

    [[nodiscard]] size_t count() const { return m_operations.size(); }

private:
    struct Operation {
        double startedAt = 0;
        FileProgressSnapshot snapshot;
        std::optional<FileProgressSnapshot> posted;
        std::optional<double> postedAt;
    };
    std::map<std::string, Operation> m_operations;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
