#pragma once

#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class BlockingWorker;

// Whether assistive technologies are switched on for the session: the accessibility
// bus's org.a11y.Status.IsEnabled on the session bus. Linux grants no per-program trust,
// so this stands in for it. The question goes out asynchronously with a time-out of
// kTimeoutMs, so callers that poll (the setup window, every second while it shows)
// never wait on the bus: isEnabled() answers the last answer at once and asks anew when
// no question is on its way; `answered` tells when an answer came. No session bus, no
// accessibility bus or no answer reads as false. The session bus itself is reached on
// a worker thread (SystemBus::connectIfAnswering): until it is, the answer is false
// and the first question goes out once it is. Main thread only.
class AccessibilityStatus final : public QObject {
public:
    static constexpr int kTimeoutMs = 1000;

    explicit AccessibilityStatus(QDBusConnection bus, QObject* parent = nullptr);
    // A status whose bus is reached by `connect` on a worker thread, since reaching it
    // may wait; asked as soon as it is connected.
    explicit AccessibilityStatus(std::function<QDBusConnection()> connect, QObject* parent = nullptr);
    ~AccessibilityStatus() override;

    // The session bus's, made on first use (and asked once connected) and kept for the run.
    [[nodiscard]] static AccessibilityStatus& session();

    [[nodiscard]] bool isEnabled();
    // Sends the question unless one is on its way.
    void ask();
    [[nodiscard]] bool isAsking() const { return m_asking; }

    // Each answer (or failure), with the value it gives; a look from inside reads it
    // without asking again.
    Signal<bool> answered;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    QDBusConnection m_bus;
    bool m_enabled = false;
    bool m_asking = false;
    std::unique_ptr<BlockingWorker> m_worker; // last: its answer reaches the members above
};
