#include "app/setup/SetupTexts.h"

namespace SetupTexts {

namespace {

Row notificationsRow(bool done)
{
    Row row;
    row.step = SetupStep::notifications;
    row.done = done;
    row.symbol = done ? Symbol::checkmark : Symbol::folder;
    row.name = "Read notifications";
    row.detail = done ? "Notifications are on."
                      : "Choose the folder of macOS's notification list once: the window opens on it, press Open.";
    row.button = done ? "" : "Choose the folder";
    return row;
}

Row accessibilityRow(bool done)
{
    Row row;
    row.step = SetupStep::accessibility;
    row.done = done;
    row.symbol = done ? Symbol::checkmark : Symbol::hand;
    row.name = "Drop on the Dock (optional)";
    row.detail = done ? "Accessibility is on: you can let go of the drop on an app's icon."
                      : "Accessibility. Lets you let go of the drop on an app's icon in the Dock. On a window it "
                        "works without.";
    row.button = done ? "" : "Open Settings";
    return row;
}

} // namespace

Card card(const SetupStatus& status, Sandboxed sandboxed)
{
    Card card;
    if (status.isComplete()) {
        card.title = "All set";
        card.subtitle = "Hold the drop in the middle of the orb, carry it onto an app, let go.";
    } else if (status.notifications) {
        card.title = "Notifications are on";
        card.subtitle = "One optional step left. You can do it later from the orb's menu.";
    } else {
        card.title = "One thing before Sorvane works";
        card.subtitle = "One folder to allow, once. What it reads never leaves your Mac.";
    }
    card.rows.push_back(notificationsRow(status.isDone(SetupStep::notifications)));
    if (sandboxed == Sandboxed::no)
        card.rows.push_back(accessibilityRow(status.isDone(SetupStep::accessibility)));
    card.barProminent = status.isComplete();
    card.barButton = card.barProminent ? "Done" : "Later";
    return card;
}

} // namespace SetupTexts
