#include "app/orb/OrbSim.h"

#include "core/orb/OrbGeometry.h"
#include "app/orb/ScreenWatch.h"
#include "app/time/TimeSource.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The icons and the rim, in orb units.
constexpr double kIconRadius = 17;
constexpr double kLimit = 44;

} // namespace

OrbSim::OrbSim(TimeSource& time, FrameClock& frames, Platform platform)
    : m_physics(OrbGeometry::kRingRadius, kIconRadius, kLimit)
    , m_time(time)
    , m_frames(frames)
    , m_makeScreenWatches(std::move(platform.screenWatches))
    , m_restInterval(platform.restInterval)
    , m_agitation(std::move(platform.agitation))
{
    m_physics.setHubRadius(OrbGeometry::kHubRadius);
    m_physics.start(platform.startTime);
    m_last = m_time.mediaTime();
    m_clock = m_time.wallTime2001();
}

OrbSim::~OrbSim() = default;

void OrbSim::setIcons(std::vector<std::string> ids)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_ids = std::move(ids);
    m_physics.setIcons(m_ids);
    wake();
}

void OrbSim::scroll(OrbPoint delta, OrbPoint at)
{
    m_physics.scroll(delta, at);
    wake();
}

void OrbSim::watchTheScreen()
{
    if (!m_makeScreenWatches)
        return;
    for (auto& watch : m_makeScreenWatches()) {
        if (!watch)
            continue;
        watch->start([this](bool paused) { setPaused(paused); });
        m_observers.push_back(std::move(watch));
    }
}

void OrbSim::wake()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.mediaTime();
    m_awakeUntil = now + stayAwake;
    if (m_running || m_paused)
        return;
    resumed.emit();
    // The first step after a stop covers only the time since this wake.
    m_last = m_time.mediaTime();
    schedule(isBusy());
}

void OrbSim::turnTo(std::string_view app)
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), app);
    if (it == m_ids.end())
        return;
    m_physics.turnTo(static_cast<int>(it - m_ids.begin()));
    wake();
}

std::optional<std::string> OrbSim::app(OrbPoint at, double within) const
{
    if (pictureHitAsked.isConnected()) {
        std::optional<std::string> hit;
        pictureHitAsked.emit(at, within, hit);
        return hit;
    }
    const auto index = m_physics.hit(at, within);
    if (!index || static_cast<size_t>(*index) >= m_ids.size())
        return std::nullopt;
    return m_ids[static_cast<size_t>(*index)];
}

std::optional<OrbPoint> OrbSim::position(std::string_view app) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), app);
    if (it == m_ids.end())
        return std::nullopt;
    const auto index = static_cast<size_t>(it - m_ids.begin());
    const auto& bodies = m_physics.bodies();
    if (index >= bodies.size())
        return std::nullopt;
    return OrbPoint { bodies[index].x, bodies[index].y };
}

double OrbSim::agitation() const
{
    return m_agitation ? m_agitation() : defaultAgitation;
}

bool OrbSim::isBusy() const
{
    const auto target = m_physics.target();
    return agitation() > 0.3 || std::abs(m_physics.spin()) > 0.02 || !target
        || std::abs(*target - m_physics.rotation()) > 0.01;
}

void OrbSim::tick()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_paused)
        return;
    const double now = m_time.mediaTime();
    const double length = m_timerIsBusy ? busyInterval : m_restInterval;
    const double due = m_last + length;
    // The first tick after going on the clock, or the clock's ticks running ahead of the
    // steps' grid: the step waits for a later tick.
    if (now < due - length / 2)
        return;
    // Near its due time the step is taken whole, so its length does not depend on where
    // the ticks fall; far from it the physics catches up with the media time instead. A
    // late or stalled tick never makes the physics jump.
    const double next = std::abs(now - due) <= m_frames.interval() ? due : now;
    const double dt = std::min(next - m_last, maxStep);
    m_last = next;
    m_physics.setAgitation(agitation());
    m_physics.step(dt);
    m_clock = m_time.wallTime2001();
    stepped.emit();

    if (isBusy()) {
        m_awakeUntil = now + stayAwake;
        if (!m_timerIsBusy || !m_running)
            schedule(true);
        return;
    }
    if (now > m_awakeUntil) {
        freeze();
        return;
    }
    if (m_timerIsBusy)
        schedule(false);
}

void OrbSim::schedule(bool busy)
{
    m_timerIsBusy = busy;
    // The clock sleeps through the ticks between rest-rate steps when nobody else wants them.
    m_frameTicks = m_frames.subscribe([this](double) { tick(); }, busy ? busyInterval : m_restInterval);
    m_running = true;
}

void OrbSim::freeze()
{
    m_frameTicks.reset();
    m_running = false;
    rested.emit(m_physics);
}

void OrbSim::setPaused(bool paused)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (paused == m_paused)
        return;
    m_paused = paused;
    m_last = m_time.mediaTime();
    if (paused)
        freeze();
    else
        wake();
}

double OrbSim::restIntervalFor(int restFPS)
{
    const int rate = restFPS < 1 ? 12 : std::min(restFPS, 60);
    return 1.0 / rate;
}

int OrbSim::readRestFPS()
{
    bool ok = false;
    const int value = QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane"))
                          .value(QStringLiteral("restFPS"))
                          .toInt(&ok);
    return ok ? value : 0;
}

double OrbSim::processRestInterval()
{
    static const double interval = restIntervalFor(readRestFPS());
    return interval;
}

std::optional<double> OrbSim::simStartTime(std::string_view text)
{
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    auto format = std::chars_format::general;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        format = std::chars_format::hex;
        rest.remove_prefix(2);
    }
    // from_chars takes no sign of its own here, so "+-1" and "--1" stay malformed.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, format);
    if (result.ec != std::errc() || result.ptr != rest.data() + rest.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}
