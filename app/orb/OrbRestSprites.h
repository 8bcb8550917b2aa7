#pragma once

#include "app/orb/WaterStack.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <cstddef>
#include <vector>

class OrbLayers;

// The orb's kept pictures, in the view's pixels: the glass body and the rim (drawn once per
// scale and compositor; their soft fills would cost every frame), and for the rest loop one
// picture of what lies on the water per loop frame and one of the glass with the waves per
// flip-book frame. The loop repeats every 6 s after its lead while the hub rests and the orb
// is not shrunk, so what lies on the water is the same picture at the same loop frame every
// cycle; the specks between the two turn at their own pace and are drawn every frame. A rest
// frame is then a copy, the specks and one blend, with nothing QPainter would hand to its
// threads. Main thread only.
class OrbRestSprites final {
public:
    // The most the kept rest frames may hold; past it (a high rest rate on a dense screen)
    // they are drawn every frame instead.
    static constexpr qsizetype kMaxBytes = 24 << 20;

    // Where the pictures lie: the view's size in pixels at `scale`, and the orb's square
    // in the view (points).
    struct Frame {
        QSize pixels;
        double scale = 1;
        QPointF squareOrigin;
    };

    explicit OrbRestSprites(OrbLayers& layers);

    // Draws the glass body and the rim at `scale` unless they are drawn at it already, for
    // the compositor as it is (without one, the glass lies on the backdrop).
    void followGlass(double scale);
    [[nodiscard]] const QImage& glass() const { return m_glass; }
    [[nodiscard]] const QImage& rim() const { return m_rim; }

    // Forgets the kept loop pictures: what they show changed.
    void clear();

    // What lies over the specks (the water's top, the hub, the icons, the rim) for the loop
    // frame nearest `now`, composed on first use, with the time it shows in `shownAt`; null
    // when the loop does not play or the hub moves, or the frames would not fit kMaxBytes.
    // `interval` is the rest loop's.
    [[nodiscard]] const QImage* above(double now, const Frame& frame, double interval, double& shownAt);
    // The glass and the waves' flip-book frame at `now`, composed on first use; null when
    // no level is baked or the frames would not fit kMaxBytes.
    [[nodiscard]] const QImage* waves(double now, const Frame& frame);
    // The whole rest frame at `now` into `picture` (the view's pixels, `frame`'s size) from
    // the two kept pictures with the specks turned between them; false, nothing drawn,
    // where either is missing.
    [[nodiscard]] bool compose(QImage& picture, double now, const Frame& frame, double interval, double& shownAt);

    // How many loop pictures were composed since made: what lies on the water, and the
    // glass with the waves under it.
    [[nodiscard]] int composed() const { return m_composed; }
    [[nodiscard]] int wavesComposed() const { return m_wavesComposed; }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    OrbLayers& m_layers;
    QImage m_glass; // the glass body and the rim, at the last scale drawn
    QImage m_rim;
    bool m_glassOverBackdrop = false;
    // One per frame of the 6-second loop at the rest rate, for one loop start and scale.
    std::vector<QImage> m_above;
    double m_aboveLoopStart = 0;
    double m_aboveScale = 0;
    int m_composed = 0;
    // One per flip-book frame of the water's shown level, while its key holds.
    std::vector<QImage> m_waves;
    WaterStack::WavesKey m_wavesKey;
    int m_wavesComposed = 0;

    [[nodiscard]] static QImage clearPicture(const Frame& frame);
};
