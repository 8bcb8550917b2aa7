/*
 * Carries out what a press, a scroll or a socket command asks of the orb, keeping the watched
 * list, the message sheet, the simulation and the drop overlays in step. A press runs through
 * orbPressChanged(), holdFired() and orbPressEnded(); OrbPress answers each with an action, and
 * act() turns that into state changes, overlay calls and signals. Watching and unwatching go
 * through watchApp() and unwatchApp(), whose callers differ only in how they report a refusal.
 * Published fields are stored first and announced through `changed`, which wakes the simulation.
 */
#include "app/orb/BubbleController.h"

#include "core/model/Command.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbWheel.h"
#include "core/support/Log.h"
#include "core/support/Utf8.h"
#include "core/widgets/WidgetStore.h"
#include "app/orb/NotificationOpener.h"
#include "app/orb/LeavingWatch.h"
#include "app/orb/NotificationReader.h"
#include "app/orb/WatchHints.h"
#include "app/time/TimeSource.h"

#include <algorithm>
#include <utility>

namespace {

// Keeps the order of the watched list, so syncIcons() sees a mere reordering as a change too.
std::vector<std::string> bundleIDs(const std::vector<WatchedApp>& watched)
{
    std::vector<std::string> ids;
    ids.reserve(watched.size());
    for (const auto& app : watched)
        ids.push_back(app.bundleID);
    return ids;
}

OrbPoint asPoint(QPointF p)
{
    return {p.x(), p.y()};
}

} // namespace

// The first match wins: with the sheet open, a ripple gives 0.9 and falls back to 0.45 when it
// ends, while a drop gives 1.0 whatever else is going on.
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

// Members are initialised in the header's order, not in the order of this list. m_pointer,
// m_orbFrame and m_barFrame must stay declared before m_leaving and m_drop, whose hooks use them.
BubbleController::BubbleController(Bubble& bubble, WidgetStore& store, TimeSource& time, FrameClock& frames,
                                   Platform platform)
    : m_bubble(bubble)
    , m_store(store)
    , m_time(time)
    , m_sim(std::make_unique<OrbSim>(time, frames, [&] {
        // Takes only the simulation's part of `platform`; the later initialisers and the body
        // still move the other parts out.
        OrbSim::Platform sim = std::move(platform.sim);
        // Read only once the simulation steps, when every member is in place.
        sim.agitation = [this] { return agitationFor(m_dropping, m_splash, isOpen()); };
        return sim;
    }()))
    , m_splashTimer(time.makeTimer(Timer::Precision::Precise))
    , m_holdTimer(time.makeTimer(Timer::Precision::Precise))
    , m_haptics(std::move(platform.haptics))
    , m_workspace(std::move(platform.workspace))
    , m_pointer(platform.pointer ? std::move(platform.pointer) : [] { return QPointF(); })
    , m_orbFrame(platform.orbFrame ? std::move(platform.orbFrame) : [] { return QRectF(); })
    , m_barFrame(platform.barFrame ? std::move(platform.barFrame) : [] { return QRectF(); })
    , m_leaving(std::make_unique<LeavingWatch>(
          time, std::move(platform.clickMonitor),
          LeavingWatch::Hooks {m_pointer, m_barFrame, [this] { return m_dropping || m_press.isPressing(); },
                               [this] { closeSheet(); }}))
    , m_drop(std::make_unique<OrbDrop>(bubble, store, time, [this] { return m_orbFrame().center(); },
                                       std::move(platform.drop)))
{
    m_splashTimer->onFire = [this] { publish(m_splash, false); };
    m_holdTimer->onFire = [this] { holdFired(); };

    // The reader's question whether an app is open is true only when the sheet is open on exactly
    // that app, the same test as in notify().
    auto hooks = NotificationReader::standardHooks(
        m_store, m_time, [this](const std::string& app) { return isOpen() && selectedApp() == app; },
        [this](double seconds) { ripple(seconds); });
    if (platform.notificationStore)
        hooks.makeStore = std::move(platform.notificationStore);
    m_reader = std::make_unique<NotificationReader>(m_bubble, m_time, std::move(hooks),
                                                    std::move(platform.notificationRecording));

    // Apps watched before this object existed are not announced again, so the icons are brought up
    // once by hand before listening for changes.
    syncIcons(m_bubble.watched());

    m_watchedConnection
        = m_bubble.watchedChanged.connect([this](const std::vector<WatchedApp>& watched) { syncIcons(watched); });

    if (!m_sim->hasScreenObservers()) {
        m_sim->watchTheScreen();
        m_sim->wake();
    }

    // A change of the sheet wakes the simulation in two steps: it is passed on as `changed`, and
    // the next connection answers that with wake(). Bubble's changes wake the simulation directly
    // and are not repeated through `changed`.
    m_sheetConnection = m_sheet.changed.connect([this] { changed.emit(); });
    m_selfConnection = changed.connect([this] { m_sim->wake(); });
    m_bubbleConnection = m_bubble.changed.connect([this] { m_sim->wake(); });
}

