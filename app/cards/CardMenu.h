#pragma once

#include "core/model/HUDWidget.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class TimeSource;
class WidgetStore;

// A card's context menu: "Close", "Close everything from <app>" for a card of an app, a
// separator, "Close all" and "Quit Sorvane". The items act on the widget store at the time
// source's present and hold references to both: they are run while the card that made them
// lives. Main thread only.
namespace CardMenu {

struct Item {
    QString title; // empty for a separator
    std::function<void()> run;
};

// The items for `widget`; `quit` carries out "Quit Sorvane", the application quits without one.
[[nodiscard]] std::vector<Item> items(const HUDWidget& widget, WidgetStore& store, TimeSource& time,
                                      std::function<void()> quit);
// Shows the items as a menu at `globalPos` until it closes, and runs the one chosen.
void exec(std::vector<Item> items, QPoint globalPos);

} // namespace CardMenu
