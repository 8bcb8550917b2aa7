#pragma once

#include "app/effects/AbsorbPicture.h"
#include "app/effects/EffectCanvas.h"
#include "app/layers/FrameClock.h"
#include "app/orb/AbsorbEffect.h"
#include "app/panels/PlacementSpace.h"
#include "core/effects/AbsorbMotion.h"
#include "core/support/ThreadChecker.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class TimeSource;

// The one-second absorb played over the window a drop was let go on: an EffectCanvas laid
// exactly over the rectangle (its part on the screens), water spreading from the touch point to cover it, swirling,
// and drawing back into a small blob, with a splash ring at the start; `launch` at 0.82 s.
// The numbers are AbsorbMotion's (core), the frames AbsorbPicture's, made for each play and
// dropped at its end. Main thread only.
class AbsorbWindow final : public AbsorbEffect {
public:
    AbsorbWindow(TimeSource& time, FrameClock& frames, std::function<PlacementSpace()> space,
                 std::optional<EffectCanvas::Mode> mode = std::nullopt);
    ~AbsorbWindow() override;

    void play(QRectF over, QPointF at, std::function<void()> launch) override;

    [[nodiscard]] bool isPlaying() const { return m_clock.has_value(); }
    [[nodiscard]] double t() const { return m_t; }
    [[nodiscard]] EffectCanvas& canvas() { return m_canvas; }
    // What a play draws, in Qt's global space: the rectangle's part on the screens; empty
    // when nothing of it is drawn.
    [[nodiscard]] QRect shown() const { return m_picture ? m_shown : QRect(); }
    [[nodiscard]] const AbsorbPicture* picture() const { return m_picture ? &*m_picture : nullptr; }

    // The screens' rectangles in Qt's global space; by default Qt's screens.
    std::function<std::vector<QRect>()> screens;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void finish();
    void paintFrame(QPainter& painter);
    // What the frame at t covers, in Qt's global space (a picture is made).
    [[nodiscard]] QRect drawnAt(double t) const;

    TimeSource& m_time;
    FrameClock& m_frames;
    std::function<PlacementSpace()> m_space;
    QRect m_shown; // the drawn part of the rectangle (Qt global space)
    QPointF m_touch; // in the rectangle, top-left origin
    double m_t = 0;
    std::optional<AbsorbMotion::Clock> m_clock;
    std::function<void()> m_launch;
    std::uint64_t m_generation = 0;
    std::optional<AbsorbPicture> m_picture;
    EffectCanvas m_canvas;
    FrameClock::Subscription m_link;
};
