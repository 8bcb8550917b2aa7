#pragma once

#include "core/cards/BubbleSpec.h"

#include <QPointF>
#include <QRectF>
#include <QRegion>

#include <string>

class QPainter;

// Where a card's parts lie in its 96 by 112 window, worked out once: the bubble, 50 points
// across below a 14-point top and grown by the hover; its close button, in the bubble
// frame's top-right corner and moving out as it shows; and its two-line label below. Also
// how the close button and the label are drawn, and the shapes the parts make: where
// clicks land, and where the window exists when no compositor runs.
//
// Without a compositor the window shows only its bounding shape, and its pixels as they
// are, their alpha ignored: a half-covered pixel shows half dark. So the shape kept there is
// each part's whole pixels as drawn (the label's letters, not a box), and the parts are
// drawn over an opaque backdrop reaching past them (OpaqueBackdrop): every pixel kept is
// opaque, and the soft edges blend into the backdrop instead of into black.
//
// Pure drawing and geometry; main thread (it draws text).
class CardOutline final {
public:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 112;
    static constexpr double kDiameter = 50;
    static constexpr double kBubbleTop = 14;

    // What the hover shows of the parts: the bubble's scale, and the close button's and the
    // label's progress as drawn (eased), 0 hidden to 1 shown.
    struct Pose {
        double scale = 1;
        double close = 0;
        double label = 0;
    };

    struct Circle {
        QPointF centre;
        double radius = 0;
        [[nodiscard]] QRectF bounds() const
        {
            return {centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)};
        }
    };

    [[nodiscard]] static QPointF bubbleCentre();
    [[nodiscard]] static Circle bubble(double scale);
    [[nodiscard]] static Circle closeButton(double shown);
    // The label's two lines, one of each of its fonts.
    [[nodiscard]] static QRectF labelBounds(double shown);

    // Where clicks land: the bubble at its full hover size and, while hovered, the close
    // button, each grown by a pixel so its antialiased rim still takes clicks.
    [[nodiscard]] static QRegion hitRegion(bool hovering);
    // The window's bounding shape without a compositor for the face `face` at `pose`.
    [[nodiscard]] QRegion shape(const Pose& pose, const BubbleSpec& face);

    // What lies under the parts without a compositor.
    static void paintBackdrop(QPainter& painter, const Pose& pose);
    static void paintCloseButton(QPainter& painter, double shown);
    // The face's two lines, cut to the label's width.
    static void paintLabel(QPainter& painter, const BubbleSpec& face, double shown);

private:
    // The label's letters fully shown, as a region, for the texts they were made from.
    QRegion m_letters;
    std::string m_lettersTexts;
};
