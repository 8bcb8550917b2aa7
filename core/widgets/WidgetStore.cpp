/*
 * Keeps the cards in one vector, with two derived maps: id to position, and id to rank in the
 * arrangement. Commands enter through apply; a post is checked, merged onto a live card of the
 * same id, given its expiry and stored, while removing, clearing, closing and pruning go through
 * drop. Whatever shifts positions must rebuild the index before announcing, since lookups by id
 * trust it. Moving a card turns the order on screen into the arrangement.
 */
#include "core/widgets/WidgetStore.h"

#include "core/model/CardIDs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace {

constexpr std::string_view kSystemApp = "system";

// The value as a fraction (a percent above 1), clamped to 0...1; not a number gives 0.
double clampedFraction(double value)
{
    // 45 becomes 0.45 and 1 stays a full 1, but 1.5 is read as a percent and becomes 0.015.
    const double v = value > 1 ? value / 100 : value;
    if (!(v >= 0))
        return 0;
    return std::min(v, 1.0);
}

} // namespace

WidgetStore::WidgetStore() = default;

bool WidgetStore::isSystemCard(const HUDWidget& widget)
{
    if (widget.app == kSystemApp || widget.app == CardIDs::kClaudeApp)
        return true;
    const std::string_view id = widget.id;
    // kUSBGonePrefix and the power ids start with the prefixes below.
    return id.starts_with(CardIDs::kDiskPrefix) || id.starts_with(CardIDs::kPowerPrefix)
        || id.starts_with(CardIDs::kUSBPrefix) || id.starts_with(CardIDs::kClaudePrefix);
}

std::optional<Refusal> WidgetStore::refusalOfNew(const HUDWidget& widget) const
{
    const bool system = isSystemCard(widget);
    const std::size_t bound = system ? kMaxSystemCards : kMaxCards;
    // Counted afresh: a post may turn a card into a system card or back, and the
    // list is short.
    const auto alike = static_cast<std::size_t>(
        std::count_if(m_widgets.begin(), m_widgets.end(), [&](const HUDWidget& w) { return isSystemCard(w) == system; }));
    if (alike < bound)
        return std::nullopt;
    return Refusal{Refusal::Reason::tooManyCards, std::string("too many ") + (system ? "system cards" : "cards")
                       + " (at most " + std::to_string(bound) + " at once); remove some first"};
}

// The pointer leads into m_widgets, so it holds only until the list next changes.
const HUDWidget* WidgetStore::widget(const std::string& id) const
{
    const long i = positionOf(id);
    return i < 0 ? nullptr : &m_widgets[static_cast<std::size_t>(i)];
}

long WidgetStore::positionOf(const std::string& id) const
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? -1 : static_cast<long>(it->second);
}

// Unranked ids all get INT_MAX: they sort behind the arranged ones and, being equal, keep their
// order among themselves in a stable sort.
int WidgetStore::rankOf(const std::string& id) const
{
    const auto it = m_rank.find(id);
    return it == m_rank.end() ? INT_MAX : it->second;
}

void WidgetStore::rebuildIndex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_widgets.size(); ++i)
        m_index.try_emplace(m_widgets[i].id, i);
}

void WidgetStore::rebuildRanks()
{
    m_rank.clear();
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_rank.try_emplace(m_order[i], static_cast<int>(i));
}

Answer WidgetStore::apply(const Command& command, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    switch (command.kind()) {
    case Command::Case::post:
        return post(command.as<Command::Post>()->widget, now);
    case Command::Case::remove: {
        const std::string id = command.as<Command::Remove>()->id;
        // Removing by command also lifts a dismissal, so the next post of the id is not refused
        // for it.
        m_dismissed.erase(id);
        drop([&](const HUDWidget& w) { return w.id == id; });
        return Reply::ok;
    }
    case Command::Case::clear: {
        const auto app = command.as<Command::Clear>()->app;
        if (!app) {
            drop([](const HUDWidget&) { return true; });
            m_dismissed.clear();
        } else {
            drop([&](const HUDWidget& w) { return w.app == app; });
        }
        return Reply::ok;
    }
    case Command::Case::ping:
        return Reply::pong;
    case Command::Case::notify:
    case Command::Case::orb:
    case Command::Case::watch:
    case Command::Case::unwatch:
    case Command::Case::orbScroll:
    case Command::Case::quit:
    case Command::Case::absorb:
        break;
    }
    return Reply::ok;
}

