/*
 * The constructor draws the whole rounded outline, shifted, into small mask images, and cut
 * multiplies the target's pixels by the masks' alpha. Mask positions are kept relative to the
 * part, so cut needs only the part's place in the target. A mask left null is skipped, so a
 * default-constructed object cuts nothing.
 */
#include "app/effects/RoundedCorners.h"

#include "core/effects/AbsorbMotion.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

constexpr int kCornerSide = 16; // the corner radius and a pixel of its edge's softening

} // namespace

RoundedCorners::RoundedCorners(QSize size, const QRect& part, QPoint origin)
{
    const int w = size.width(), h = size.height();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, w, h), AbsorbMotion::kCornerRadius, AbsorbMotion::kCornerRadius);
    // Under 32 pixels on a side the corner squares would overlap and scale shared pixels twice. A
    // 100 × 40 rectangle gets squares at (0, 0), (84, 0), (84, 24) and (0, 24); a 20 × 40 one gets
    // a single mask.
    const bool separate = w >= 2 * kCornerSide && h >= 2 * kCornerSide;
    const QSize side = separate ? QSize(kCornerSide, kCornerSide) : size;
    const std::array<QPoint, 4> corners{QPoint(0, 0), QPoint(w - kCornerSide, 0), QPoint(w - kCornerSide, h - kCornerSide),
                                        QPoint(0, h - kCornerSide)};
    for (std::size_t i = 0; i < (separate ? 4u : 1u); ++i) {
        const QPoint at = separate ? corners[i] : QPoint(0, 0);
        m_at[i] = at - origin;
        // A corner off the part never cuts anything.
        if (!QRect(at, side).intersects(part))
            continue;
        m_masks[i] = QImage(side.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_masks[i].fill(Qt::transparent);
        QPainter p(&m_masks[i]);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-at);
        p.fillPath(rounded, Qt::white);
    }
}

// Reads the target's pixels as 32-bit values. A second call on the same picture would thin the
// edges again.
void RoundedCorners::cut(QImage& target, QPoint origin, const QRegion& clip) const
{
    for (std::size_t i = 0; i < m_masks.size(); ++i) {
        const QImage& mask = m_masks[i];
        if (mask.isNull())
            continue;
        const QRect placed(origin + m_at[i], mask.size());
        for (const QRect& rect : clip) {
            const QRect cut = rect.intersected(placed).intersected(target.rect());
            for (int y = cut.top(); y <= cut.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
                const auto* cover = reinterpret_cast<const QRgb*>(mask.constScanLine(y - placed.top()));
                for (int x = cut.left(); x <= cut.right(); ++x) {
                    const uint a = qAlpha(cover[x - placed.left()]);
                    if (a == 255)
                        continue;
                    const QRgb px = line[x];
                    // Alpha shrinks with the colours, which keeps a premultiplied pixel valid;
                    // division truncates, so 200 under coverage 128 becomes 100.
                    line[x] = qRgba(qRed(px) * a / 255, qGreen(px) * a / 255, qBlue(px) * a / 255, qAlpha(px) * a / 255);
                }
            }
        }
    }
}
