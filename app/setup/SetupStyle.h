#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

// The setup card's colours and fonts. Sizes are pixel sizes (1 pt = 1 logical pixel):
// Qt's point sizes would go through the screen's DPI and grow the text on X11.
namespace SetupStyle {

inline const QColor kInk(15, 23, 34);
inline const QColor kMuted(91, 101, 115);
inline const QColor kPillBlue = QColor::fromRgbF(0.12f, 0.45f, 1.0f);
inline const QColor kDoneSymbol(18, 128, 79);
inline const QColor kSymbol(51, 64, 79);
inline const QColor kDoneCircle(34, 181, 115, 41); // opacity 0.16
inline const QColor kCircle(15, 23, 34, 15);       // ink at opacity 0.06

// The system font at a pixel size and weight; letter spacing in pixels.
[[nodiscard]] inline QFont font(int pixels, QFont::Weight weight = QFont::Normal, double letterSpacing = 0)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// A wrapping plain-text label in a font and colour, owned by `parent`.
[[nodiscard]] inline QLabel* label(QWidget* parent, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace SetupStyle
