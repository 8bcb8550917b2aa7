#pragma once

#include "app/layers/FrameClock.h"
#include "app/layers/Spring.h"
#include "app/orb/OrbLayers.h"
#include "app/panels/WindowPresenter.h"
#include "core/support/Signal.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Bubble;
class BubbleController;
class QWheelEvent;
class TimeSource;
class Timer;

// The orb panel's content and the view that takes its input: the round glass body, the
// water, hub and icons inside it (OrbLayers), a thin bright rim, and a shrink to 94 % while
// a drop is pulled out (springing back without overshoot). Built from the watched apps and
// the orb controller, rebuilt on each of their announcements.
//
// Input: only inside the orb's circle (presses in the square's corners are ignored, so on
// X11 they reach the window below through the panel's input shape). A left press reports
// down, then dragged and up to the orb controller with the point where it began (the
// controller reads the pointer itself); a right press or a control-click asks for the menu
// instead. Wheels and hovers go to the controller too. The hub's
// tooltip shows only over the hub's circle, once the pointer has rested there for the
// style's tooltip delay, and goes when the pointer leaves the hub or presses. The panel
// never becomes the active window, and Qt's own tooltips wait for one, so the view times
// and shows its tooltip itself.
//
// While the rest loop plays, the frame clock hands it a frame at the rest rate, only while
// the view is shown and the simulation is not paused. Its frames go straight to the X window where
// the window allows (WindowPresenter), else through an ordinary repaint. Main thread only.
class OrbView final : public QWidget {
public:
    // How the rest loop's frames get what lies on the water: composed once per loop frame
    // and kept, or drawn every frame (for comparing the two).
    enum class RestFrames { Composed, Drawn };

    static constexpr double kShrink = 0.94;
    static constexpr double kSpringResponse = 0.3;
    static constexpr double kSpringDamping = 1.0;
    // The tallest band painted at once, in device pixels (see paintEvent).
    static constexpr int kPaintBandPixels = 64;
    // The most the kept rest frames may hold; past it (a high rest rate on a dense screen)
    // they are drawn every frame instead.
    static constexpr qsizetype kMaxRestSpriteBytes = 24 << 20;

    OrbView(Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames, WaterBaker& baker,
            OrbLayers::Art art, QWidget* parent = nullptr);
    ~OrbView() override;

    [[nodiscard]] static QString hubTooltip();
    // The tooltip for a point of the orb's square (top-left origin): the hub's text over
    // the hub, else none.
    [[nodiscard]] static QString tooltipAt(QPointF local);
    // Whether a point of the square lies on the round orb.
    [[nodiscard]] static bool isOnOrb(QPointF local);

    [[nodiscard]] OrbLayers& layers() { return m_layers; }
    [[nodiscard]] const OrbLayers& layers() const { return m_layers; }
    // The orb's scale at `now`: 1, or on its way to 0.94 while dropping.
    [[nodiscard]] double scaleAt(double now) const { return m_shrink.value(now); }
    [[nodiscard]] bool isRestRepainting() const;
    void setRestFrames(RestFrames frames);
    // How many of the rest loop's frames were composed since the view was made: what lies
    // on the water, and the glass with the waves under it.
    [[nodiscard]] int restFramesComposed() const { return m_restFramesComposed; }
    [[nodiscard]] int restWavesComposed() const { return m_restWavesComposed; }
    // Whether the hub's tooltip is up, or waiting for its delay.
    [[nodiscard]] bool isTooltipShown() const { return m_tipShown; }
    [[nodiscard]] bool isTooltipPending() const;
    // Where the orb's square lies in the widget (centred).
    [[nodiscard]] QPointF squareOrigin() const;

    // Rebuilds the scene from the models now.
    void rebuild();
    // Shows a scene: the shrink follows its drop, the layers its content.
    void applyScene(OrbScene scene);

    // A right click or a control-click on the orb: the bar shows the orb's menu.
    Signal<> menuRequested;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateRestRepaint();
    // What shows changed: one repaint on the frame clock's next tick, however many changes
    // come before it.
    void repaintOnNextTick();
    void followShrink();
    void paintOrb(QPainter& painter, double now);
    // Paints `area` (points of the view) at `scale` pixels per point a band of rows at a
    // time into m_band, handing each band, its first row and its rows (points) to `put`.
    void paintBands(QRect area, double scale, double now,
                    const std::function<void(const QImage& band, int top, int rows)>& put);
    // One rest frame: put on the window directly, or else a repaint asked for.
    void showRestFrame();
    // Draws the glass body and the rim at `scale` unless they are drawn at it already, for
    // the compositor as it is (without one, the glass lies on the backdrop).
    void drawGlassAndRim(double scale);
    // Without a compositor: the window's shape to the glass and the badges shown at `now`.
    void followFallbackShape(double now);
    // What lies over the specks (the water's top, the hub, the icons, the rim) in the
    // view's space for the rest frame nearest `now`, composed on first use; null when the
    // loop does not play, something else moves, or the frames would not fit
    // kMaxRestSpriteBytes.
    [[nodiscard]] const QImage* restSprite(double now, double scale);
    // The whole rest frame at `now` in the view's pixels, from the two kept pictures with
    // the specks turned between them; null where either kept picture is missing.
    [[nodiscard]] const QImage* restFrame(double now, double scale);
    // The glass and the waves' flip-book frame at `now`, composed on first use; null when
    // no level is baked or the frames would not fit kMaxRestSpriteBytes.
    [[nodiscard]] const QImage* wavesSprite(double now, double scale);
    // A clear picture of the whole view at `scale`, for composing a kept frame into.
    [[nodiscard]] QImage clearFrame(double scale) const;
    // The pointer is at `local` (the square's space), or gone when none.
    void followPointer(std::optional<QPointF> local, QPoint global);
    void hideTooltip();

    Bubble& m_bubble;
    BubbleController& m_ui;
    TimeSource& m_time;
    FrameClock& m_frames;
    OrbLayers m_layers;
    Spring m_shrink;
    bool m_dropping = false;
    std::optional<QPointF> m_pressStart;
    std::unique_ptr<Timer> m_tipDelay;
    bool m_tipShown = false;
    QPoint m_tipAt; // global
    QImage m_glass; // the glass body and the rim, at the last scale painted
    QImage m_rim;
    bool m_glassOverBackdrop = false;
    double m_shownAt = 0; // the time of what the last frame showed on the water
    QImage m_band; // one band of the orb being painted (see paintEvent)
    WindowPresenter m_presenter { *this };
    RestFrames m_restFrames = RestFrames::Composed;
    // One per frame of the 6-second loop at the rest rate, for one loop start and scale.
    std::vector<QImage> m_restSprites;
    double m_spritesLoopStart = 0;
    double m_spritesScale = 0;
    int m_restFramesComposed = 0;
    // One per flip-book frame of the water's shown level, while its key holds.
    std::vector<QImage> m_wavesSprites;
    WaterStack::WavesKey m_wavesKey;
    int m_restWavesComposed = 0;
    QImage m_restFrame; // the last rest frame put together, reused by the next
    FrameClock::Subscription m_shrinkFrames;
    FrameClock::Subscription m_restTicks; // the rest loop's frames, at the rest rate
    bool m_repaintPending = false;
    FrameClock::Subscription m_repaintTicks;
    Connection m_layersChanged;
    Connection m_bubbleChanged;
    Connection m_uiChanged;
};
