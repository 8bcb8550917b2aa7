/*
 * Runs one press as a small state machine from `begin` to `ended`. `begin` stores the start
 * points, the icon under the press and the time its hold falls due. `moved` and `wake` then
 * compete to leave `undecided`; whichever acts first settles the press, because the other checks
 * the state before it acts. `ended` clears the state and answers by what had been reached.
 * Distances on the orb are compared in orb units, the drag in points.
 */
#include "core/orb/OrbPress.h"

#include "core/orb/OrbGeometry.h"
#include "core/orb/OrbLayout.h"

#include <cmath>
#include <utility>

namespace {

bool isFinite(OrbPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

OrbPoint OrbPress::units(OrbPoint local)
{
    return {(local.x - OrbGeometry::kCentre) / OrbGeometry::kPointsPerUnit,
            (local.y - OrbGeometry::kCentre) / OrbGeometry::kPointsPerUnit};
}

bool OrbPress::isOnHub(OrbPoint local)
{
    const OrbPoint q = units(local);
    return std::hypot(q.x, q.y) <= kHubPressRadius;
}

std::string OrbPress::tapTarget(std::optional<std::string> hit, const std::vector<std::string>& ids, double rotation,
                                const std::string& firstWatched)
{
    if (hit)
        return std::move(*hit);
    const auto top = OrbLayout::topIndex(static_cast<int>(ids.size()), rotation);
    // An empty `ids` fails this check as well and falls through to `firstWatched`.
    if (top && *top >= 0 && static_cast<std::size_t>(*top) < ids.size())
        return ids[static_cast<std::size_t>(*top)];
    return firstWatched;
}

bool OrbPress::begin(double now, OrbPoint local, OrbPoint pointer, OrbPoint origin, const IconAt& iconAt)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_state || !isFinite(local))
        return false;
    m_state = State::undecided;
    m_startPointer = pointer;
    m_startOrigin = origin;
    m_onHub = isOnHub(local);
    // The hub goes before the icons, so a press has an app or the hub, never both, and one hold
    // time at most. An empty `iconAt` counts as no icon, since calling it would throw. A press on
    // neither gets no hold and ends as a drag or a tap.
    m_pressedApp = m_onHub || !iconAt ? std::nullopt : iconAt(units(local), kArmRadius);
    m_armedApp.reset();
    m_holdAt.reset();
    if (m_pressedApp)
        m_holdAt = now + kPickHoldSeconds;
    if (m_onHub)
        m_holdAt = now + kHubHoldSeconds;
    return true;
}

OrbPress::Action OrbPress::moved(OrbPoint pointer)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_state)
        return {};
    // Measured from the start of the press, not from the last event, so skipped pointer events add
    // no drift.
    const OrbPoint d {pointer.x - m_startPointer.x, pointer.y - m_startPointer.y};
    // A pointer read that is not a number moves nothing.
    if (!isFinite(d))
        return {};
    // Exactly 8 points is not yet a drag; (6, 6) is, at about 8.5. Just the change of state asks
    // for this: once moving, the orb also follows back inside the 8 points.
    const bool beyond = std::hypot(d.x, d.y) > kDragThreshold;
    const OrbPoint origin {m_startOrigin.x + d.x, m_startOrigin.y + d.y};
    if (*m_state == State::armed && beyond && m_armedApp) {
        m_state = State::pick;
        return {Action::Kind::pick, std::exchange(m_armedApp, std::nullopt), {}};
    }
    if (*m_state == State::undecided && beyond) {
        // Without this `wakeAt` would go on announcing a hold that can no longer be answered.
        m_holdAt.reset();
        m_state = State::moving;
        return {Action::Kind::beginMove, std::nullopt, origin};
    }
    if (*m_state == State::moving)
        return {Action::Kind::move, std::nullopt, origin};
    return {};
}

std::optional<double> OrbPress::wakeAt() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_holdAt;
}

OrbPress::Action OrbPress::wake(double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // A call that comes too early leaves the hold pending, so `wakeAt` still gives the same time.
    if (!m_holdAt || now < *m_holdAt)
        return {};
    m_holdAt.reset();
    if (m_state != State::undecided)
        return {};
    if (m_pressedApp) {
        m_state = State::armed;
        m_armedApp = m_pressedApp;
        return {Action::Kind::arm, m_armedApp, {}};
    }
    if (m_onHub) {
        m_state = State::drop;
        return {Action::Kind::drop, std::nullopt, {}};
    }
    return {};
}

OrbPress::Action OrbPress::ended(OrbPoint local)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_holdAt.reset();
    m_pressedApp.reset();
    // State and armed app are taken out before the switch, so the press is over on each path and a
    // second call answers nothing. `m_onHub` keeps its value until the next `begin`.
    const auto state = std::exchange(m_state, std::nullopt);
    auto armed = std::exchange(m_armedApp, std::nullopt);
    if (!state)
        return {};
    switch (*state) {
    case State::moving:
        return {Action::Kind::commitMove, std::nullopt, {}};
    case State::drop:
        return {Action::Kind::endDrop, std::nullopt, {}};
    case State::armed:
        if (armed)
            return {Action::Kind::toggle, std::move(armed), {}};
        return {};
    case State::pick:
        return {Action::Kind::endPick, std::nullopt, {}};
    case State::undecided: {
        // A release on the hub does nothing; a release that is not a number taps nothing.
        const OrbPoint q = units(local);
        // An infinite point would pass the distance test, hence the finite check. The answer names
        // no app; it carries the point alone.
        if (isFinite(local) && std::hypot(q.x, q.y) > kHubPressRadius)
            return {Action::Kind::tap, std::nullopt, local};
        return {};
    }
    }
    return {};
}

bool OrbPress::isHoldingHub() const
{
    // Reads no clock: past the due time this stays true until `wake`, a drag or the release clears
    // the hold.
    return m_state == State::undecided && m_onHub && m_holdAt.has_value();
}
