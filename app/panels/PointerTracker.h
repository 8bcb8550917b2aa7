#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>
#include <QPoint>

#include <chrono>
#include <functional>

// Where the pointer is, in Qt's global pixels, without a round trip to the X server on
// every frame of a drag. While a button this application saw pressed is held, every move
// comes to the pressed window until the release, so the last move tells where the
// pointer is. Otherwise the pointer may be anywhere, and the window system is asked.
// A held pointer that told nothing for a second is asked about again (a grab another
// client broke sends no release). Main thread only.
class PointerTracker : public QObject {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Ask = std::function<QPoint()>;

    // Follows the application's mouse events from now on; `ask` is the window system's
    // answer (QCursor::pos()).
    explicit PointerTracker(Ask ask, Clock clock = &std::chrono::steady_clock::now);
    ~PointerTracker() override;

    // The tracker of the running application, made on first use.
    static PointerTracker& application();

    [[nodiscard]] QPoint position();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::chrono::seconds kTrustHeld {1};

    SORVANE_THREAD_CHECKER(m_threadChecker);
    Ask m_ask;
    Clock m_clock;
    bool m_held = false;
    QPoint m_last;
    std::chrono::steady_clock::time_point m_told;
};
