#pragma once

#include "app/layers/FrameClock.h"
#include "app/layers/Spring.h"
#include "app/orb/OrbLayers.h"
#include "app/orb/OrbRestSprites.h"
#include "app/orb/OrbTooltip.h"
#include "app/panels/PictureBands.h"
#include "app/panels/PictureSurface.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class Bubble;
class BubbleController;
class QWheelEvent;
class TimeSource;

// The orb panel's content and the view that takes its input: the round glass body, the
// water, hub and icons inside it (OrbLayers), a thin bright rim, and a shrink to 94 % while
// a drop is pulled out (springing back without overshoot). Built from the watched apps and
// the orb controller, rebuilt on each of their announcements.
//
// Input: only inside the orb's circle (presses in the square's corners are ignored, so on
// X11 they reach the window below through the panel's input shape). A left press reports
// down, then dragged and up to the orb controller with the point where it began (the
// controller reads the pointer itself); a right press or a control-click asks for the menu
// instead. Wheels and hovers go to the controller too; the hub's tooltip is OrbTooltip's.
//
// Every frame, at the display rate while something moves and at the rest rate while the
// rest loop plays (only while the view is shown and the simulation is not paused), is drawn
// once into the view's picture and goes to the window through PictureSurface: straight to
// the X window where it allows, else through an ordinary repaint. Main thread only.
class OrbView final : public QWidget {
public:
    // How the rest loop's frames get what lies on the water: composed once per loop frame
    // and kept, or drawn every frame (for comparing the two).
    enum class RestFrames { Composed, Drawn };

    static constexpr double kShrink = 0.94;
    static constexpr double kSpringResponse = 0.3;
    static constexpr double kSpringDamping = 1.0;
    // The tallest band of the picture painted at once, in device pixels (see drawLive).
    static constexpr int kPaintBandPixels = 64;

    OrbView(Bubble& bubble, BubbleController& controller, TimeSource& time, FrameClock& frames, WaterBaker& baker,
            OrbLayers::Art art, QWidget* parent = nullptr);
    ~OrbView() override;

    [[nodiscard]] static QString hubTooltip() { return OrbTooltip::hubText(); }
    // The tooltip for a point of the orb's square (top-left origin): the hub's text over
    // the hub, else none.
    [[nodiscard]] static QString tooltipAt(QPointF local) { return OrbTooltip::textAt(local); }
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
    [[nodiscard]] int restFramesComposed() const { return m_sprites.composed(); }
    [[nodiscard]] int restWavesComposed() const { return m_sprites.wavesComposed(); }
    // Whether the hub's tooltip is up, or waiting for its delay.
    [[nodiscard]] bool isTooltipShown() const { return m_tooltip.isShown(); }
    [[nodiscard]] bool isTooltipPending() const { return m_tooltip.isPending(); }
    // Where the orb's square lies in the widget (centred).
    [[nodiscard]] QPointF squareOrigin() const;
    // Frames put straight on the window since the view was made.
    [[nodiscard]] int straightFrames() const { return m_surface.straightFrames(); }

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
    // What shows changed: one frame on the frame clock's next tick, however many changes
    // come before it.
    void repaintOnNextTick();
    void followShrink();
    // One frame of the whole orb at the clock's time, sent through the surface.
    void showFrame();
    // Draws the whole orb at the clock's time into `picture` (the surface's).
    void drawPicture(QImage& picture);
    // The orb while it moves: glass, water, what lies on it and the rim, drawn anew.
    void drawLive(QImage& picture, double now);
    // A rest frame from `above` (what lies on the water at the loop's frame), the specks
    // and the glass with the waves, where the whole-frame composition is not at hand.
    void drawKept(QImage& picture, double now, const OrbRestSprites::Frame& frame, const QImage& above);
    // Moves the painter onto the orb's square, shrunk about its middle as it shows at `now`.
    void placeOrb(QPainter& painter, double now) const;
    // The picture's rows the orb's square covers at `now`, the whole width.
    [[nodiscard]] QRect orbRows(const QImage& picture, double now) const;
    // The kept pictures' geometry at `scale`, and whether they may be used at `now`: the
    // rest frames are composed and the orb neither drops nor shrinks.
    [[nodiscard]] OrbRestSprites::Frame spriteFrame(double scale) const;
    [[nodiscard]] bool spritesHold(double now) const;
    // Without a compositor: the window's shape to the glass and the badges shown at `now`.
    void followFallbackShape(double now);

    SORVANE_THREAD_CHECKER(m_threadChecker);
    Bubble& m_bubble;
    BubbleController& m_controller;
    TimeSource& m_time;
    FrameClock& m_frames;
    OrbLayers m_layers;
    Spring m_shrink;
    bool m_dropping = false;
    std::optional<QPointF> m_pressStart;
    OrbTooltip m_tooltip;
    OrbRestSprites m_sprites { m_layers };
    RestFrames m_restFrames = RestFrames::Composed;
    double m_shownAt = 0; // the time of what the last frame showed on the water
    PictureSurface m_surface;
    PictureBands m_bands; // the picture's bands, painted as the orb's frame needs them
    FrameClock::Subscription m_shrinkFrames;
    FrameClock::Subscription m_restTicks; // the rest loop's frames, at the rest rate
    bool m_repaintPending = false;
    FrameClock::Subscription m_repaintTicks;
    Connection m_layersChanged;
    Connection m_bubbleChanged;
    Connection m_controllerChanged;
};
