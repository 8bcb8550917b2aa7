#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Runs `work` once on the next turn of the event loop, however often it is asked for before
// then: a burst of announcements becomes one refresh. A run still waiting when this goes is
// dropped. Main thread only.
class NextTurn final {
public:
    explicit NextTurn(std::function<void()> work);
    ~NextTurn();
    NextTurn(const NextTurn&) = delete;
    NextTurn& operator=(const NextTurn&) = delete;

    void request();
    [[nodiscard]] bool isPending() const { return m_pending; }

private:
    std::function<void()> m_work;
    // The queued run goes with it.
    std::unique_ptr<QObject> m_context;
    bool m_pending = false;
};
