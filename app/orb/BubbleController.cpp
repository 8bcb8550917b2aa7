#include "app/orb/BubbleController.h"

#include "core/notifications/Bubble.h"
#include "app/orb/NotificationOpener.h"
#include "app/orb/NotificationReader.h"
#include "app/time/TimeSource.h"
#include "core/orb/OrbLayout.h"
#include "core/model/Command.h"
#include "core/widgets/WidgetStore.h"
#include "core/support/Log.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

#include <utility>

namespace {

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double length(QPointF p)
{
    return std::hypot(p.x(), p.y());
}

// Stand-ins for effects the platform did not supply: nothing is drawn, the story goes on.
class NoDroplet final : public DropletEffect {
public:
    void begin() override {}
    void hide() override {}
    void dry(QPointF) override {}
    void fly(QPointF, QPointF, std::function<void()> then) override
    {
        if (then)
            then();
    }
};

class NoCarry final : public CarryEffect {
public:
    void setIsOutside(std::function<bool(QPointF)>) override {}
    void begin(const QIcon&, QPointF) override {}
    void removed(QPointF) override {}
    void returned() override {}
};

class NoAbsorb final : public AbsorbEffect {
public:
    void play(QRectF, QPointF, std::function<void()> launch) override
    {
        if (launch)
            launch();
    }
};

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
    , m_droplet(platform.droplet ? std::move(platform.droplet) : std::make_unique<NoDroplet>())
    , m_carry(platform.carry ? std::move(platform.carry) : std::make_unique<NoCarry>())
    , m_absorb(platform.absorb ? std::move(platform.absorb) : std::make_unique<NoAbsorb>())
    , m_clickMonitor(platform.clickMonitor ? std::move(platform.clickMonitor) : std::make_unique<NoClickMonitor>())
    , m_resolve(platform.resolve ? std::move(platform.resolve)
                                 : [](QPointF) { return AppResolver::Result::nothing(); })
    , m_space(platform.space ? std::move(platform.space) : [] { return PlacementSpace(QRect()); })
    , m_mainScreen(platform.mainScreen ? std::move(platform.mainScreen)
                                       : [] { return std::optional<QRectF>(); })
    , m_icon(platform.icon ? std::move(platform.icon) : [](const std::string&) { return QIcon(); })
    , m_sandboxed(platform.sandboxed ? std::move(platform.sandboxed) : [] { return false; })
    , m_askForAccessibility(platform.askForAccessibility ? std::move(platform.askForAccessibility) : [] {})
    , m_self(std::make_shared<BubbleController*>(this))
{
    m_pickTimer = time.makeTimer(Timer::Precision::Precise);
    m_holdTimer = time.makeTimer(Timer::Precision::Precise);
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

BubbleController::~BubbleController()
{
    m_clickMonitor->stop();
}

OrbPoint BubbleController::orbUnits(QPointF local)
{
    return {(local.x() - kOrbCentre) / kPointsPerUnit, (local.y() - kOrbCentre) / kPointsPerUnit};
}

OrbPoint BubbleController::wheelDelta(const Scroll& scroll)
{
    double dx = scroll.delta.x();
    double dy = scroll.delta.y();
    if (!scroll.precise) {
        dx *= 8;
        dy *= 8;
    }
    if (!scroll.inverted) {
        dx = -dx;
        dy = -dy;
    }
    return {dx / kPointsPerUnit, dy / kPointsPerUnit};
}

HUDWidget BubbleController::dropHint(bool sandboxed)
{
    HUDWidget hint;
    hint.id = "drop-hint";
    hint.kind = WidgetKind::status;
    hint.app = "system";
    hint.ttl = kHintSeconds;
    if (sandboxed) {
        hint.title = "Let go on the app's window";
        hint.detail = "Dropping on a Dock icon is not possible in this version";
        hint.symbol = "macwindow";
        hint.tone = Tone::info;
    } else {
        hint.title = "Dropping on a Dock icon needs Accessibility";
        hint.detail = "Allow Sorvane in System Settings, then try again";
        hint.symbol = "hand.raised";
        hint.tone = Tone::warning;
    }
    return hint;
}

std::function<void()> BubbleController::weakly(std::function<void(BubbleController&)> body) const
{
    return [weak = std::weak_ptr<BubbleController*>(m_self), body = std::move(body)] {
        if (auto self = weak.lock())
            body(**self);
    };
}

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

std::string BubbleController::watch(const std::string& app, const std::optional<std::string>& name)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_bubble.isWatching(app))
        return "ok";
    if (m_bubble.isFull()) {
        const std::string why = "cannot watch " + app + ": " + std::to_string(Bubble::kWatchCap)
            + " apps are watched already, the most there can be";
        Log::write(why);
        return "error: " + why;
    }
    if (!m_bubble.watch(app, name.value_or(app)))
        return "ok";
    performHaptic(Haptics::Pattern::levelChange);
    syncIcons(m_bubble.watched());
    m_sim->turnTo(app);
    startDatabaseIfNeeded();
    return savedReply();
}

