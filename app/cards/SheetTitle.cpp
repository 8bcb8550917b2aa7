/*
 * Lays out and draws the sheet's title and empty text into one cached picture. picture() compares
 * the wanted content with the last drawn and repaints only on a difference; paint() places the
 * title with the same rect() that callers can use.
 */
#include "app/cards/SheetTitle.h"

#include "app/cards/CardFont.h"
#include "app/cards/WaterBubble.h"
#include "app/effects/RowBands.h"
#include "core/cards/MessageSheet.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDisc = MessageSheet::kDisc;
constexpr double kTitleTop = 16;
constexpr double kTitleHeight = 26;
constexpr double kIcon = 20;

QFont titleFont()
{
    static const QFont f = cardFont(13, QFont::Bold);
    return f;
}

QFont emptyFont()
{
    static const QFont f = cardFont(11);
    return f;
}

} // namespace

QRectF SheetTitle::rect(const std::string& title, bool withIcon)
{
    const QString name = QString::fromStdString(title);
    // The text is capped at 200 of the disc's 240 points. A 60-point name with an icon gives a
    // width of 88, from 76 to 164.
    const double textWidth = std::min(QFontMetricsF(titleFont()).horizontalAdvance(name), kDisc - 40);
    const double width = (withIcon ? kIcon + 8 : 0) + textWidth;
    return {kDisc / 2 - width / 2, kTitleTop, width, kTitleHeight};
}

const QImage& SheetTitle::picture(const Content& content, const std::function<QIcon(const std::string&)>& icon)
{
    // The ratio is part of the content, so a new pixel ratio redraws too; a changed icon under the
    // same app id does not. The returned reference shows the new picture after a later redraw.
    if (m_content && *m_content == content)
        return m_picture;
    m_content = content;
    const int disc = static_cast<int>(std::ceil(kDisc * content.ratio));
    m_picture = QImage(disc, disc, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(content.ratio);
    m_picture.fill(Qt::transparent);
    // Fetched once here, ahead of the painting callback, which RowBands may run for several bands.
    const QIcon appIcon = content.app ? icon(*content.app) : QIcon();
    RowBands::paint(m_picture, m_picture.rect(), [&](QPainter& p) { paint(p, content, appIcon); });
    return m_picture;
}

void SheetTitle::paint(QPainter& p, const Content& content, const QIcon& icon)
{
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The title: the app's icon and name.
    const QRectF title = rect(content.title, content.app.has_value());
    double x = title.left();
    if (content.app) {
        if (!icon.isNull())
            icon.paint(&p, QRectF(x, title.center().y() - kIcon / 2, kIcon, kIcon).toRect());
        // The space is kept even for a null icon, because rect() counted it.
        x += kIcon + 8;
    }
    p.setFont(titleFont());
    p.setPen(WaterBubble::kInk);
    const QString name = QString::fromStdString(content.title);
    p.drawText(QRectF(x, title.top(), title.right() - x, title.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetricsF(titleFont()).elidedText(name, Qt::ElideRight, title.right() - x));

    if (content.empty) {
        QColor secondary = WaterBubble::kInk;
        secondary.setAlphaF(0.5F);
        p.setFont(emptyFont());
        p.setPen(secondary);
        p.drawText(QRectF(40, 0, kDisc - 80, kDisc), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(content.emptyText));
    }
}
