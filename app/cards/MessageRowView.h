#pragma once

#include "core/cards/MessageRowText.h"
#include "core/notifications/NoteGroup.h"
#include "core/support/ThreadChecker.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <vector>

class QPainter;

// One row of the message sheet, measured and drawn: the avatar with its initial, the
// said text (bold name, then the words) in at most three lines with the tail cut, the
// "×" count and the age, on a capsule (one line) or a rounded card. The row's height
// comes from the measuring width (124, or 100 with a count); the text is drawn wrapped
// at the width it really has beside the count and the age, in no more lines than the
// row holds, so no glyph and no "…" is ever cut by the edge.
//
// The line count comes from the text's wrapped lines at the measuring width, each
// counted as 16.1 points: the line step of the font the layout was designed around, so
// a desktop font with taller lines does not turn every one-line row into two.
// Every line is laid out in the direction of the text's first strong character and
// aligned to that direction's leading edge, the ellipsis at its end.
// Main thread only (text shaping). Any text is accepted; very long texts are cut before
// shaping since no more than three lines are ever shown.
class MessageRowView final {
public:
    struct Palette {
        QColor light;
        QColor mid;
        QColor dark;
    };
    static const std::array<Palette, 6>& avatars();

    static constexpr double kNormalisedLine = 16.1;
    static constexpr double kWidth = 216;

    explicit MessageRowView(const NoteGroup::Entry& entry);

    [[nodiscard]] const MessageRowText& text() const { return m_text; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] int lines() const { return m_lines; }
    [[nodiscard]] double height() const { return MessageRowText::rowHeight(m_lines); }
    [[nodiscard]] const QString& said() const { return m_said; }

    // Draws the row into the 216 by height() rectangle at the origin; `now` is seconds
    // since 1970, for the age.
    void paint(QPainter& painter, double now, double date) const;
    // The same drawing in an image of `ratio` pixels per point, made again only when the
    // age text or the ratio changes: the sheet draws it tilted every frame, which costs
    // far less than shaping the text under a perspective each time.
    [[nodiscard]] const QImage& image(double now, double date, double ratio) const;

    // Where the said text is drawn: beside the avatar, up to the count and the age of
    // `now` (seconds since 1970), less the spacing.
    [[nodiscard]] QRectF saidRect(double now, double date) const;
    // The said text's lines as drawn in `width`: wrapped there, as many as the row holds,
    // the last one ending in "…" when the text goes on.
    [[nodiscard]] std::vector<std::shared_ptr<QTextLayout>> saidLayouts(double width) const;

    static QFont font();
    static QFont boldFont();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    [[nodiscard]] QString countText() const;
    [[nodiscard]] std::shared_ptr<QTextLayout> styledLayout(const QString& text, int boldLength) const;
    [[nodiscard]] std::shared_ptr<QTextLayout> elided(QString rest, int boldLength, double width) const;

    MessageRowText m_text;
    int m_count = 1;
    QString m_said;
    int m_nameLength = 0; // UTF-16 units of the bold name and its space
    Qt::LayoutDirection m_direction = Qt::LeftToRight; // of the whole said text
    int m_lines = 1;
    mutable QImage m_image;
    mutable std::string m_imageAge;
};