std::string BubbleController::unwatch(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_bubble.unwatch(app);
    if (m_selectedApp == app)
        closeSheet();
    return savedReply();
}

std::string BubbleController::savedReply() const
{
    // The failure was logged where the save failed; the reply tells the one who asked.
    if (const auto& failure = m_bubble.saveFailure())
        return "error: " + *failure;
    return "ok";
}

void BubbleController::previewAbsorb()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto screen = m_mainScreen();
    if (!screen)
        return;
    const QRectF over(screen->center().x() - 320, screen->center().y() - 200, 640, 400);
    const QPointF at(over.center().x() - 120, over.center().y() + 60);
    const QPointF centre = orbCentre();
    m_absorb->play(over, at, weakly([at, centre](BubbleController& self) {
        self.m_droplet->fly(at, centre, self.weakly([](BubbleController& me) { me.ripple(kAbsorbRippleSeconds); }));
    }));
}

void BubbleController::scroll(const Scroll& scroll)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_bubble.watched().empty())
        return;
    const OrbPoint delta = wheelDelta(scroll);
    const OrbPoint at {(scroll.location.x() - kOrbCentre) / kPointsPerUnit,
                       (kOrbCentre - scroll.location.y()) / kPointsPerUnit};
    // The physics bounds what is not a usable number.
    m_sim->scroll(delta, at);
}

void BubbleController::orbPressChanged(QPointF local)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_press) {
        startPress(local);
        return;
    }
    const QPointF d = m_pointer() - m_pressStartMouse;
    // A pointer read that is not a number moves nothing.
    if (!isFinite(d))
        return;
    const bool beyond = length(d) > kDragThreshold;
    if (*m_press == Press::armed && beyond && m_armedApp) {
        const std::string app = *m_armedApp;
        setArmedApp(std::nullopt);
        beginPick(app);
        return;
    }
    if (*m_press == Press::undecided && beyond) {
        m_holdTimer->stop();
        m_pickTimer->stop();
        setHoldingHub(false);
        m_press = Press::moving;
        closeSheet();
        changed.emit();
    }
    if (*m_press == Press::moving)
        moveOrb(m_pressStartOrigin + d);
}

void BubbleController::startPress(QPointF local)
{
    if (!isFinite(local))
        return;
    m_press = Press::undecided;
    m_pressStartMouse = m_pointer();
    // The frame is in the bottom-left space: its (x, y) is the panel's origin.
    m_pressStartOrigin = orbFrame().topLeft();
    const OrbPoint q = orbUnits(local);
    m_pressedHub = std::hypot(q.x, q.y) <= kHubRadius;
    m_pressedApp = m_pressedHub ? std::nullopt : m_sim->app(q, kArmRadius);
    if (m_pressedApp) {
        m_pickTimer->onFire = weakly([app = *m_pressedApp](BubbleController& self) { self.pickElapsed(app); });
        m_pickTimer->start(kPickHoldSeconds, Timer::Repeat::Once);
    }
    if (m_pressedHub) {
        setHoldingHub(true);
        m_holdTimer->onFire = weakly([](BubbleController& self) { self.holdElapsed(); });
        m_holdTimer->start(kHubHoldSeconds, Timer::Repeat::Once);
    }
    changed.emit();
}

void BubbleController::pickElapsed(const std::string& app)
{
    if (m_press == Press::undecided && m_pressedApp == app) {
        m_press = Press::armed;
        setArmedApp(app);
        performHaptic(Haptics::Pattern::alignment);
    }
}

void BubbleController::holdElapsed()
{
    if (m_press != Press::undecided || !m_pressedHub)
        return;
    m_press = Press::drop;
    setHoldingHub(false);
    closeSheet();
    setDropping(true);
    m_droplet->begin();
    performHaptic(Haptics::Pattern::levelChange);
}

void BubbleController::beginPick(const std::string& app)
{
    m_press = Press::pick;
    setLiftedApp(app);
    closeSheet();
    m_carry->setIsOutside([weak = std::weak_ptr<BubbleController*>(m_self)](QPointF point) {
        auto self = weak.lock();
        return self && QLineF(point, (*self)->orbCentre()).length() > kRemoveDistance;
    });
    m_carry->begin(m_icon(app), m_pointer());
    performHaptic(Haptics::Pattern::levelChange);
}

