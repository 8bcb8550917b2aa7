#include "app/effects/DropletWindow.h"

#include "app/effects/RowBands.h"
#include "app/panels/PlacementSpace.h"
#include "app/time/TimeSource.h"
#include "app/view/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Rows of the drop drawn at a time: its discs' antialiased edges make up to about twenty spans a
// row, and QPainter hands a fill of more than 95 to its thread pool (eight rows already do in
// some of the drop's poses).
constexpr int kPaintRows = 4;

} // namespace

DropletWindow::DropletWindow(TimeSource& time, FrameClock& frames, std::function<QPointF()> pointer,
                             std::function<PlacementSpace()> space, std::optional<EffectCanvas::Mode> mode)
    : m_time(time)
    , m_frames(frames)
    , m_pointer(std::move(pointer))
    , m_space(std::move(space))
    , m_canvas([this](QPainter& p) { paintFrame(p); }, mode)
    , m_hideTimer(time.makeTimer(Timer::Precision::Precise))
{
    m_hideTimer->onFire = [this] { hide(); };
}

DropletWindow::~DropletWindow() = default;

void DropletWindow::paint(QPainter& painter, QPointF qtCentre, const Pose& pose)
{
    const auto m = DropMotion::transform(pose.angle, pose.stretch, pose.scale);
    // The map is built with y up; on screen y grows down, so the off-diagonal terms flip.
    const QTransform t(m.m11, -m.m21, -m.m12, m.m22, qtCentre.x(), qtCentre.y());
    painter.save();
    painter.setTransform(t, true);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = DropMotion::kSize / 2;
    painter.setPen(QPen(SystemColors::white(0.45), 1));
    painter.setBrush(SystemColors::cyan(0.2));
    painter.drawEllipse(QPointF(0, 0), r - 0.5, r - 0.5);
    QLinearGradient core(QPointF(0, -16), QPointF(0, 16));
    core.setColorAt(0, SystemColors::cyan(0.95));
    core.setColorAt(1, SystemColors::blue(0.75));
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    painter.drawEllipse(QPointF(0, 0), 16, 16);
    painter.setBrush(SystemColors::white(0.7));
    painter.drawRoundedRect(QRectF(-7 - 5, -9 - 3, 10, 6), 3, 3);
    painter.restore();
}

void DropletWindow::paintFrame(QPainter& painter)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF centre = m_space().toQt(m_pose.position);
    const QRect area = bounds(centre, m_pose);
    if (area.isEmpty())
        return;
    // QPainter hands a fill of more than 95 spans to its thread pool, which the drop's
    // antialiased discs pass at full height: they are drawn a few rows at a time into a
    // picture of their own, then copied (the surface is clear under the drop, so the copy
    // is what drawing over it would make).
    if (m_picture.width() < area.width() || m_picture.height() < area.height())
        m_picture = QImage(area.size().expandedTo(m_picture.size()), QImage::Format_ARGB32_Premultiplied);
    const QRect inPicture(QPoint(0, 0), area.size());
    for (int y = 0; y < area.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(m_picture.scanLine(y)), area.width(), QRgb {0});
    RowBands::paint(
        m_picture, inPicture,
        [&](QPainter& p) {
            p.translate(-area.topLeft());
            paint(p, centre, m_pose);
        },
        kPaintRows);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int top = 0; top < area.height(); top += RowBands::kRows) {
        const int rows = std::min(RowBands::kRows, area.height() - top);
        painter.drawImage(QPoint(area.left(), area.top() + top), m_picture, QRect(0, top, area.width(), rows));
    }
    painter.restore();
}