Answer WidgetStore::apply(Command&& command, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (auto* posted = std::get_if<Command::Post>(&command.payload))
        return post(std::move(posted->widget), now);
    return apply(std::as_const(command), now);
}

Answer WidgetStore::post(HUDWidget posted, double now)
{
    // Only the store sets the run-time fields, whoever built the widget.
    posted.updatedAt = 0;
    posted.startedAt.reset();
    posted.startValue.reset();
    posted.expiresAt.reset();

    // A card closed at 1000 with a grace of 600 s refuses posts before 1600 and takes them again
    // from then on.
    const auto dismissal = m_dismissed.find(posted.id);
    // A dismissal dated in the future gives a negative age, which refuses too.
    if (dismissal != m_dismissed.end() && now - dismissal->second < m_graceSeconds)
        return Reply::okClosedByUser;

    const long position = positionOf(posted.id);
    if (position < 0) {
        if (auto refusal = refusalOfNew(posted))
            return *std::move(refusal);
    }
    if (dismissal != m_dismissed.end())
        m_dismissed.erase(dismissal);

    // The posted widget's duration: a merge never keeps one.
    const std::optional<double> postedDuration = posted.duration;
    HUDWidget kept = std::move(posted);
    if (position >= 0)
        kept.mergeOnto(m_widgets[static_cast<std::size_t>(position)]);
    kept.updatedAt = now;

    if (kept.value && !kept.startedAt) {
        kept.startedAt = now;
        kept.startValue = clampedFraction(*kept.value);
    }

    if (kept.kind == WidgetKind::timer) {
        // An endsAt wins over a duration; without one, 120 s posted at 1000 ends at 1120.
        if (!kept.endsAt && postedDuration)
            kept.endsAt = now + *postedDuration;
        if (!kept.endsAt)
            return Refusal{Refusal::Reason::timerWithoutEnd, "timer needs duration or endsAt"};
        if (!kept.startedAt)
            kept.startedAt = now;
    }

    // Worked out after the merge and from this post's now, so each update restarts a ttl the card
    // has.
    kept.expiresAt = expiry(kept, now);

    if (position >= 0) {
        m_widgets[static_cast<std::size_t>(position)] = std::move(kept);
        announce();
    } else {
        // The size before push_back is the new card's position, and the id must be copied before
        // kept is moved from.
        m_index.emplace(kept.id, m_widgets.size());
        m_widgets.push_back(std::move(kept));
        announce();
        sortByRank();
    }
    return Reply::ok;
}

// The earliest candidate wins: at 100, a finished card with a ttl of 10 and a linger of 4 gets
// 104, not 110. Without a candidate the card has no expiry and prune leaves it.
std::optional<double> WidgetStore::expiry(const HUDWidget& widget, double now) const
{
    std::optional<double> earliest;
    const auto consider = [&](double candidate) {
        // A not-a-number kept first would never give way, as no candidate compares less than it.
        if (std::isnan(candidate))
            return;
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    };
    if (widget.ttl)
        consider(now + *widget.ttl);
    if (widget.isDone())
        consider(now + m_doneLinger);
    // Ending at 160 with a linger of 4 s, a timer goes at 166.
    if (widget.kind == WidgetKind::timer && widget.endsAt)
        consider(*widget.endsAt + (m_doneLinger + kTimerExtra));
    return earliest;
}

// The condition runs twice per widget, once to collect the ids and once to erase, so it must
// answer the same both times. When nothing matches, nothing is announced.
template <class Condition>
void WidgetStore::drop(Condition condition)
{
    std::vector<std::string> removed;
    for (const auto& w : m_widgets)
        if (condition(w))
            removed.push_back(w.id);
    if (removed.empty())
        return;
    std::erase_if(m_widgets, condition);
    rebuildIndex();
    announce();
    // Holds go after the erase because prune's condition reads them, and they must go so that a
    // later card with the id does not start out held.
    for (const auto& id : removed)
        m_holds.erase(id);
}

