#pragma once

#include "notifications/AppNotification.h"

#include <optional>
#include <string>

class Bubble;
class WidgetStore;

// The state behind the orb and the message sheet, and the target of the socket's orb
// commands (notify, orb, watch, unwatch, absorb, orbscroll).
//
// This build holds the sheet state and carries out what touches the watched apps and
// their notifications. The orb simulation, the drop, carry and absorb overlays and the
// notification reader are not here yet: the commands that need only them answer "ok"
// and change nothing, and startDatabaseIfNeeded() starts nothing.
//
// Main thread only. Lives from start-up to the end of the process.
class BubbleController final {
public:
    BubbleController(Bubble& bubble, WidgetStore& store);
    BubbleController(const BubbleController&) = delete;
    BubbleController& operator=(const BubbleController&) = delete;

    // Hands the notification to the model; read at once when the sheet shows its app.
    // "ok" when kept, "ok (not watched)" for an unwatched app or an id already held.
    [[nodiscard]] std::string notify(const AppNotification& notification);
    // Opens the sheet on `app` (or the newest group, or the first watched app) or
    // closes it. Needs the sheet, which is not built yet: changes nothing.
    void setOpen(bool open, const std::optional<std::string>& app);
    // Watches the app under `name` (the app text when absent) unless it is watched
    // under any spelling already.
    void watch(const std::string& app, const std::optional<std::string>& name);
    // Stops watching the app and closes the sheet when it shows that app.
    void unwatch(const std::string& app);
    // Plays the absorb preview. Needs the overlays: changes nothing yet.
    void previewAbsorb();
    // Scrolls the orb's icons by raw orb units at an orb point and wakes the
    // simulation. Needs the simulation: changes nothing yet.
    void scrollSimulation(double dx, double dy, double x, double y);

    // Starts the notification reader when an app is watched and it is not running.
    // The reader is not wired in yet: does nothing.
    void startDatabaseIfNeeded();

    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    [[nodiscard]] const std::optional<std::string>& selectedApp() const { return m_selectedApp; }
    [[nodiscard]] const std::optional<std::string>& lastSelectedApp() const { return m_lastSelectedApp; }

private:
    // The closing step shared by every way of closing the sheet.
    void closeSheet();
    void stopWatchingForLeaving();
    // Brings the simulation's icons up to the watched list (no simulation yet).
    void syncIcons();

    Bubble& m_bubble;
    [[maybe_unused]] WidgetStore& m_store; // for the drop's hint card
    bool m_isOpen = false;
    std::optional<std::string> m_selectedApp;
    std::optional<std::string> m_lastSelectedApp;
    // Still to come here: the simulation (OrbSim), the drop, carry and absorb
    // overlays, the press state machine, the leaving watch and the reader's state.
};
