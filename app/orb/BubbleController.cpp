#include "app/orb/BubbleController.h"

#include "core/notifications/Bubble.h"
#include "app/orb/NotificationOpener.h"
#include "app/orb/NotificationReader.h"
#include "app/time/TimeSource.h"
#include "core/widgets/WidgetStore.h"

#include <algorithm>

namespace {

std::vector<std::string> bundleIDs(const std::vector<WatchedApp>& watched)
{
    std::vector<std::string> ids;
    ids.reserve(watched.size());
    for (const auto& app : watched)
        ids.push_back(app.bundleID);
    return ids;
}

} // namespace

double BubbleController::agitationFor(bool dropping, bool splash, bool isOpen)
{
    if (dropping)
        return kDropAgitation;
    if (splash)
        return kSplashAgitation;
    if (isOpen)
        return kOpenAgitation;
    return kCalmAgitation;
}

BubbleController::BubbleController(Bubble& bubble, WidgetStore& store, TimeSource& time, Platform platform)
    : m_bubble(bubble)
    , m_store(store)
    , m_time(time)
    , m_sim(std::make_unique<OrbSim>(time, std::move(platform.sim)))
    , m_awayTimer(time.makeTimer(Timer::Precision::Coarse))
    , m_splashTimer(time.makeTimer(Timer::Precision::Precise))
    , m_haptics(std::move(platform.haptics))
    , m_workspace(std::move(platform.workspace))
    , m_pointer(platform.pointer ? std::move(platform.pointer) : [] { return QPointF(); })
{
    m_awayTimer->onFire = [this] { checkPointer(); };
    m_splashTimer->onFire = [this] { setSplash(false); };

    auto hooks = NotificationReader::standardHooks(
        m_store, m_time, [this](const std::string& app) { return m_isOpen && m_selectedApp == app; },
        [this](double seconds) { ripple(seconds); });
    if (platform.notificationStore)
        hooks.makeStore = std::move(platform.notificationStore);
    m_reader = std::make_unique<NotificationReader>(m_bubble, m_time, std::move(hooks));

    m_sim->agitation = [this] { return agitationFor(m_dropping, m_splash, m_isOpen); };

    syncIcons(m_bubble.watched());

    m_watchedConnection
        = m_bubble.watchedChanged.connect([this](const std::vector<WatchedApp>& watched) { syncIcons(watched); });

    if (!m_sim->hasScreenObservers()) {
        m_sim->watchTheScreen();
        m_sim->wake();
    }

    m_selfConnection = changed.connect([this] { m_sim->wake(); });
    m_bubbleConnection = m_bubble.changed.connect([this] { m_sim->wake(); });
}

BubbleController::~BubbleController() = default;

std::string BubbleController::notify(const AppNotification& notification)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const bool open = m_isOpen && m_selectedApp == notification.app;
    if (!m_bubble.accept(notification, open))
        return "ok (not watched)";
    ripple(kNotifyRippleSeconds);
    return "ok";
}

void BubbleController::setOpen(bool open, const std::optional<std::string>& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!open) {
        closeSheet();
        return;
    }
    if (app) {
        select(app);
        return;
    }
    const auto groups = m_bubble.groups();
    if (!groups.empty())
        select(groups.front().app);
    else if (!m_bubble.watched().empty())
        select(m_bubble.watched().front().bundleID);
    else
        select(std::nullopt);
}

void BubbleController::watch(const std::string& app, const std::optional<std::string>& name)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_bubble.watch(app, name.value_or(app)))
        return;
    performHaptic(Haptics::Pattern::levelChange);
    syncIcons(m_bubble.watched());
    m_sim->turnTo(app);
    startDatabaseIfNeeded();
}

void BubbleController::unwatch(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_bubble.unwatch(app);
    if (m_selectedApp == app)
        closeSheet();
}

void BubbleController::previewAbsorb()
{
    // The absorb preview plays here once the absorb and drop overlays exist.
}

void BubbleController::select(const std::optional<std::string>& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    setSelectedApp(app);
    if (app)
        m_bubble.markRead(*app);
    if (!m_isOpen) {
        setIsOpen(true);
        watchForLeaving();
    }
}

void BubbleController::toggle(const std::optional<std::string>& app)
{
    if (m_isOpen && m_selectedApp == app)
        closeSheet();
    else
        select(app);
}

void BubbleController::closeSheet()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_isOpen)
        return;
    setIsOpen(false);
    setSelectedApp(std::nullopt);
    stopWatchingForLeaving();
}

void BubbleController::watchForLeaving()
{
    // A click in another application closes the sheet too; that global click
    // monitor is not installed yet, so only the pointer check below runs.
    m_awaySince.reset();
    m_awayTimer->start(kLeavingCheckSeconds);
}

void BubbleController::stopWatchingForLeaving()
{
    m_awayTimer->stop();
    m_awaySince.reset();
}

bool BubbleController::isWatchingForLeaving() const
{
    return m_awayTimer->isActive();
}

void BubbleController::checkPointer()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QRectF near = barFrame().adjusted(-kLeavingMargin, -kLeavingMargin, kLeavingMargin, kLeavingMargin);
    if (near.contains(m_pointer()) || m_dropping || m_pressing) {
        m_awaySince.reset();
        return;
    }
    const double now = m_time.mediaTime();
    if (!m_awaySince)
        m_awaySince = now;
    else if (now - *m_awaySince >= kAwaySeconds)
        closeSheet();
}

void BubbleController::ripple(double seconds)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    setSplash(true);
    // Bounded to a day; a non-finite or negative time ends the ripple at once.
    m_splashTimer->start(std::min(seconds, 86400.0), Timer::Repeat::Once);
}

void BubbleController::startDatabaseIfNeeded()
{
    m_reader->startIfNeeded();
}

void BubbleController::open(const AppNotification& notification)
{
    if (m_workspace)
        NotificationOpener::open(notification, *m_workspace);
    closeSheet();
}

void BubbleController::openApp(const std::string& bundleID)
{
    if (m_workspace)
        (void)m_workspace->openApp(bundleID);
}

void BubbleController::setSheetAnchor(UnitPoint anchor)
{
    m_sheetAnchor = anchor;
    changed.emit();
}

void BubbleController::syncIcons(const std::vector<WatchedApp>& watched)
{
    auto ids = bundleIDs(watched);
    if (ids != m_sim->ids())
        m_sim->setIcons(std::move(ids));
}

void BubbleController::performHaptic(Haptics::Pattern pattern)
{
    if (m_haptics)
        m_haptics->perform(pattern);
}

void BubbleController::setIsOpen(bool value)
{
    m_isOpen = value;
    changed.emit();
}

void BubbleController::setSelectedApp(std::optional<std::string> value)
{
    if (value)
        m_lastSelectedApp = value;
    m_selectedApp = std::move(value);
    changed.emit();
}

void BubbleController::setSplash(bool value)
{
    m_splash = value;
    changed.emit();
}
