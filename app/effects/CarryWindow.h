#pragma once

#include "app/effects/EffectCanvas.h"
#include "app/layers/FrameClock.h"
#include "app/orb/CarryEffect.h"
#include "app/panels/PlacementSpace.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPointF>

#include <functional>
#include <list>
#include <optional>

class QPainter;
class TimeSource;

// The app icon carried out of the orb, drawn on an EffectCanvas: a 46-point image with a
// soft shadow below it (blurred once per carry), popped from 0.9 to 1.15 when picked,
// following the pointer each frame, dimmed to 0.6 while `isOutside` answers true, and at
// the release shrunk away or faded where it is. The numbers are CarryMotion's (core); the
// opacity change runs from the value shown at that moment. At most the 8 most recent
// animations are kept. Main thread only; no failure path.
class CarryWindow final : public CarryEffect {
public:
    CarryWindow(TimeSource& time, FrameClock& frames, std::function<QPointF()> pointer,
                std::function<PlacementSpace()> space, std::optional<EffectCanvas::Mode> mode = std::nullopt);
    ~CarryWindow() override;

    void setIsOutside(std::function<bool(QPointF)> isOutside) override;
    void begin(const QIcon& icon, QPointF at) override;
    void removed(QPointF at) override;
    void returned() override;

    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] double opacity() const;
    [[nodiscard]] bool outside() const { return m_outside; }
    [[nodiscard]] bool isFollowing() const { return m_link.isActive(); }
    [[nodiscard]] std::size_t animationCount() const { return m_helpers.size(); }
    [[nodiscard]] QPointF position() const { return m_position; }
    [[nodiscard]] EffectCanvas& canvas() { return m_canvas; }

    // Draws the icon and its shadow centred at a point of Qt's global space.
    static void paint(QPainter& painter, QPointF qtCentre, const QImage& image, const QImage& shadow, double scale,
                      double opacity);
    // The shadow of an icon image: its alpha in black at 0.35, blurred with radius 8 points.
    [[nodiscard]] static QImage shadowOf(const QImage& image);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void animate(double duration, std::function<void(double t)> step, std::function<void()> done);
    void place();
    [[nodiscard]] QRect bounds() const;

    TimeSource& m_time;
    FrameClock& m_frames;
    std::function<QPointF()> m_pointer;
    std::function<PlacementSpace()> m_space;
    std::function<bool(QPointF)> m_isOutside = [](QPointF) { return false; };
    QImage m_image;
    QImage m_shadow;
    QPointF m_position; // bottom-left space
    double m_scale = 1;
    bool m_outside = false;
    // The opacity tween: from, to, start time and length.
    double m_opacityFrom = 1, m_opacityTo = 1, m_opacityStart = 0, m_opacityLength = 0;
    EffectCanvas m_canvas;
    FrameClock::Subscription m_link;
    std::list<FrameClock::Subscription> m_helpers;
};
