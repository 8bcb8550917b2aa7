#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>

// A paragraph of wrapped text with an optional bold run at its start (a sender's name before
// the message), laid out with QTextLayout at a width: how many lines it needs, and drawn
// with at most `maxLines` lines, the last one cut at the tail with "…" when the text goes on.
// Line height is the font's own line spacing; callers that follow a fixed line step use
// `lineCount` and their own arithmetic. An empty text has one empty line; a width ≤ 0 counts
// as 1. Main thread (it measures with the application's fonts).
class TextBlock {
public:
    // `boldPrefix` characters from the start are drawn in the bold face of `font`.
    TextBlock(QString text, QFont font, int boldPrefix = 0);

    void setMaxLines(int lines) { m_maxLines = lines < 1 ? 1 : lines; }
    [[nodiscard]] int maxLines() const { return m_maxLines; }

    // Lines the whole text needs at `width` (no limit).
    [[nodiscard]] int lineCount(double width) const;
    // Height of the drawn block at `width`: min(lineCount, maxLines) lines.
    [[nodiscard]] double height(double width) const;
    [[nodiscard]] double lineHeight() const;

    // Draws the block with its top-left at `topLeft`, lines left-aligned at `width`.
    void draw(QPainter& painter, QPointF topLeft, double width, const QColor& color) const;

    // The text the last drawn line shows, elided as drawn (for tests and accessibility).
    [[nodiscard]] QString lastLineText(double width) const;

private:
    void layout(QTextLayout& layout, const QString& text, int boldLength, double width) const;
    [[nodiscard]] QString elidedTail(int from, double width) const;

    QString m_text;
    QFont m_font;
    QFont m_bold;
    int m_boldPrefix;
    int m_maxLines = 1000;
};
