#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGINT and SIGTERM as events of the main loop. The handlers only write the signal's
// number, one byte, to a socket pair; a notifier on the other end calls the callback
// once per signal on the main thread. The signal mask is left alone, so processes
// started from here (apps, xdg-open) get the default behaviour of both signals after
// exec.
//
// install() puts the handlers in place early (main() calls it first), so a signal that
// arrives before the watcher exists waits in the pair instead of ending the process;
// from then on the signals' default actions never run. The watcher installs them
// itself when that has not happened. One watcher per process; a second one watches
// nothing (isWatching() false). When the watcher goes, the previous handlers come
// back. Main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Makes the socket pair and installs both handlers, once; true when both are in
    // place.
    [[nodiscard]] static bool install();

    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up, or another watcher
    // reads the signals.
    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

private:
    static void uninstall();
    void readSignals();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
