/*
 * Wraps a text with QTextLayout, then counts its lines or draws them under a line limit. No layout
 * is kept: each count or drawing lays the text out afresh through the same helper, so the breaks
 * agree at equal widths. When the text needs more lines than the limit, the last one shown is
 * rebuilt from the rest of the text and elided, both for drawing and for reporting its text.
 */
#include "app/view/TextBlock.h"

#include <QFontMetricsF>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

// The prefix is clamped against m_text, not the moved-from parameter, which works because m_text
// is declared, and so initialised, first.
TextBlock::TextBlock(QString text, QFont font, int boldPrefix)
    : m_text(std::move(text))
    , m_font(std::move(font))
    , m_bold(m_font)
    , m_boldPrefix(std::clamp(boldPrefix, 0, static_cast<int>(m_text.size())))
{
    m_bold.setWeight(QFont::Bold);
}

void TextBlock::layout(QTextLayout& layout, const QString& text, int boldLength, double width) const
{
    layout.setText(text);
    layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (boldLength > 0) {
        QTextCharFormat bold;
        bold.setFont(m_bold);
        layout.setFormats({QTextLayout::FormatRange{0, boldLength, bold}});
    }
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the height is read, since it decides where the line breaks.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

int TextBlock::lineCount(double width) const
{
    QTextLayout l;
    layout(l, m_text, m_boldPrefix, width);
    return std::max(1, l.lineCount());
}

double TextBlock::lineHeight() const
{
    // The taller face counts, so lines with and without bold share one height.
    return std::max(QFontMetricsF(m_font).lineSpacing(), QFontMetricsF(m_bold).lineSpacing());
}

double TextBlock::height(double width) const
{
    return std::min(lineCount(width), m_maxLines) * lineHeight();
}

QString TextBlock::elidedTail(int from, double width) const
{
    QString rest = m_text.mid(from);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Measured with the bold face where the bold run reaches into the last line, which
    // errs on the short side.
    const QFontMetricsF metrics(from < m_boldPrefix ? m_bold : m_font);
    return metrics.elidedText(rest, Qt::ElideRight, std::max(1.0, width));
}

QString TextBlock::lastLineText(double width) const
{
    QTextLayout l;
    layout(l, m_text, m_boldPrefix, width);
    const int shown = std::min(l.lineCount(), m_maxLines);
    if (shown == 0)
        return {};
    const QTextLine last = l.lineAt(shown - 1);
    if (l.lineCount() > m_maxLines)
        return elidedTail(last.textStart(), width);
    return m_text.mid(last.textStart(), last.textLength());
}

void TextBlock::draw(QPainter& painter, QPointF topLeft, double width, const QColor& color) const
{
    QTextLayout l;
    layout(l, m_text, m_boldPrefix, width);
    const int count = l.lineCount();
    if (count == 0)
        return;
    painter.save();
    painter.setPen(color);
    if (count <= m_maxLines) {
        l.draw(&painter, topLeft);
        painter.restore();
        return;
    }
    for (int i = 0; i < m_maxLines - 1; ++i)
        l.lineAt(i).draw(&painter, topLeft);
    // The last shown line carries the rest of the text, cut at the tail.
    const QTextLine last = l.lineAt(m_maxLines - 1);
    const int from = last.textStart();
    const QString tail = elidedTail(from, width);
    QTextLayout lastLayout;
    // The bold run is counted from the tail's start: a prefix of 12 with the line starting at 8
    // leaves 4 bold characters. The huge width keeps the already cut tail from wrapping again.
    layout(lastLayout, tail, std::max(0, m_boldPrefix - from), 1e6);
    if (lastLayout.lineCount() > 0)
        lastLayout.lineAt(0).draw(&painter, topLeft + QPointF(0, last.y()));
    painter.restore();
}
