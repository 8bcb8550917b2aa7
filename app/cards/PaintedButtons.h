#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Buttons a widget paints itself (a card's close button, the message sheet's title), told
// to assistive technologies as buttons of that widget: each with its accessible name, its
// place and its press action, asked for whenever a screen reader looks. Qt's own
// accessibility of the widget stays as it is for everything else.
//
// Main thread only. The description lives as long as the widget; the functions are
// called only while it does.
namespace PaintedButtons {

struct Button {
    std::function<QString()> name;
    // In the widget's own coordinates; an empty rectangle is a button not shown now.
    std::function<QRect()> rect;
    std::function<void()> press;
};

// Describes the painted buttons of `widget` from now on.
void describe(QWidget& widget, std::vector<Button> buttons);

} // namespace PaintedButtons