QRect DropletWindow::bounds(QPointF qtCentre, const Pose& pose)
{
    const double reach = DropMotion::kSize / 2 * std::abs(pose.scale) * (1 + std::abs(pose.stretch)) + 3;
    if (!std::isfinite(reach) || !std::isfinite(qtCentre.x()) || !std::isfinite(qtCentre.y()))
        return {};
    return QRectF(qtCentre.x() - reach, qtCentre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

void DropletWindow::place()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPointF centre = m_space().toQt(m_pose.position);
    // A drop held still after it has grown draws the very same pixels again: only what the
    // X server missed is drawn.
    if (m_placed && centre == m_placedCentre && m_pose.angle == m_placedPose.angle
        && m_pose.stretch == m_placedPose.stretch && m_pose.scale == m_placedPose.scale) {
        m_canvas.redrawMissed();
        return;
    }
    m_placed = true;
    m_placedCentre = centre;
    m_placedPose = m_pose;
    m_canvas.setDrawn(bounds(centre, m_pose));
}

void DropletWindow::showCanvas()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_placed = false;
    // Screens added or moved since the last time are covered.
    m_canvas.show(EffectCanvas::screensUnion(), bounds(m_space().toQt(m_pose.position), m_pose));
}

void DropletWindow::run(std::function<void(double now, double dt)> body)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    m_lastTick = m_time.mediaTime();
    m_link = m_frames.subscribe([this, body = std::move(body)](double now) {
        const double dt = DropMotion::frameStep(m_lastTick, now);
        m_lastTick = now;
        body(now, dt);
    });
}

void DropletWindow::startScale(bool grow)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double t0 = m_time.mediaTime();
    const double s0 = m_pose.scale;
    // Finished helpers leave their slot empty; keep only the running ones.
    std::erase_if(m_helpers, [](const FrameClock::Subscription& s) { return !s.isActive(); });
    m_helpers.emplace_back();
    const auto slot = std::prev(m_helpers.end());
    *slot = m_frames.subscribe([this, t0, s0, grow, slot](double now) {
        const double elapsed = now - t0;
        m_pose.scale = grow ? DropMotion::growScale(s0, elapsed) : DropMotion::shrinkScale(s0, elapsed);
        // While the drop follows the pointer the follow's own tick comes after this one (it
        // subscribed later) and draws the frame with the new scale: drawn here too it would
        // be drawn twice a tick.
        if (!m_following)
            place();
        const double length = grow ? DropMotion::kGrowSeconds : DropMotion::kShrinkSeconds;
        if (elapsed >= length)
            slot->reset(); // the last use of this callback
    });
}

void DropletWindow::begin()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_hideTimer->stop();
    m_pose.position = m_pointer();
    m_velocity = {};
    m_pose.scale = DropMotion::kGrowFrom;
    m_pose.stretch = 0;
    showCanvas();
    startScale(true);
    m_following = true;
    run([this](double, double dt) {
        DropMotion::Follow s {PlacementSpace::plainPoint(m_pose.position), PlacementSpace::plainPoint(m_velocity),
                              m_pose.angle, m_pose.stretch};
        const QPointF pointer = m_pointer();
        if (std::isfinite(pointer.x()) && std::isfinite(pointer.y()))
            s = DropMotion::follow(s, PlacementSpace::plainPoint(pointer), dt);
        m_pose.position = PlacementSpace::qtPoint(s.position);
        m_velocity = PlacementSpace::qtPoint(s.velocity);
        m_pose.angle = s.angle;
        m_pose.stretch = s.stretch;
        place();
    });
}

void DropletWindow::fly(QPointF from, QPointF to, std::function<void()> then)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    m_hideTimer->stop();
    m_following = false;
    m_pose.stretch = DropMotion::kFlyStretch;
    m_pose.scale = 1;
    m_pose.position = from;
    const double t0 = m_time.mediaTime();
    showCanvas();
    run([this, t0, a = PlacementSpace::plainPoint(from), b = PlacementSpace::plainPoint(to),
         then = std::move(then)](double now, double) mutable {
        const auto f = DropMotion::flight(a, b, now - t0);
        m_pose.position = PlacementSpace::qtPoint(f.position);
        m_pose.angle = f.angle;
        m_pose.scale = f.scale;
        place();
        if (f.done) {
            auto callback = std::move(then);
            hide(); // ends this subscription: nothing of it runs after the callback
            if (callback)
                callback();
        }
    });
}

void DropletWindow::dry(QPointF at)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    m_following = false;
    m_pose.position = at;
    showCanvas();
    startScale(false);
    m_hideTimer->start(DropMotion::kHideAfterDry, Timer::Repeat::Once);
}

void DropletWindow::hide()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_link.reset();
    m_following = false;
    m_placed = false;
    m_canvas.hide();
}
