#pragma once

#include "app/effects/EffectCanvas.h"
#include "app/layers/FrameClock.h"
#include "app/orb/DropletEffect.h"
#include "app/panels/PlacementSpace.h"
#include "core/effects/DropMotion.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPointF>

#include <functional>
#include <list>
#include <memory>

class QPainter;
class TimeSource;
class Timer;

// The drop pulled out of the orb's hub, drawn on an EffectCanvas: a cyan disc with a
// gradient core and a highlight, grown with a wobble when it comes out, trailing the pointer
// on a spring and stretched along its motion, shrunk when it dries, flown on an arc into the
// orb. The motion's numbers are DropMotion's (core); frames come from the shared FrameClock,
// the dry's hide from a one-shot timer of the TimeSource. Pure drawing: it decides nothing.
// Main thread only; every callback it runs is its own or the caller's `then`.
class DropletWindow final : public DropletEffect {
public:
    struct Pose {
        QPointF position; // bottom-left space
        double angle = 0; // radians, y up
        double stretch = 0;
        double scale = 1;
    };

    // `pointer` reads the pointer in the bottom-left space; `space` the coordinate adapter.
    DropletWindow(TimeSource& time, FrameClock& frames, std::function<QPointF()> pointer,
                  std::function<PlacementSpace()> space, std::optional<EffectCanvas::Mode> mode = std::nullopt);
    ~DropletWindow() override;

    void begin() override;
    void hide() override;
    void dry(QPointF at) override;
    void fly(QPointF from, QPointF to, std::function<void()> then) override;

    [[nodiscard]] Pose pose() const { return m_pose; }
    [[nodiscard]] EffectCanvas& canvas() { return m_canvas; }
    [[nodiscard]] bool isFollowing() const { return m_following; }

    // Draws the drop at a pose, the position given in Qt's global space.
    static void paint(QPainter& painter, QPointF qtCentre, const Pose& pose);
    // The rectangle the drop covers at a pose (Qt global space), with a margin for edges.
    [[nodiscard]] static QRect bounds(QPointF qtCentre, const Pose& pose);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void place();
    void showCanvas();
    void run(std::function<void(double now, double dt)> body);
    void startScale(bool grow);
    // Draws the drop at its pose through a picture of its bounds, a few rows at a time.
    void paintFrame(QPainter& painter);

    TimeSource& m_time;
    FrameClock& m_frames;
    std::function<QPointF()> m_pointer;
    std::function<PlacementSpace()> m_space;
    Pose m_pose;
    QPointF m_velocity;
    bool m_following = false;
    double m_lastTick = 0;
    QImage m_picture; // the drop's bounds, drawn each frame (kept for the next)
    // The centre (Qt global space) and pose last drawn, while `m_placed`.
    bool m_placed = false;
    QPointF m_placedCentre;
    Pose m_placedPose;
    EffectCanvas m_canvas;
    std::unique_ptr<Timer> m_hideTimer;
    FrameClock::Subscription m_link;
    std::list<FrameClock::Subscription> m_helpers;
};