BubbleController::~BubbleController() = default;

OrbPoint BubbleController::orbUnits(QPointF local)
{
    return OrbPress::units(asPoint(local));
}

Answer BubbleController::notify(const AppNotification& notification)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Worked out before the model takes the notification, because accept() needs to know whether
    // its messages are on view.
    const bool open = isOpen() && selectedApp() == notification.app;
    if (!m_bubble.accept(notification, open))
        return Reply::okNotWatched;
    ripple(kNotifyRippleSeconds);
    return Reply::ok;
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
    // Without a named app the newest group is preferred; front() is reached only behind an empty()
    // check, and with nothing watched the sheet opens empty.
    const auto groups = m_bubble.groups();
    if (!groups.empty())
        select(groups.front().app);
    else if (!m_bubble.watched().empty())
        select(m_bubble.watched().front().bundleID);
    else
        select(std::nullopt);
}

// There are three outcomes: a new watch, which also updates the orb; an app watched already, which
// succeeds without haptic, turn or reader start; and a refusal, returned for the caller to report.
// Of the refusals only tooManyWatched is logged here.
BubbleController::Watching BubbleController::watchApp(const std::string& app, const std::string& name)
{
    auto watching = m_bubble.watch(app, name);
    if (!watching) {
        if (watching.error().reason == Refusal::Reason::tooManyWatched)
            Log::write(watching.error().message);
        return watching;
    }
    if (*watching == Bubble::Change::made) {
        performHaptic(Haptics::Pattern::levelChange);
        // The icon has to be in the simulation before turnTo() can turn the ring to it. If the
        // watchedChanged handler has set the icons already, this call finds equal ids and does
        // nothing.
        syncIcons(m_bubble.watched());
        m_sim->turnTo(app);
        startDatabaseIfNeeded();
    }
    return watching;
}

Answer BubbleController::answered(Watching watching)
{
    if (watching)
        return Reply::ok;
    Refusal refusal = std::move(watching).error();
    // The failure was logged where the save failed; the answer tells the one who asked.
    if (refusal.reason == Refusal::Reason::notSaved)
        refusal.message += "; nothing changed";
    return refusal;
}

Answer BubbleController::watch(const std::string& app, const std::optional<std::string>& name)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return answered(watchApp(app, name.value_or(app)));
}

BubbleController::Watching BubbleController::unwatchApp(const std::string& app)
{
    auto watching = m_bubble.unwatch(app);
    // Success is tested rather than an actual change, and the sheet closes only after it, so a
    // refused removal leaves the sheet open.
    if (watching && selectedApp() == app)
        closeSheet();
    return watching;
}

Answer BubbleController::unwatch(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return answered(unwatchApp(app));
}

void BubbleController::stopWatching(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (const auto watching = unwatchApp(app); !watching)
        showHint(WatchHints::unsaved(watching.error().message));
}

void BubbleController::showHint(const HUDWidget& hint)
{
    // A hint card always fits the store; its answer says nothing the user needs.
    (void)m_store.apply(Command::post(hint), m_time.wallTime());
}

void BubbleController::previewAbsorb()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_drop->preview([this] { ripple(kAbsorbRippleSeconds); });
}

void BubbleController::scroll(const Scroll& scroll)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_bubble.watched().empty())
        return;
    // The physics bounds what is not a usable number.
    m_sim->scroll(OrbWheel::delta(asPoint(scroll.delta), scroll.precise, scroll.inverted),
                  OrbWheel::at(asPoint(scroll.location)));
}

