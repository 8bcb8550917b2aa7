#pragma once

#include "core/cards/MessageRowText.h"
#include "core/notifications/NoteGroup.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>

class QPainter;

// One row of the message sheet, measured and drawn: the avatar with its initial, the
// said text (bold name, then the words) in at most three lines with the tail cut, the
// "×" count and the age, on a capsule (one line) or a rounded card.
//
// The line count comes from the text's wrapped lines at the measuring width, each
// counted as 16.1 points: the line step of the font the layout was designed around, so
// a desktop font with taller lines does not turn every one-line row into two.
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
    // The said text's wrapped line count at the measuring width, before the 3-line limit.
    [[nodiscard]] int wrappedLines() const { return m_wrapped; }
    [[nodiscard]] const QString& said() const { return m_said; }

    // Draws the row into the 216 by height() rectangle at the origin; `now` is seconds
    // since 1970, for the age.
    void paint(QPainter& painter, double now, double date) const;
    // The same drawing in an image of `ratio` pixels per point, made again only when the
    // age text or the ratio changes: the sheet draws it tilted every frame, which costs
    // far less than shaping the text under a perspective each time.
    [[nodiscard]] const QImage& image(double now, double date, double ratio) const;

    static QFont font();
    static QFont boldFont();

private:
    MessageRowText m_text;
    int m_count = 1;
    QString m_said;
    int m_nameLength = 0; // UTF-16 units of the bold name and its space
    std::shared_ptr<QTextLayout> m_layout;
    int m_wrapped = 1;
    int m_lines = 1;
    mutable QImage m_image;
    mutable std::string m_imageAge;
};
