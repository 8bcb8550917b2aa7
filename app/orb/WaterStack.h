#pragma once

#include "app/orb/WaterBaker.h"
#include "app/raster/SpeckRaster.h"
#include "core/orb/WaterLevels.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class TimeSource;
class Timer;

// The water behind the orb's icons: a baked 6-second loop of wave pictures per agitation
// level (0.16 handed to the baker as soon as the size is known, 0.45 and 1.0 4 and 7
// seconds later, or when first asked for), played as a flip-book and tilted by the physics' water
// tilt; three rings of specks turned by the water's angle, or turning on their own while
// the simulation sleeps (blended by the stack itself, only where specks fall, when the
// painter draws plainly on a picture); a highlight and darkened rim on top. Everything is clipped to the
// water's circle, inset 1.7 points in the orb's square.
//
// A bake that comes back after the size or scale changed is dropped. Until a level's
// bake is installed the level shown before stays; until the first is in, the waves are
// left out (the specks and the top still show) and `shownChanged` tells when they come.
// Nothing is drawn before the first `configure` with a usable size.
//
// Main thread only (the bake runs on the baker's worker and comes back here).
class WaterStack final {
public:
    static constexpr double kFirstPrepare = 4; // seconds after configure: level 0.45
    static constexpr double kSecondPrepare = 7; // level 1.0
    // Drawn larger than this many times their pixels, the rings are turned by QPainter.
    static constexpr double kMostSpeckMagnification = 8;

    WaterStack(TimeSource& time, WaterBaker& baker);
    ~WaterStack();
    WaterStack(const WaterStack&) = delete;
    WaterStack& operator=(const WaterStack&) = delete;

    // Rebuilds everything for a new size or scale (points, pixels per point); the same
    // values again, or a width of 1 point or less, do nothing.
    void configure(QSizeF size, double scale);
    // Shows the baked level nearest to the agitation, baking it first when needed.
    void setLevel(double agitation);
    // One frame: the waves tilt by `tilt` radians, each speck ring turns with `angle`.
    void update(double tilt, double angle);
    // Hands the rings to free-running turns at the water's swirl (radians per second),
    // continuing from `angle`; rings slower than 0.001 stay still.
    void startTurning(double swirl, double angle);
    // Ends the free turns, keeping each ring where it shows now, so that the next
    // `update` continues from there.
    void stopTurning(double angle);

    void paint(QPainter& painter, double now) const;
    // The two halves of `paint`: the tilted flip-book frame, then the specks and the top.
    void paintWaves(QPainter& painter, double now) const;
    void paintSurface(QPainter& painter, double now) const;
    // The two halves of `paintSurface`: the specks as they turn, and the top, which stays
    // the same picture for a size and scale.
    void paintSpecks(QPainter& painter, double now) const;
    void paintTop(QPainter& painter) const;
    // The flip-book frame `paintWaves` shows at `now`, none before a level is baked; with
    // the same `wavesKey` the same index is the same picture.
    [[nodiscard]] std::optional<std::size_t> wavesIndex(double now) const;
    [[nodiscard]] std::size_t wavesCount() const;
    struct WavesKey {
        int level = -1;
        double tilt = 0;
        double start = 0;
        double scale = 0;
        friend bool operator==(const WavesKey&, const WavesKey&) = default;
    };
    [[nodiscard]] WavesKey wavesKey() const;

    [[nodiscard]] QSizeF size() const { return m_size; }
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] double shownLevel() const { return WaterLevels::kLevels[static_cast<std::size_t>(m_shown)]; }
    [[nodiscard]] bool hasLevel(double level) const;
    [[nodiscard]] bool isBaking(double level) const;
    [[nodiscard]] bool isTurning(int ring) const { return m_turns[static_cast<std::size_t>(ring)].has_value(); }
    // The angle (radians, counter-clockwise as seen) ring `ring` shows at `now`.
    [[nodiscard]] double ringAngle(int ring, double now) const;
    [[nodiscard]] double tilt() const { return m_tilt; }
    // Bytes of every picture held (flip-books, specks and their coverage, top).
    [[nodiscard]] std::size_t memoryBytes() const;

    // The waves that `paintWaves` shows changed without a call here: the shown level's
    // bake came in.
    Signal<> shownChanged;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    struct FlipBook {
        std::vector<QImage> frames;
        double start = 0;
    };
    struct Turn {
        double from = 0;  // the ring's angle when the turn began
        double speed = 0; // radians per second
        double begin = 0;
    };

    void prepare(int level);
    // Blends the turned rings at `now`, clipped to `below`, straight into the picture the
    // painter draws on; false, having drawn nothing, where the painter's state does not
    // allow it (a clip, a turn, another kind of target or blend).
    bool paintSpecksInto(QPainter& painter, double now, QRectF below) const;
    void install(int level, std::vector<QImage> frames);
    [[nodiscard]] double ringSpeed(int ring) const;

    TimeSource& m_time;
    WaterBaker& m_baker;
    std::array<std::optional<FlipBook>, 3> m_levels;
    std::array<bool, 3> m_baking {};
    int m_shown = 0;
    QSizeF m_size;
    double m_scale = 0;
    double m_radius = 1;
    std::array<QImage, 3> m_specks; // each cut to the square round its ring of specks
    // A ring's alpha, a byte a pixel in a clear border (its specks are white): a quarter of
    // the memory a frame reads, which at the rest rate comes from beyond the caches.
    std::array<SpeckRaster::Coverage, 3> m_speckCoverage;
    // The nearest and the farthest of each ring's speck pixels from the middle.
    std::array<std::array<double, 2>, 3> m_speckRadii {};
    std::array<QPointF, 3> m_speckAt {}; // where each lies in the orb's square
    // Which target pixels a ring's specks can reach, a bit a pixel, reused from frame to frame.
    mutable std::vector<std::uint64_t> m_speckMarks;
    QImage m_top;
    std::array<double, 3> m_bandOffsets {};
    std::array<double, 3> m_bandRadii {};
    std::array<double, 3> m_ringAngles {};
    std::array<std::optional<Turn>, 3> m_turns;
    double m_tilt = 0;
    std::unique_ptr<Timer> m_firstPrepare;
    std::unique_ptr<Timer> m_secondPrepare;
    // The baker's results come back only while this lives.
    std::unique_ptr<QObject> m_context;
};
