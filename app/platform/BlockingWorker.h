#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

// One thread for calls that may block on outside systems (statvfs of a mount whose
// server stopped answering, walking /proc while a process's files sit on one): the
// jobs run there one at a time, in order, and each result is handed back to this
// object's thread through its event loop, never inside run(). Users keep at most one
// job of a kind queued, so a job that never returns holds back only its kind.
// Destroyed, it drops the results still to come; a job still running then is left
// to finish on its own (joining it could hang the quit). run() from the owning
// thread only; the jobs must not touch what the owning thread owns.
class BlockingWorker final : public QObject {
public:
    explicit BlockingWorker(QObject* parent = nullptr);
    ~BlockingWorker() override;

    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;

    // Runs `job` on the worker thread, then `done(result)` on this object's thread.
    template <typename Job, typename Done>
    void run(Job job, Done done)
    {
        SORVANE_CHECK_THREAD(m_threadChecker);
        post([job = std::move(job), done = std::move(done)]() mutable -> std::function<void()> {
            auto result = job();
            return [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); };
        });
    }

    // Jobs queued or running.
    [[nodiscard]] std::size_t pending() const;

private:
    struct State;
    void post(std::function<std::function<void()>()> job);
    static void loop(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
