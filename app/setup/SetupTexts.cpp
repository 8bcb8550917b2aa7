/*
 * Builds the setup card's words as plain values from a status, the sandbox flag and the recording
 * state, with no side effects. card() picks the title and subtitle from the status, then lets a
 * row builder fill each row; the notifications row asks notRecordedDetail() for its words while
 * its step is not done. Nothing is kept between calls, so equal inputs give equal cards and a
 * caller can rebuild the card at every change.
 */
#include "app/setup/SetupTexts.h"

namespace SetupTexts {

namespace {

std::string notRecordedDetail(const RecordingState& recording)
{
    switch (recording.phase) {
    case RecordingState::Phase::noSessionBus:
        return "No session bus. Sorvane hears the desktop's notifications on the session bus (D-Bus), and this run "
               "has none: start Sorvane from your desktop session, or press Try Again once its bus runs.";
    case RecordingState::Phase::busRefused:
        return "The session bus refused to let Sorvane listen (" + recording.message
            + "). Start Sorvane from your desktop session, whose bus allows it, or press Try Again to ask once "
              "more.";
    // Neither phase has a failure to name, so both leave the switch for the connecting text below
    // it.
    case RecordingState::Phase::starting:
    case RecordingState::Phase::recording:
        break;
    }
    return "Connecting to the session bus\u2026";
}

Row notificationsRow(bool done, const RecordingState& recording)
{
    Row row;
    row.step = SetupStep::notifications;
    row.done = done;
    row.symbol = done ? Symbol::checkmark : Symbol::folder;
    row.name = "Read notifications";
    row.detail = done ? "Notifications are on." : notRecordedDetail(recording);
    // The condition groups as (done || !hasFailed()): while the bus is still connecting, done and
    // hasFailed() are both false, so the button stays empty.
    row.button = done || !recording.hasFailed() ? "" : kTryAgain;
    return row;
}

Row accessibilityRow(bool done)
{
    Row row;
    row.step = SetupStep::accessibility;
    row.done = done;
    row.symbol = done ? Symbol::checkmark : Symbol::hand;
    // Desktops here have no one Dock: docks, panels and taskbars of many kinds.
    row.name = "Drop on a dock or panel (optional)";
    row.detail = done ? "Accessibility is on: you can let go of the drop on an app's icon."
                      : "Accessibility. Lets you let go of the drop on an app's icon in a dock or panel. On a window "
                        "it works without.";
    row.button = done ? "" : "Open Settings";
    return row;
}

} // namespace

Card card(const SetupStatus& status, Sandboxed sandboxed, const RecordingState& recording)
{
    Card card;
    // Tested before the notifications branch, which would otherwise also take a complete status
    // that has notifications on and speak of a step left.
    if (status.isComplete()) {
        card.title = "All set";
        card.subtitle = "Hold the drop in the middle of the orb, carry it onto an app, let go.";
    } else if (status.notifications) {
        card.title = "Notifications are on";
        card.subtitle = "One optional step left. You can do it later from the orb's menu.";
    } else {
        card.title = "One thing before Sorvane works";
        card.subtitle = "Sorvane needs the desktop's notifications. What it reads never leaves this computer.";
    }
    card.rows.push_back(notificationsRow(status.isDone(SetupStep::notifications), recording));
    // The notifications row stays first, so it lands in the view's first row widget with or
    // without this one.
    if (sandboxed == Sandboxed::no)
        card.rows.push_back(accessibilityRow(status.isDone(SetupStep::accessibility)));
    card.barProminent = status.isComplete();
    card.barButton = card.barProminent ? "Done" : "Later";
    return card;
}

} // namespace SetupTexts