void BubbleController::orbPressEnded(QPointF local)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_holdTimer->stop();
    m_pickTimer->stop();
    m_pressedApp.reset();
    setHoldingHub(false);
    const auto press = std::exchange(m_press, std::nullopt);
    auto armed = m_armedApp;
    if (armed)
        setArmedApp(std::nullopt);
    if (!press)
        return;
    switch (*press) {
    case Press::moving:
        commitOrb();
        break;
    case Press::drop:
        endDrop();
        break;
    case Press::armed:
        if (armed)
            toggle(armed);
        break;
    case Press::pick:
        endPick();
        break;
    case Press::undecided: {
        const OrbPoint q = orbUnits(local);
        if (std::hypot(q.x, q.y) > kHubRadius)
            tap(local);
        break;
    }
    }
    changed.emit();
}

void BubbleController::tap(QPointF local)
{
    if (!isFinite(local))
        return;
    if (m_bubble.watched().empty()) {
        if (m_isOpen) {
            closeSheet();
        } else {
            setSelectedApp(std::nullopt);
            setIsOpen(true);
            watchForLeaving();
        }
        return;
    }
    auto app = m_sim->app(orbUnits(local), kTapRadius);
    if (!app) {
        const auto& ids = m_sim->ids();
        const auto top = OrbLayout::topIndex(static_cast<int>(ids.size()), m_sim->physics().rotation());
        if (top && *top >= 0 && static_cast<std::size_t>(*top) < ids.size())
            app = ids[static_cast<std::size_t>(*top)];
        else
            app = m_bubble.watched().front().bundleID;
    }
    toggle(app);
}

void BubbleController::endPick()
{
    if (!m_liftedApp)
        return;
    const std::string app = *m_liftedApp;
    const QPointF m = m_pointer();
    setLiftedApp(std::nullopt);
    const QPointF c = orbCentre();
    if (QLineF(m, c).length() > kRemoveDistance) {
        m_carry->removed(m);
        unwatch(app);
        syncIcons(m_bubble.watched());
        performHaptic(Haptics::Pattern::generic);
    } else {
        // Also where the pointer read is not a number: nothing is unwatched by mistake.
        m_carry->returned();
    }
}

void BubbleController::endDrop()
{
    const QPointF m = m_pointer();
    m_droplet->hide();
    setDropping(false);
    const PlacementSpace space = m_space();
    const QPointF c = orbCentre();
    if (!isFinite(m)) {
        m_droplet->dry(m);
        return;
    }
    const auto result = m_resolve(space.topLeftFromPlacement(m));
    switch (result.kind) {
    case AppResolver::Result::Kind::Found: {
        const QPointF topLeft = space.topLeftFromPlacement(m);
        const QRectF rect = result.found.rect.value_or(QRectF(topLeft - QPointF(30, 30), QSizeF(60, 60)));
        const QRectF over = space.placementFromTopLeft(rect);
        m_absorb->play(over, m,
                       weakly([m, c, bundleID = result.found.bundleID, name = result.found.name](BubbleController& self) {
                           self.m_droplet->fly(m, c, self.weakly([bundleID, name](BubbleController& me) {
                               me.watch(bundleID, name);
                               me.ripple(kAbsorbRippleSeconds);
                           }));
                       }));
        break;
    }
    case AppResolver::Result::Kind::NeedsAccessibility: {
        m_droplet->dry(m);
        const bool sandboxed = m_sandboxed();
        (void)m_store.apply(Command::post(dropHint(sandboxed)), m_time.wallTime());
        if (!sandboxed)
            m_askForAccessibility();
        break;
    }
    case AppResolver::Result::Kind::Nothing:
        m_droplet->dry(m);
        break;
    }
}

QPointF BubbleController::orbCentre() const
{
    return orbFrame().center();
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
    m_clickMonitor->start(weakly([](BubbleController& self) { self.closeSheet(); }));
    m_awaySince.reset();
    m_awayTimer->start(kLeavingCheckSeconds);
}

void BubbleController::stopWatchingForLeaving()
{
    m_clickMonitor->stop();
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
    if (near.contains(m_pointer()) || m_dropping || m_press) {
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

void BubbleController::setHoldingHub(bool value)
{
    m_holdingHub = value;
    changed.emit();
}

void BubbleController::setDropping(bool value)
{
    m_dropping = value;
    changed.emit();
}

void BubbleController::setLiftedApp(std::optional<std::string> value)
{
    m_liftedApp = std::move(value);
    changed.emit();
}

void BubbleController::setArmedApp(std::optional<std::string> value)
{
    m_armedApp = std::move(value);
    changed.emit();
}
