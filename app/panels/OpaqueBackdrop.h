#pragma once

#include <QColor>

class QPainter;
class QRectF;

// What a round window draws under its translucent glass where no compositor shows the
// desktop through it. Without one the window shows only its bounding shape (HudWindow's
// fallback mask) and its pixels as they are, their alpha ignored: a half-covered pixel
// shows half black, so a soft edge turns into a dark, jagged ring. Drawn under each part the
// shape keeps and reaching kReach past it, this pale, opaque backdrop makes every kept pixel
// opaque, and the soft edges blend into it instead of into black.
//
// Pure drawing, but `isWanted` reads the compositor as last seen: main thread only.
namespace OpaqueBackdrop {

// Past a part by more than any of its kept pixels reaches: a pixel whose centre lies in the
// part reaches 0.71 pixels out, and at a fractional scale the shape's rectangles and the
// picture round outward by another pixel between them, wherever the part falls on the pixels.
inline constexpr double kReach = 2.5;

// A pale, faintly cool grey: glass over a light desktop, where it is most often seen.
[[nodiscard]] QColor colour();
// Whether the windows draw over it now: no compositor runs, as last seen.
[[nodiscard]] bool isWanted();

// Whether a view's kept picture is drawn over the backdrop.
class Tracker final {
public:
    // Takes up whether a compositor runs now; answers whether that changes the picture.
    bool follow();
    [[nodiscard]] bool isOn() const { return m_on; }

private:
    bool m_on = false;
};

// The backdrop under an ellipse or a rectangle with these bounds: the bounds grown by kReach
// on every side, filled opaque whatever the painter's opacity.
void paintEllipse(QPainter& painter, const QRectF& bounds);
void paintRect(QPainter& painter, const QRectF& bounds);

} // namespace OpaqueBackdrop
