#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGINT and SIGTERM as events of the main loop. An ignored signal never reaches a
// signalfd on Linux, so both are blocked instead: block() must run in main() before
// QApplication starts any thread, so every thread inherits the mask and the default
// action can never run. The watcher then reads them from a signalfd on the main loop
// and calls its callback once per signal. Main thread only.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Blocks SIGINT and SIGTERM for the calling thread and every thread it starts later.
    static void block();

    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the signalfd could not be made (the signals then stay blocked).
    [[nodiscard]] bool isWatching() const { return m_fd >= 0; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
