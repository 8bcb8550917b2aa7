/*
 * Builds a card's menu as a list of titles and closures, which exec then moves into a QMenu that
 * runs its own event loop until it closes. The time is read when an entry runs, not when the list
 * is built.
 */
#include "app/cards/CardMenu.h"

#include "app/panels/QueuedQuit.h"
#include "app/time/TimeSource.h"
#include "app/view/MenuText.h"
#include "core/widgets/WidgetStore.h"

#include <QMenu>

namespace CardMenu {

std::vector<Item> items(const HUDWidget& widget, WidgetStore& store, TimeSource& time, std::function<void()> quit)
{
    std::vector<Item> items;
    // The id is copied, so the entry does not need `widget` to outlive this call.
    items.push_back({QStringLiteral("Close"), [&store, &time, id = widget.id] { store.dismiss(id, time.wallTime()); }});
    if (widget.app) {
        const std::string app = *widget.app;
        items.push_back({QStringLiteral("Close everything from ") + QString::fromStdString(app),
                         [&store, &time, app] { (void)store.apply(Command::clear(app), time.wallTime()); }});
    }
    items.push_back({QString(), nullptr});
    items.push_back({QStringLiteral("Close all"), [&store, &time] { (void)store.apply(Command::clear(), time.wallTime()); }});
    items.push_back({QStringLiteral("Quit Sorvane"), [quit = std::move(quit)] {
                         if (quit)
                             quit();
                         else
                             queueQuit();
                     }});
    return items;
}

void exec(std::vector<Item> items, QPoint globalPos)
{
    QMenu menu;
    for (Item& item : items) {
        if (item.title.isEmpty())
            menu.addSeparator();
        else
            menu.addAction(MenuText::escaped(item.title), std::move(item.run));
    }
    menu.exec(globalPos);
}

} // namespace CardMenu
