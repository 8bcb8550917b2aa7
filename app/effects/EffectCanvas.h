#pragma once

#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OverlayWindow;
class QPainter;
class WindowPresenter;

// The click-through, always-on-top surface an effect draws on, over every panel. With a
// compositor it is one transparent window over all screens, and a change repaints only the
// rectangle that was drawn before united with the one drawn now. Without one a screen-sized
// translucent window would show black, so the window shrinks to what is drawn, follows it,
// and takes the drawn alpha as its bounding shape; each frame is then drawn once, into an
// image that gives both the shape and the window's pixels.
//
// With a compositor on X11 a change is drawn at once, old and new rectangle together, into
// an image of that size (kept from frame to frame) and put straight on the window
// (WindowPresenter): a widget repaint waits for the X server once per frame, which at the
// display rate costs more than the effect's picture. Where it cannot go straight (another
// platform, a window not exposed yet, a scaled screen) the change is an ordinary repaint; an
// X server that has not taken the last frame gets none more, and the rectangles it missed
// are drawn with the next frame.
//
// `paint` draws in Qt's global coordinates (logical pixels, y down) and must stay inside the
// rectangle last given to `setDrawn`. Main thread only; no failure path.
class EffectCanvas final {
public:
    using Paint = std::function<void(QPainter&)>;
    enum class Mode { Cover, Fallback };

    // `mode` absent: Cover while a compositor runs, else Fallback, asked at each `show`.
    explicit EffectCanvas(Paint paint, std::optional<Mode> mode = std::nullopt);
    ~EffectCanvas();
    EffectCanvas(const EffectCanvas&) = delete;
    EffectCanvas& operator=(const EffectCanvas&) = delete;

    // Shows the surface (covering `cover` in Cover mode: the screens, or an effect's own
    // rectangle), drawing into `drawn`.
    void show(const QRect& cover, const QRect& drawn);
    // The drawing moved or changed: repaints the old and the new rectangle.
    void setDrawn(const QRect& drawn);
    // Nothing changed since the last frame: only what frames the X server did not take left
    // undrawn is drawn.
    void redrawMissed();
    // The paint replaces every pixel of the drawn rectangle, clear ones included: a repaint
    // then clears only what lies outside it (what an earlier, larger drawing left there), and
    // without a compositor the frame's image is not cleared at all.
    void setPaintCovers(bool covers) { m_paintCovers = covers; }
    void hide();
    [[nodiscard]] bool isShown() const;
    [[nodiscard]] Mode mode() const { return m_mode; }
    // The window's rectangle in Qt's global space, and the rectangle last drawn.
    [[nodiscard]] QRect geometry() const;
    [[nodiscard]] QRect drawn() const { return m_drawn; }
    // The rectangle asked to repaint by the last change (Qt global space).
    [[nodiscard]] QRect lastDirty() const { return m_lastDirty; }
    // How many times the drawing was shown or changed (each a repaint asked).
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }
    // What is drawn now, as an image of the drawn rectangle (for tests and frame grabs).
    [[nodiscard]] QImage grab();
    [[nodiscard]] OverlayWindow& window();

    // The union of all screens in Qt's global space; an empty rectangle without screens.
    [[nodiscard]] static QRect screensUnion();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    class Surface;
    void applyFallback();
    // Repaints `area` (the window's coordinates): straight to the window where it can, else
    // through Qt.
    void repaint(const QRect& area);
    [[nodiscard]] bool presentStraight(const QRect& area);

    Paint m_paint;
    std::optional<Mode> m_fixedMode;
    Mode m_mode = Mode::Cover;
    QRect m_drawn;
    QRect m_lastDirty;
    bool m_paintCovers = false;
    std::uint64_t m_changes = 0;
    QImage m_fallback; // Fallback mode: the frame last drawn, the window's size
    std::vector<std::uint32_t> m_straight; // the pixels of frames put straight on the window
    QRect m_missed; // what frames the X server did not take left to draw (window coordinates)
    std::unique_ptr<Surface> m_surface;
    std::unique_ptr<WindowPresenter> m_presenter;
};