void WidgetStore::dismiss(const std::string& id, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_dismissed[id] = now;
    drop([&](const HUDWidget& w) { return w.id == id; });
    dismissed.emit(id);
}

void WidgetStore::hold(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_holds[id];
}

void WidgetStore::release(const std::string& id, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = m_holds.find(id);
    if (it == m_holds.end())
        return;
    if (it->second >= 2) {
        --it->second;
        return;
    }
    m_holds.erase(it);
    const long position = positionOf(id);
    if (position < 0)
        return;
    auto& widget = m_widgets[static_cast<std::size_t>(position)];
    if (!widget.expiresAt)
        return;
    // Due at 100 and released at 105, the card now goes at 107; one not yet due keeps its time.
    if (*widget.expiresAt <= now) {
        widget.expiresAt = now + kReleaseGrace;
        announce();
    }
}

void WidgetStore::prune(double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    drop([&](const HUDWidget& w) { return !m_holds.contains(w.id) && w.expiresAt && *w.expiresAt <= now; });
    // The exact opposite of the test in post, so a dismissal is forgotten only once it no longer
    // refuses; one dated in the future stays.
    std::erase_if(m_dismissed, [&](const auto& entry) { return !(now - entry.second < m_graceSeconds); });
}

void WidgetStore::sortByRank()
{
    // The list is kept sorted, so only an out-of-place widget (a new id with a rank)
    // moves anything; the result is the same as a full stable sort.
    const auto byRank = [&](const HUDWidget& a, const HUDWidget& b) { return rankOf(a.id) < rankOf(b.id); };
    if (!std::is_sorted(m_widgets.begin(), m_widgets.end(), byRank)) {
        std::stable_sort(m_widgets.begin(), m_widgets.end(), byRank);
        rebuildIndex();
    }
    announce();
}

void WidgetStore::load(std::vector<std::string> order)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (order.size() > kOrderCap)
        order.resize(kOrderCap);
    m_order = std::move(order);
    rebuildRanks();
    sortByRank();
}

// Cards on screen come first in their present order, then remembered ids not on screen: b, a shown
// with a, c, b remembered gives b, a, c. The cap cuts from the end, so absent ids go first.
void WidgetStore::rememberArrangement()
{
    std::vector<std::string> order;
    std::unordered_set<std::string> shown;
    order.reserve(m_widgets.size() + m_order.size());
    for (const auto& w : m_widgets) {
        order.push_back(w.id);
        shown.insert(w.id);
    }
    for (const auto& id : m_order)
        if (!shown.contains(id))
            order.push_back(id);
    if (order.size() > kOrderCap)
        order.resize(kOrderCap);
    m_order = std::move(order);
    rebuildRanks();
}

void WidgetStore::move(const std::string& id, const std::string& before)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (id == before)
        return;
    const long i = positionOf(id);
    const long j = positionOf(before);
    if (i < 0 || j < 0)
        return;
    // Taking the card out shifts those behind it by one: in a, b, c, d, moving a before d goes to
    // 2, giving b, c, a, d, while moving d before b goes to 1.
    relocate(i, i > j ? j : j - 1);
}

void WidgetStore::move(const std::string& id, long toIndex)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const long i = positionOf(id);
    if (i < 0)
        return;
    const long last = static_cast<long>(m_widgets.size()) - 1;
    const long n = std::clamp(toIndex, 0L, last);
    if (n == i)
        return;
    relocate(i, n);
}

void WidgetStore::relocate(long from, long to)
{
    HUDWidget moving = std::move(m_widgets[static_cast<std::size_t>(from)]);
    m_widgets.erase(m_widgets.begin() + from);
    m_widgets.insert(m_widgets.begin() + to, std::move(moving));
    // Ids must resolve to the new positions before listeners are told; order() still gives the old
    // arrangement until the last step.
    rebuildIndex();
    announce();
    rememberArrangement();
}

void WidgetStore::commitOrder()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (onOrderCommit)
        onOrderCommit(m_order);
}

void WidgetStore::forgetArrangement()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // With no ranks all cards compare equal, so later sorts move nothing and new cards stay at the
    // end.
    m_order.clear();
    m_rank.clear();
    if (onOrderCommit)
        onOrderCommit(m_order);
}
