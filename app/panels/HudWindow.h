#pragma once

#include "app/panels/PlacementSpace.h"
#include "core/support/ThreadChecker.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

class QPainterPath;
class QTimer;

// The base window of the orb, the message sheet and the cards: borderless, transparent,
// shadowless (compositors that add shadows are asked not to), kept above ordinary windows, never focused and never activating the
// application, on every desktop and out of the taskbar and window switcher (an
// override-redirect window on X11, so the window manager neither places, decorates nor
// focuses it, and the first click is delivered as a plain click). Placed with frames in
// the bottom-left space; moved only when the whole-pixel rectangle changes.
//
// The input region limits where the window takes clicks (a round panel lets clicks in its
// transparent corners through to the window below). The fallback mask is used as the
// window's bounding shape only when no compositor runs, where translucency would show
// black. Both are in the widget's own pixels and reapplied whenever the window is shown.
//
// Windows raised later by the window manager can cover an override-redirect window;
// `StackingGuard` raises the visible ones again in `stackingOrder()`.
//
// Does not paint: its makers do. Off the xcb platform the shapes are only kept, so tests
// read them back. Main thread only.
class HudWindow : public QWidget {
public:
    enum class Layer { Panel, Overlay };

    explicit HudWindow(QWidget* parent = nullptr);
    ~HudWindow() override;

    [[nodiscard]] Layer layer() const { return m_layer; }

    // Places the window at a frame of the bottom-left space; answers whether it moved
    // or changed size. A frame with a non-finite field is ignored.
    bool setPlacementFrame(const QRectF& frame);
    bool setPlacementFrame(const QRectF& frame, const PlacementSpace& space);
    // The frame last given (empty before the first).
    [[nodiscard]] QRectF placementFrame() const { return m_placementFrame; }

    void setInputRegion(const QRegion& region);
    void setInputShape(const QPainterPath& path);
    // Takes clicks everywhere again.
    void clearInputRegion();
    [[nodiscard]] std::optional<QRegion> inputRegion() const { return m_input; }

    // Sent only when it differs from the last one.
    void setFallbackMask(const QRegion& region);
    [[nodiscard]] std::optional<QRegion> fallbackMask() const { return m_fallback; }

    // Where a compositor that offers it (KWin) blurs what lies behind the window; an
    // empty region blurs nothing.
    void setBlurRegion(const QRegion& region);
    [[nodiscard]] QRegion blurRegion() const { return m_blur; }

    // Shows the window without activating it and puts it above the other windows of its
    // layer. Its first showing makes the native window, which waits for the X server's
    // replies: while the server does not answer (DisplayAnswers) it shows once it does,
    // unless ordered out meanwhile.
    void orderFront();
    void orderOut();

    // Visible windows bottom to top: panels first, then overlays, each in the order they
    // were last brought to the front.
    [[nodiscard]] static std::vector<HudWindow*> stackingOrder();
    // The windows a raise puts on top, bottom to top: `stackingOrder()`, then the open menus
    // and tooltips, which belong above the panels they were opened over.
    [[nodiscard]] static std::vector<QWidget*> raiseOrder();
    // Raises the given windows in order (nothing off a platform that stacks windows).
    static void raiseWindows(std::span<QWidget* const> windows);
    // Raises every window of `raiseOrder()`; answers how many of ours (menus and tooltips
    // not counted).
    static int raiseAll();
    // Sends every window's shapes again and paints every window again: the fallback mask
    // and what a window draws follow the compositor's presence, so this runs when a
    // compositor starts or stops.
    static void reapplyAllShapes();

protected:
    explicit HudWindow(Layer layer, QWidget* parent = nullptr);

    void showEvent(QShowEvent* event) override;

private:
    void applyShapes();
    void applyBounding();

    Layer m_layer;
    QTimer* m_frontLater = nullptr; // shows the window once the server answers
    QRectF m_placementFrame;
    std::optional<QRegion> m_input;
    std::optional<QRegion> m_fallback;
    QRegion m_blur;
    bool m_blurSent = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};

// A window of the drop, carry and absorb effects: a HudWindow that never takes input and
// stands above every panel.
class OverlayWindow : public HudWindow {
public:
    explicit OverlayWindow(QWidget* parent = nullptr);
};
