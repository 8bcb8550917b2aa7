/*
 * Turns the controller's steps into calls on three overlays and reports back once an app has been
 * taken in. A release hides the drop and resolves the app under it; then absorb, flight and
 * callback follow, each started by the one before, or the drop dries. The carried icon has its own
 * path: lift gives the overlay the distance rule, isOut applies the same rule for the caller, and
 * putDown plays the outcome it is given. Absent platform parts are filled in at construction, so
 * the other methods call them without testing.
 */
#include "app/orb/OrbDrop.h"

#include "app/orb/WatchHints.h"
#include "core/notifications/Bubble.h"
#include "app/time/TimeSource.h"
#include "core/model/Command.h"
#include "core/widgets/WidgetStore.h"

#include <QLineF>

#include <cmath>
#include <utility>

namespace {

// Stand-ins for overlays the platform did not supply: nothing is drawn, the story goes on.
class NoDroplet final : public DropletEffect {
public:
    void begin() override {}
    void hide() override {}
    void dry(QPointF) override {}
    void fly(QPointF, QPointF, std::function<void()> then) override
    {
        // The callback must run although nothing flies: it is what tells the caller of letGo or
        // preview that the drop has landed.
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
        // The flight of the drop hangs on this call, so leaving it out would end the chain here.
        if (launch)
            launch();
    }
};

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

HUDWidget OrbDrop::dropHint(bool sandboxed)
{
    HUDWidget hint;
    hint.id = "drop-hint";
    hint.kind = WidgetKind::status;
    hint.app = "system";
    hint.ttl = kHintSeconds;
    // The two texts match what letGo does next: only the second card is followed by the permission
    // request.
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

OrbDrop::OrbDrop(const Bubble& bubble, WidgetStore& store, TimeSource& time, Centre centre, Platform platform)
    : m_bubble(bubble)
    , m_store(store)
    , m_time(time)
    , m_centre(centre ? std::move(centre) : [] { return QPointF(); })
    , m_platform(std::move(platform))
{
    auto& p = m_platform;
    if (!p.droplet)
        p.droplet = std::make_unique<NoDroplet>();
    if (!p.carry)
        p.carry = std::make_unique<NoCarry>();
    if (!p.absorb)
        p.absorb = std::make_unique<NoAbsorb>();
    if (!p.resolve)
        p.resolve = [](QPointF) { return AppResolver::Result::nothing(); };
    if (!p.space)
        p.space = [] { return PlacementSpace(QRect()); };
    if (!p.mainScreen)
        p.mainScreen = [] { return std::optional<QRectF>(); };
    if (!p.icon)
        p.icon = [](const std::string&) { return QIcon(); };
    if (!p.sandboxed)
        p.sandboxed = [] { return false; };
    if (!p.askForAccessibility)
        p.askForAccessibility = [] {};
}

OrbDrop::~OrbDrop() = default;

void OrbDrop::pullOut()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_platform.droplet->begin();
}

bool OrbDrop::canWatch(const std::string& bundleID) const
{
    return !m_bubble.isFull() || m_bubble.isWatching(bundleID);
}

void OrbDrop::letGo(QPointF m, Landed landed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Done on every path before anything is looked up, so the drop no longer follows the pointer
    // when dry or fly takes over with fixed points.
    m_platform.droplet->hide();
    const PlacementSpace space = m_platform.space();
    // Read once at the release: the drop flies to where the orb was then, even if the orb moves
    // while the absorb plays.
    const QPointF c = m_centre();
    // An infinite or NaN point must not reach the conversion or the resolver; landed is not
    // called.
    if (!isFinite(m)) {
        m_platform.droplet->dry(m);
        return;
    }
    // The resolver works in the top-left space and the overlays in the bottom-left one, so the
    // point is converted on the way in and the rectangle on the way back.
    const QPointF topLeft = space.topLeftFromPlacement(m);
    const auto result = m_platform.resolve(topLeft);
    switch (result.kind) {
    case AppResolver::Result::Kind::Found: {
        if (!canWatch(result.found.bundleID)) {
            // A success played to the end would watch nothing: the drop dries and says why.
            m_platform.droplet->dry(m);
            // A hint card always fits the store; its answer says nothing the user needs.
            (void)m_store.apply(Command::post(WatchHints::full()), m_time.wallTime());
            break;
        }
        // Without a frame from the resolver, a 60-point square centred on the release stands in: a
        // release at (500, 300) gives (470, 270) to (530, 330).
        const QRectF rect = result.found.rect.value_or(QRectF(topLeft - QPointF(30, 30), QSizeF(60, 60)));
        const QRectF over = space.placementFromTopLeft(rect);
        // The overlays are owned here: their callbacks never outlive this.
        const auto flown = [landed = std::move(landed), bundleID = result.found.bundleID, name = result.found.name] {
            // May run long after letGo has returned, so it holds its own copies of the ID and
            // name; the result they came from is a local.
            if (landed)
                landed(bundleID, name);
        };
        m_platform.absorb->play(over, m, [this, m, c, flown] { m_platform.droplet->fly(m, c, flown); });
        break;
    }
    case AppResolver::Result::Kind::NeedsAccessibility: {
        m_platform.droplet->dry(m);
        const bool sandboxed = m_platform.sandboxed();
        // A hint card always fits the store; its answer says nothing the user needs.
        (void)m_store.apply(Command::post(dropHint(sandboxed)), m_time.wallTime());
        // In the sandbox the card points to the app's window instead, so no permission is asked
        // for.
        if (!sandboxed)
            m_platform.askForAccessibility();
        break;
    }
    case AppResolver::Result::Kind::Nothing:
        m_platform.droplet->dry(m);
        break;
    }
}

void OrbDrop::lift(const std::string& app, QPointF at)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The same strict comparison as in isOut; the two must stay alike, or the icon would dim where
    // a release does not remove it. With the centre at (100, 100), a point at (160, 100) is 60
    // away and inside, one at (161, 100) is outside. The centre is read at each call, so the rule
    // follows a moving orb.
    m_platform.carry->setIsOutside(
        [this](QPointF point) { return QLineF(point, m_centre()).length() > kRemoveDistance; });
    m_platform.carry->begin(m_platform.icon(app), at);
}

bool OrbDrop::isOut(QPointF m) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Not a number compares false: nothing is unwatched by mistake.
    return QLineF(m, m_centre()).length() > kRemoveDistance;
}

void OrbDrop::putDown(QPointF m, bool removed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The distance is not measured again here: the caller decides, and may send back an icon that
    // was let go far out.
    if (removed)
        m_platform.carry->removed(m);
    else
        m_platform.carry->returned();
}

void OrbDrop::preview(std::function<void()> landed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto screen = m_platform.mainScreen();
    if (!screen)
        return;
    // On a 1920×1080 screen at the origin the rectangle runs from (640, 340) to (1280, 740), and
    // the drop starts at (840, 600), left of the middle and above it, as y grows upwards.
    const QRectF over(screen->center().x() - 320, screen->center().y() - 200, 640, 400);
    const QPointF at(over.center().x() - 120, over.center().y() + 60);
    const QPointF centre = m_centre();
    m_platform.absorb->play(over, at, [this, at, centre, landed = std::move(landed)] {
        m_platform.droplet->fly(at, centre, landed);
    });
}
