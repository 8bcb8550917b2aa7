/*
 * Keeps one record per running operation: `began` creates it, `update` refreshes it and may post,
 * `ended` removes it. Updates and endings for an unknown id do nothing.
 */
#include "core/system/CopyTracker.h"

#include "core/system/CopyWidgets.h"

void CopyTracker::began(const std::string& id, const FileProgressSnapshot& snapshot, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_operations[id] = Operation {now, snapshot, std::nullopt, std::nullopt};
}

std::vector<Command> CopyTracker::update(const std::string& id, const FileProgressSnapshot& snapshot, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = m_operations.find(id);
    if (it == m_operations.end())
        return {};
    Operation& op = it->second;
    op.snapshot = snapshot;
    if (now - op.startedAt < CopyWidgets::kMinimumSeconds)
        return {};
    // With a first post at second 1 and an unchanged snapshot, an update at second 5 posts nothing
    // and one at second 11 posts again.
    const bool due = !op.postedAt || now - *op.postedAt >= kRefreshEvery;
    if (op.posted && *op.posted == snapshot && !due)
        return {};
    op.posted = snapshot;
    op.postedAt = now;
    return {Command::post(CopyWidgets::widget(id, snapshot))};
}

std::vector<Command> CopyTracker::ended(const std::string& id, double /*now*/)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = m_operations.find(id);
    if (it == m_operations.end())
        return {};
    // The erase invalidates `it`, so the record is moved out first.
    const Operation op = std::move(it->second);
    m_operations.erase(it);
    if (!op.postedAt)
        return {};
    return {Command::post(CopyWidgets::finished(id, op.snapshot))};
}
