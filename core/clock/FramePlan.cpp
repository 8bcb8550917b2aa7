#include "core/clock/FramePlan.h"

#include <algorithm>
#include <cmath>

namespace {

using Tick = FramePlan::Tick;

// Beyond any media time a process sees: a skip for good, or a time that is not a number.
constexpr Tick kNever = Tick {1} << 61; // exact as a double

// Times that come from tick times (a skip of whole frames from a call's `now`) land within
// rounding of a tick: they count as that tick. A millionth of a tick is 17 ns.
constexpr double kSameTick = 1e-6;

Tick clampedTick(double ticks)
{
    if (std::isnan(ticks))
        return -kNever;
    return static_cast<Tick>(std::clamp(ticks, static_cast<double>(-kNever), static_cast<double>(kNever)));
}

// The non-negative remainder of a by b (b > 0).
Tick modulo(Tick a, Tick b)
{
    const Tick r = a % b;
    return r < 0 ? r + b : r;
}

// The subscriber of `id` in a list kept by id, or the list's end.
template <typename Subscribers>
auto findIn(Subscribers& subscribers, FramePlan::Id id)
{
    const auto it = std::lower_bound(subscribers.begin(), subscribers.end(), id,
                                     [](const auto& s, FramePlan::Id key) { return s.id < key; });
    return it != subscribers.end() && it->id == id ? it : subscribers.end();
}

} // namespace

double FramePlan::timeOf(Tick tick)
{
    return static_cast<double>(tick) / kTicksPerSecond;
}

FramePlan::Tick FramePlan::tickAt(double time)
{
    return clampedTick(std::floor(time * kTicksPerSecond + kSameTick));
}

FramePlan::Tick FramePlan::firstTickFrom(double time)
{
    return clampedTick(std::ceil(time * kTicksPerSecond - kSameTick));
}

int FramePlan::divisorFor(double minInterval)
{
    if (!(minInterval > 0))
        return 1;
    const double ticks = minInterval * kTicksPerSecond;
    if (ticks >= kMaxDivisor)
        return kMaxDivisor;
    return std::max(1, static_cast<int>(std::lround(ticks)));
}

FramePlan::Tick FramePlan::nextOwnTick(const Subscriber& s, Tick from)
{
    const Tick lo = std::max({from, s.first, s.skip});
    if (lo >= kNever)
        return kNever;
    return lo + modulo(s.phase - lo, s.divisor);
}

FramePlan::Tick FramePlan::firstOpenTick() const
{
    return m_lastTick ? *m_lastTick + 1 : -kNever;
}

FramePlan::Tick FramePlan::firstOpenTick(double now) const
{
    return std::max(firstOpenTick(), tickAt(now) + 1);
}

FramePlan::Id FramePlan::subscribe(double now, int divisor)
{
    Subscriber s;
    s.id = m_nextId++;
    s.divisor = std::clamp(divisor, 1, kMaxDivisor);
    s.first = std::min(firstOpenTick(now), kNever);
    s.skip = -kNever;
    // Falls in with the ticks others of its rate take, so that they wake the process together.
    const auto same = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                   [&](const Subscriber& other) { return other.divisor == s.divisor; });
    s.phase = same != m_subscribers.end() ? same->phase : modulo(s.first, s.divisor);
    m_subscribers.push_back(s);
    return s.id;
}

bool FramePlan::unsubscribe(Id id)
{
    const auto it = findIn(m_subscribers, id);
    if (it == m_subscribers.end())
        return false;
    m_subscribers.erase(it);
    return true;
}

bool FramePlan::contains(Id id) const
{
    return findIn(m_subscribers, id) != m_subscribers.end();
}

void FramePlan::skipUntil(Id id, double time, double now)
{
    const auto it = findIn(m_subscribers, id);
    if (it != m_subscribers.end())
        it->skip = std::max(firstTickFrom(time), firstOpenTick(now));
}

std::optional<FramePlan::Tick> FramePlan::nextWake() const
{
    const Tick from = firstOpenTick();
    Tick next = kNever;
    for (const Subscriber& s : m_subscribers)
        next = std::min(next, nextOwnTick(s, from));
    if (next >= kNever)
        return std::nullopt;
    return next;
}

FramePlan::Wake FramePlan::wake(double now)
{
    const auto planned = nextWake();
    if (!planned)
        return {tickAt(now), {}};
    const Tick from = firstOpenTick();
    Wake wake;
    wake.tick = std::max(*planned, tickAt(now));
    for (const Subscriber& s : m_subscribers)
        if (nextOwnTick(s, from) <= wake.tick)
            wake.due.push_back(s.id);
    m_lastTick = wake.tick;
    return wake;
}
