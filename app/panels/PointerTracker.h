#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>
#include <QPoint>

#include <chrono>
#include <functional>
#include <optional>

// Where the pointer is, in Qt's global pixels, without ever waiting for the X server: a
// frame of a drag would otherwise wait for a round trip, and a frozen server would hold
// the main thread (and every reply of the socket) for as long as it stays frozen.
//
// While a button this application saw pressed is held, every move comes to the pressed
// window until the release, so the last move tells where the pointer is. Otherwise the
// pointer may be anywhere: the window system is asked without waiting, and the newest of
// its last answer and the last move is told; until a first answer comes, the last move
// (or the origin). A held pointer that told nothing for a second is asked about again (a
// grab another client broke sends no release). Main thread only.
class PointerTracker : public QObject {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The window system's newest answer since the last call, if one came, with the time
    // its question was sent; asks again when no question is waiting. Never waits.
    struct Answer {
        QPoint position;
        std::chrono::steady_clock::time_point askedAt;
    };
    using Ask = std::function<std::optional<Answer>()>;

    // Follows the application's mouse events from now on.
    explicit PointerTracker(Ask ask, Clock clock = &std::chrono::steady_clock::now);
    ~PointerTracker() override;

    // The tracker of the running application, made on first use: on X it asks Qt's
    // connection without waiting; elsewhere QCursor::pos(), which does not wait there.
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
    std::chrono::steady_clock::time_point m_told {};
};
