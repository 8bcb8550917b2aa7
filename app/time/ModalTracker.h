#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>

#include <functional>
#include <vector>

// Counts the menus and dialogs that are open in the application (an event filter on
// qApp watching QMenu and QDialog show and hide), standing in for the run-loop mode that
// menu tracking and modal panels switch to: default-mode timers hold their firings while
// the count is above zero. Created on first use; main thread only (checked in debug builds).
class ModalTracker final : public QObject {
public:
    static ModalTracker& instance();

    [[nodiscard]] bool isModal() const { return m_open > 0; }
    // Called once each time the count returns to zero. The returned number is a handle
    // for removeResumeListener.
    int addResumeListener(std::function<void()> listener);
    void removeResumeListener(int handle);

    // For tests and for windows that run their own modal loop without a QMenu/QDialog.
    void enter();
    void leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ModalTracker();
    int m_open = 0;
    int m_nextHandle = 1;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
