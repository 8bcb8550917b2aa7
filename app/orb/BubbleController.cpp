#include "orb/BubbleController.h"

#include "notifications/Bubble.h"
#include "widgets/WidgetStore.h"

BubbleController::BubbleController(Bubble& bubble, WidgetStore& store)
    : m_bubble(bubble)
    , m_store(store)
{
    syncIcons();
}

std::string BubbleController::notify(const AppNotification& notification)
{
    const bool open = m_isOpen && m_selectedApp == notification.app;
    if (!m_bubble.accept(notification, open))
        return "ok (not watched)";
    // The orb's ripple (0.7 s) joins here with the simulation.
    return "ok";
}

void BubbleController::setOpen(bool, const std::optional<std::string>&)
{
    // The sheet comes with the bar controller; until then the orb command only answers.
}

void BubbleController::watch(const std::string& app, const std::optional<std::string>& name)
{
    if (!m_bubble.watch(app, name.value_or(app)))
        return;
    // Haptic feedback has no counterpart on this platform.
    syncIcons();
    // The simulation turns the ring to `app` here once it exists.
    startDatabaseIfNeeded();
}

void BubbleController::unwatch(const std::string& app)
{
    m_bubble.unwatch(app);
    if (m_selectedApp == app)
        closeSheet();
}

void BubbleController::previewAbsorb()
{
    // The absorb and drop overlays are not built yet.
}

void BubbleController::scrollSimulation(double, double, double, double)
{
    // The orb simulation is not built yet.
}

void BubbleController::startDatabaseIfNeeded()
{
    // The notification reader is wired in here: start its 2-second poll when an app is
    // watched and the reader is not running yet.
}

void BubbleController::closeSheet()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    m_selectedApp.reset();
    stopWatchingForLeaving();
}

void BubbleController::stopWatchingForLeaving()
{
    // The click monitor and the pointer timer come with the sheet.
}

void BubbleController::syncIcons()
{
    // The simulation's icons follow bubble.watched() once the simulation exists.
}