// Serves both the button going down and each later movement; isPressing() tells them apart. Once a
// press is under way `local` is ignored and the pointer is read afresh.
void BubbleController::orbPressChanged(QPointF local)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_press.isPressing()) {
        act(m_press.moved(asPoint(m_pointer())));
        return;
    }
    const double now = m_time.mediaTime();
    // The frame is in the bottom-left space: its (x, y) is the panel's origin.
    const auto iconAt = [this](OrbPoint q, double within) { return m_sim->app(q, within); };
    if (!m_press.begin(now, asPoint(local), asPoint(m_pointer()), asPoint(m_orbFrame().topLeft()), iconAt))
        return;
    if (const auto at = m_press.wakeAt()) {
        // The deadline is a point on the media clock, while the timer wants a duration: pressed at
        // 100.0 with a deadline of 100.5, the timer runs 0.5 seconds and m_holdAt keeps 100.5 for
        // holdFired().
        m_holdAt = *at;
        m_holdTimer->start(*at - now, Timer::Repeat::Once);
    }
    if (m_press.isHoldingHub())
        publish(m_holdingHub, true);
    changed.emit();
}

void BubbleController::holdFired()
{
    // The timer was started for m_holdAt: a clock that reads a hair earlier is on time.
    act(m_press.wake(std::max(m_time.mediaTime(), m_holdAt)));
}

void BubbleController::orbPressEnded(QPointF local)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Stopped first, so that a hold cannot come due after the button is up.
    m_holdTimer->stop();
    // Read before ended(), which may finish the press and so change the answer. The hub and armed
    // flags are cleared even when no press was under way.
    const bool pressing = m_press.isPressing();
    const OrbPress::Action action = m_press.ended(asPoint(local));
    publish(m_holdingHub, false);
    if (m_armedApp)
        publish(m_armedApp, std::nullopt);
    if (!pressing)
        return;
    act(action);
    changed.emit();
}

// Actions arrive from pointer movement, from the hold timer and from the release, so a case must
// not assume which of them called it.
void BubbleController::act(const OrbPress::Action& action)
{
    using Kind = OrbPress::Action::Kind;
    switch (action.kind) {
    case Kind::none:
        break;
    case Kind::arm:
        publish(m_armedApp, action.app);
        performHaptic(Haptics::Pattern::alignment);
        break;
    case Kind::drop:
        // The hub hold ends and the sheet closes before `dropping` is set, so listeners never see
        // the drop out while the sheet is still open from before.
        publish(m_holdingHub, false);
        closeSheet();
        publish(m_dropping, true);
        m_drop->pullOut();
        performHaptic(Haptics::Pattern::levelChange);
        break;
    case Kind::pick:
        publish(m_armedApp, std::nullopt);
        publish(m_liftedApp, action.app);
        closeSheet();
        // A pick must name its app, as the optional is read unchecked. It comes from the action
        // because m_armedApp has just been cleared.
        m_drop->lift(*action.app, m_pointer());
        performHaptic(Haptics::Pattern::levelChange);
        break;
    case Kind::beginMove:
        // A press that has become a move must not turn into a hold as well. The first position is
        // sent at once, without waiting for the next movement.
        m_holdTimer->stop();
        publish(m_holdingHub, false);
        closeSheet();
        changed.emit();
        orbDragged.emit(QPointF(action.at.x, action.at.y));
        break;
    case Kind::move:
        orbDragged.emit(QPointF(action.at.x, action.at.y));
        break;
    case Kind::commitMove:
        orbDragEnded.emit();
        break;
    case Kind::endDrop: {
        // The pointer is read once, before listeners hear that the drop is over. The watch itself
        // is made in dropLanded(), when OrbDrop calls back.
        const QPointF m = m_pointer();
        publish(m_dropping, false);
        m_drop->letGo(m, [this](const std::string& bundleID, const std::string& name) { dropLanded(bundleID, name); });
        break;
    }
    case Kind::endPick:
        endPick();
        break;
    case Kind::toggle:
        toggle(action.app);
        break;
    case Kind::tap:
        tap(QPointF(action.at.x, action.at.y));
        break;
    }
}

void BubbleController::tap(QPointF local)
{
    // With nothing watched there is no icon to aim at, so a tap just opens or closes an empty
    // sheet. The early return also guards the front() call below.
    if (m_bubble.watched().empty()) {
        if (isOpen()) {
            closeSheet();
        } else {
            m_sheet.setSelectedApp(std::nullopt);
            m_sheet.setOpen(true);
            m_leaving->start();
        }
        return;
    }
    toggle(OrbPress::tapTarget(m_sim->app(orbUnits(local), OrbPress::kTapRadius), m_sim->ids(),
                               m_sim->physics().rotation(), m_bubble.watched().front().bundleID));
}

