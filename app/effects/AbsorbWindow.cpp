#include "app/effects/AbsorbWindow.h"

#include "app/time/TimeSource.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

AbsorbWindow::AbsorbWindow(TimeSource& time, FrameClock& frames, std::function<PlacementSpace()> space,
                           std::optional<EffectCanvas::Mode> mode)
    : m_time(time)
    , m_frames(frames)
    , m_space(std::move(space))
    , m_canvas([this](QPainter& p) { paintFrame(p); }, mode)
{
    m_canvas.setPaintCovers(true);
    screens = [] {
        std::vector<QRect> all;
        for (const QScreen* screen : QGuiApplication::screens())
            all.push_back(screen->geometry());
        return all;
    };
}

AbsorbWindow::~AbsorbWindow() = default;

void AbsorbWindow::paintFrame(QPainter& painter)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_picture)
        return;
    painter.save();
    painter.translate(m_shown.topLeft());
    m_picture->paint(painter, m_t);
    painter.restore();
}

QRect AbsorbWindow::drawnAt(double t) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_picture->area(t).translated(m_shown.topLeft());
}

void AbsorbWindow::play(QRectF over, QPointF at, std::function<void()> launch)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    finish();
    const PlacementSpace space = m_space();
    const QRect rect = space.toQtRounded(over);
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
        return;
    m_touch = QPointF(at.x() - over.left(), over.bottom() - at.y());
    m_t = 0;
    // Only what lies on a screen is drawn, so the pictures never outgrow the screens however
    // large the window. Nothing on a screen (or a rectangle that rounds to nothing) still
    // plays the clock: the drop launches all the same and the app is watched.
    QRect shown;
    if (!rect.isEmpty() && screens)
        for (const QRect& screen : screens())
            shown |= rect.intersected(screen);
    if (!shown.isEmpty()) {
        m_picture.emplace(rect.size(), m_touch, shown.translated(-rect.topLeft()));
        m_shown = QRect(rect.topLeft() + m_picture->origin(), m_picture->size());
        // Each frame repaints only what it and the frame before cover; the rest of the window
        // stays clear from before.
        m_canvas.show(m_shown, drawnAt(0));
    }
    m_launch = std::move(launch);
    m_clock.emplace(m_time.mediaTime());
    const std::uint64_t generation = ++m_generation;
    m_link = m_frames.subscribe([this, generation](double now) {
        AbsorbWindow* self = this; // the callback may end with its subscription below
        if (!self->m_clock)
            return;
        const auto tick = self->m_clock->tick(now);
        self->m_t = tick.t;
        if (self->m_picture)
            self->m_canvas.setDrawn(self->drawnAt(tick.t));
        if (tick.launch) {
            auto launch = std::move(self->m_launch);
            self->m_launch = nullptr;
            if (launch)
                launch(); // may start another play, which ends this one
        }
        if (tick.finished && self->m_generation == generation)
            self->finish();
    });
}

void AbsorbWindow::finish()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    m_launch = nullptr;
    m_clock.reset();
    m_canvas.hide();
    m_picture.reset();
}
