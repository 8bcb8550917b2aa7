#pragma once

#include "core/support/ThreadChecker.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QWidget;
class TimeSource;
class Timer;

// The orb's hub tooltip. The panel never becomes the active window, and Qt's own tooltips
// wait for one, so the orb times and shows its tooltip itself: only over the hub's circle,
// once the pointer has rested there for the style's tooltip delay (which starts again while
// the pointer moves, as Qt times its own); gone when the pointer leaves the hub or presses.
// Main thread only.
class OrbTooltip final {
public:
    OrbTooltip(QWidget& view, TimeSource& time);
    ~OrbTooltip();

    OrbTooltip(const OrbTooltip&) = delete;
    OrbTooltip& operator=(const OrbTooltip&) = delete;

    [[nodiscard]] static QString hubText();
    // The tooltip for a point of the orb's square (top-left origin): the hub's text over
    // the hub, else none.
    [[nodiscard]] static QString textAt(QPointF local);

    // The pointer is at `local` (the square's space, whose origin lies at `squareOrigin` in
    // the view), or gone when none; `global` is where it is on the screen.
    void follow(std::optional<QPointF> local, QPoint global, QPointF squareOrigin);
    void hide();

    [[nodiscard]] bool isShown() const;
    [[nodiscard]] bool isPending() const;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    QWidget& m_view;
    std::unique_ptr<Timer> m_delay;
    bool m_shown = false;
    QPoint m_at;  // global
    QRect m_hub;  // the hub's square in the view, where the tooltip stays
};