void BubbleController::endPick()
{
    if (!m_liftedApp)
        return;
    // Copied out first, since publishing the empty value wipes the field. The pointer is likewise
    // read once, so isOut() and putDown() judge the same point.
    const std::string app = *m_liftedApp;
    const QPointF m = m_pointer();
    publish(m_liftedApp, std::nullopt);
    // Unwatched first, so that an icon whose removal could not be saved flies back.
    bool removed = false;
    if (m_drop->isOut(m)) {
        const auto watching = unwatchApp(app);
        removed = watching.hasValue();
        if (!removed)
            showHint(WatchHints::unsaved(watching.error().message));
    }
    // `removed` is false both for an icon let go while not out and for a removal that could not be
    // saved; either way the app stays watched.
    m_drop->putDown(m, removed);
    if (removed) {
        syncIcons(m_bubble.watched());
        performHaptic(Haptics::Pattern::generic);
    }
}

void BubbleController::dropLanded(const std::string& bundleID, const std::string& name)
{
    // The flight was let go while a watch was possible; the list may have filled or the
    // disk may have since. A watch that was not made gets no ripple but a card.
    const auto watching = watchApp(bundleID, name);
    // An app that was watched already counts as success and ripples too.
    if (watching) {
        ripple(kAbsorbRippleSeconds);
        return;
    }
    switch (watching.error().reason) {
    case Refusal::Reason::tooManyWatched:
        showHint(WatchHints::full());
        break;
    case Refusal::Reason::notSaved:
        showHint(WatchHints::unsaved(watching.error().message));
        break;
    // These reasons show no card. Naming them instead of using a default lets the compiler warn
    // when a new reason is added.
    case Refusal::Reason::blankApp:
    case Refusal::Reason::timerWithoutEnd:
    case Refusal::Reason::tooManyCards:
        break;
    }
}

void BubbleController::select(const std::optional<std::string>& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_sheet.setSelectedApp(app);
    if (app)
        m_bubble.markRead(*app);
    // Switching apps in an open sheet leaves the running leaving watch alone; it starts only on
    // opening, paired with the stop in closeSheet().
    if (!isOpen()) {
        m_sheet.setOpen(true);
        m_leaving->start();
    }
}

void BubbleController::toggle(const std::optional<std::string>& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Two absent values compare equal, so toggling with no app closes a sheet that is open and
    // empty.
    if (isOpen() && selectedApp() == app)
        closeSheet();
    else
        select(app);
}

void BubbleController::closeSheet()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Makes repeated calls harmless and silent, which lets callers close without checking first.
    // Below, the sheet is marked closed before its app is cleared, so no listener sees an open
    // sheet that has just lost its app.
    if (!isOpen())
        return;
    m_sheet.setOpen(false);
    m_sheet.setSelectedApp(std::nullopt);
    m_leaving->stop();
}

bool BubbleController::isWatchingForLeaving() const
{
    return m_leaving->isRunning();
}

// The latest call sets the end, even an earlier one: a 1.2 second ripple followed 0.1 seconds
// later by one of 0.7 ends at 0.8, not at 1.2.
void BubbleController::ripple(double seconds)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    publish(m_splash, true);
    // Bounded to a day; a non-finite or negative time ends the ripple at once.
    m_splashTimer->start(std::min(seconds, 86400.0), Timer::Repeat::Once);
}

void BubbleController::startDatabaseIfNeeded()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_reader->startIfNeeded();
}

void BubbleController::open(const AppNotification& notification)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Without a workspace nothing is opened, but the sheet still closes.
    if (m_workspace)
        NotificationOpener::open(notification, *m_workspace);
    closeSheet();
}

void BubbleController::syncIcons(const std::vector<WatchedApp>& watched)
{
    auto ids = bundleIDs(watched);
    // Equal lists are skipped, so callers may sync freely without handing the simulation the same
    // icons again.
    if (ids != m_sim->ids())
        m_sim->setIcons(std::move(ids));
}

void BubbleController::performHaptic(Haptics::Pattern pattern)
{
    if (m_haptics)
        m_haptics->perform(pattern);
}
