/*
 * Derives the parts' places from fixed constants and the pose's progress values, and uses the same
 * functions for painting, for the backdrop and for the window's shape, so the three stay aligned
 * throughout the hover. A close button or label at progress 0 is left out of them. The label's
 * letters are the costly part of the shape: they are rendered once for a pair of texts, kept as a
 * region, and afterwards only shifted.
 */
#include "app/cards/CardOutline.h"

#include "app/cards/CardFont.h"
#include "app/cards/WaterBubble.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/WindowShape.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kLabelTop = CardOutline::kBubbleTop + 64;
constexpr double kLabelWidth = 92;
constexpr double kCloseSide = 18;

QFont labelFont(QFont::Weight weight)
{
    return cardFont(11, weight);
}

// The label rises 3 points into place as it shows.
double labelTop(double shown)
{
    return kLabelTop - 3 * (1 - shown);
}

QString singleLine(const std::string& text)
{
    // Only what fits on one line is ever drawn; a 100 kB detail need not be shaped whole.
    QString s = QString::fromStdString(text.substr(0, 512));
    for (QChar& c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return s;
}

QRegion discRegion(const CardOutline::Circle& circle)
{
    QPainterPath path;
    path.addEllipse(circle.bounds());
    return WindowShape::regionFromPath(path);
}

} // namespace

QPointF CardOutline::bubbleCentre()
{
    return {kWidth / 2.0, kBubbleTop + kDiameter / 2};
}

CardOutline::Circle CardOutline::bubble(double scale)
{
    return {bubbleCentre(), kDiameter * scale / 2};
}

CardOutline::Circle CardOutline::closeButton(double shown)
{
    // It grows from 0.4 of its size as it moves out.
    const double offset = 4 + 8 * shown;
    // At shown 0 the centre is (68, 19) with radius 3.6, still within the bubble's frame; at 1 it
    // is (76, 11) with radius 9, out past the corner at (73, 14).
    return {{kWidth / 2.0 + kDiameter / 2 - kCloseSide / 2 + offset, kBubbleTop + kCloseSide / 2 - offset},
            kCloseSide / 2 * (0.4 + 0.6 * shown)};
}

QRectF CardOutline::labelBounds(double shown)
{
    return {(kWidth - kLabelWidth) / 2, labelTop(shown), kLabelWidth,
            QFontMetricsF(labelFont(QFont::DemiBold)).height() + QFontMetricsF(labelFont(QFont::Normal)).height()};
}

QRegion CardOutline::hitRegion(bool hovering)
{
    // The corner is rounded down and the side up, plus one, so that a circle off the pixel grid is
    // still covered: for the bubble, 39 - 32.5 = 6.5 starts at row 6 and 66 rows reach 72, past
    // its lowest point at 71.5.
    const auto circle = [](double cx, double cy, double r) {
        return QRegion(static_cast<int>(std::floor(cx - r)), static_cast<int>(std::floor(cy - r)),
                       static_cast<int>(std::ceil(2 * r)) + 1, static_cast<int>(std::ceil(2 * r)) + 1,
                       QRegion::Ellipse);
    };
    // The same circles as CardLayout's onBubble and onCloseButton, which the presses test.
    QRegion region = circle(kWidth / 2.0, 39, 32.5);
    // This circle, centre (77, 10) and radius 13, encloses the fully shown button at (76, 11) with
    // radius 9. It does not follow the animation, so the target stays still while the button moves
    // out.
    if (hovering)
        region += circle(kWidth / 2.0 + 29, 10, 13);
    return region;
}

QRegion CardOutline::shape(const Pose& pose, const BubbleSpec& face)
{
    QRegion region = discRegion(bubble(pose.scale));
    if (pose.close > 0)
        region += discRegion(closeButton(pose.close));
    if (pose.label > 0) {
        const std::string texts = face.line1 + '\n' + face.line2;
        // The letters are rendered at full show whatever the pose, since the pose only moves them:
        // one region then serves the whole animation.
        if (texts != m_lettersTexts || m_letters.isEmpty()) {
            // Every pixel the letters touch, fully shown.
            QImage letters(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            letters.fill(Qt::transparent);
            {
                // The painter's scope ends before the image's alpha is read, so the drawing is
                // complete by then.
                QPainter p(&letters);
                p.setRenderHint(QPainter::Antialiasing);
                paintLabel(p, face, 1);
            }
            m_letters = WindowShape::regionFromAlpha(letters, 1);
            m_lettersTexts = texts;
        }
        // Where they are on their way in or out, to the nearest pixel.
        region += m_letters.translated(0, static_cast<int>(std::lround(labelTop(pose.label) - kLabelTop)));
    }
    return region;
}

void CardOutline::paintBackdrop(QPainter& painter, const Pose& pose)
{
    OpaqueBackdrop::paintEllipse(painter, bubble(pose.scale).bounds());
    if (pose.close > 0)
        OpaqueBackdrop::paintEllipse(painter, closeButton(pose.close).bounds());
    // The label gets its whole box here although the shape keeps only the letters: their soft
    // edges need opaque pixels beneath, and the rest of the box is cut off by the shape.
    if (pose.label > 0)
        OpaqueBackdrop::paintRect(painter, labelBounds(pose.label));
}

void CardOutline::paintCloseButton(QPainter& painter, double shown)
{
    if (shown <= 0)
        return;
    const auto [centre, r] = closeButton(shown);
    // The same growth factor as in closeButton, so the cross keeps its proportion to the disc at
    // each size.
    const double scale = 0.4 + 0.6 * shown;
    painter.save();
    painter.setOpacity(shown);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(236, 242, 250, 235));
    painter.drawEllipse(centre, r, r);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9F), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the one-point rim is drawn half a point inside; otherwise
    // it would reach beyond the disc from which the window's shape is made.
    painter.drawEllipse(centre, r - 0.5, r - 0.5);
    // The cross, about 8 points of heavy type.
    const double arm = 2.6 * scale;
    QPen cross(WaterBubble::kInk, 1.7 * scale);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    painter.restore();
}

void CardOutline::paintLabel(QPainter& painter, const BubbleSpec& face, double shown)
{
    if (shown <= 0)
        return;
    const QFont first = labelFont(QFont::DemiBold);
    const QFont second = labelFont(QFont::Normal);
    const QFontMetricsF m1(first);
    const QFontMetricsF m2(second);
    const double left = (kWidth - kLabelWidth) / 2;
    const double top = labelTop(shown);

    painter.save();
    painter.setOpacity(shown);
    painter.setFont(first);
    painter.setPen(QColor(51, 64, 79));
    painter.drawText(QRectF(left, top, kLabelWidth, m1.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                     m1.elidedText(singleLine(face.line1), Qt::ElideRight, kLabelWidth));
    painter.setFont(second);
    painter.setPen(QColor(91, 101, 115));
    // The second line starts one first-font height down, the same sum labelBounds uses; the
    // backdrop covers both lines only while the two agree.
    painter.drawText(QRectF(left, top + m1.height(), kLabelWidth, m2.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                     m2.elidedText(singleLine(face.line2), Qt::ElideRight, kLabelWidth));
    painter.restore();
}
