#pragma once

#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"
#include "core/model/Command.h"
#include "core/model/HUDWidget.h"
#include "core/model/Reply.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// The cards shown beside the orb, in display order, and every rule of their life:
// posts insert or merge, removes and clears drop, a widget expires by its ttl, a
// finished one lingers `doneLinger` seconds, a timer goes `doneLinger` + 2 s after
// its end, a card the user closed refuses re-posts for `graceSeconds`, a card under
// the pointer (held) is never pruned and gets 2 s more when the pointer leaves, and
// the display order follows the arrangement loaded from "layout.json". Every card is a
// window on the desktop, so posters share a bound: past kMaxCards live cards a post of
// a new id is refused; the system's own cards have a bound of their own, so posters
// cannot crowd them out.
//
// Time is always passed in (`now`, seconds since 1970); the store has no clock.
// The list is announced through `widgetsChanged` after every change, with the new
// list; one operation may announce more than once (an append, then the sort).
// Listeners must not change the store from inside an announcement.
//
// Main thread only (the thread that made it; checked in debug builds). Nothing
// throws; removals, clears, dismissals, holds and releases of unknown ids are
// accepted silently. Nothing is persisted here: the arrangement is handed out
// through onOrderCommit.
class WidgetStore final {
public:
    // The arrangement keeps at most this many ids.
    static constexpr std::size_t kOrderCap = 100;
    // Seconds granted to a card that expired while the pointer rested on it.
    static constexpr double kReleaseGrace = 2.0;
    // Seconds a timer stays after its end beyond doneLinger.
    static constexpr double kTimerExtra = 2.0;
    // Live cards other than the system's own; a post of a new id past it is refused
    // (Refusal::Reason::tooManyCards). Updates of live ids are never refused.
    static constexpr std::size_t kMaxCards = 128;
    // Live cards of the system's own (isSystemCard). They come from a handful of
    // sources (batteries, disks, devices, copies, assistant sessions), but any local
    // program may post under their names, so they are bounded too.
    static constexpr std::size_t kMaxSystemCards = 128;

    // The system's own cards: the app "system" or "claude", or an id with one of the
    // fixed prefixes of CardIDs.
    [[nodiscard]] static bool isSystemCard(const HUDWidget& widget);

    WidgetStore();
    WidgetStore(const WidgetStore&) = delete;
    WidgetStore& operator=(const WidgetStore&) = delete;

    // Applies one command at `now` and answers it: post, remove, clear (ok; a post of a
    // card the user closed within graceSeconds okClosedByUser; refused as
    // timerWithoutEnd, or tooManyCards when the bound of its kind of card is full) and
    // ping (pong); every other command answers ok and changes nothing here. A refused
    // post changes nothing.
    [[nodiscard]] Answer apply(const Command& command, double now);
    // The same, taking a posted widget over instead of copying it.
    [[nodiscard]] Answer apply(Command&& command, double now);

    // The user closed the card `id`: it is dropped, re-posts of the id are refused
    // for graceSeconds, and `dismissed` tells the id (also when no card had the id).
    void dismiss(const std::string& id, double now);

    // The pointer entered (hold) or left (release) the card `id`. Holds count; a held
    // card is never pruned. The last release gives a card already due 2 more seconds.
    void hold(const std::string& id);
    void release(const std::string& id, double now);

    // Drops every widget due at or before `now` that is not held, and forgets
    // dismissals older than graceSeconds. Called every second.
    void prune(double now);

    // Sets the arrangement (the first kOrderCap ids) and sorts the list by it.
    void load(std::vector<std::string> order);

    // Reorder one card and remember the new arrangement (nothing is committed).
    // move(id, before): directly before `before`; nothing when either is missing.
    void move(const std::string& id, const std::string& before);
    // move(id, toIndex): to the position clamped to the list; nothing when missing.
    void move(const std::string& id, long toIndex);

    // Hands the arrangement to onOrderCommit.
    void commitOrder();
    // Drops the arrangement (the list keeps its order) and hands the empty one out.
    void forgetArrangement();

    [[nodiscard]] const std::vector<HUDWidget>& widgets() const { return m_widgets; }
    // The first widget with this id, or nullptr.
    [[nodiscard]] const HUDWidget* widget(const std::string& id) const;
    [[nodiscard]] const std::vector<std::string>& order() const { return m_order; }

    [[nodiscard]] double doneLinger() const { return m_doneLinger; }
    void setDoneLinger(double seconds) { m_doneLinger = seconds; }
    [[nodiscard]] double graceSeconds() const { return m_graceSeconds; }
    void setGraceSeconds(double seconds) { m_graceSeconds = seconds; }

    // Told the arrangement by commitOrder() and forgetArrangement().
    std::function<void(const std::vector<std::string>&)> onOrderCommit;
    // The published list: announced after each change with the new list.
    Signal<const std::vector<HUDWidget>&> widgetsChanged;
    // The id of every card the user closes, after it has gone from the list.
    Signal<const std::string&> dismissed;

private:
    [[nodiscard]] Answer post(HUDWidget widget, double now);
    // The refusal of a new card of this kind while its bound is full; nothing when
    // there is room.
    [[nodiscard]] std::optional<Refusal> refusalOfNew(const HUDWidget& widget) const;
    [[nodiscard]] std::optional<double> expiry(const HUDWidget& widget, double now) const;
    template <class Condition>
    void drop(Condition condition);
    void sortByRank();
    // Takes the widget at `from` out and puts it in at `to` (a position in the
    // list without it), then announces and remembers the arrangement.
    void relocate(long from, long to);
    void rememberArrangement();
    void rebuildRanks();
    void rebuildIndex();
    [[nodiscard]] long positionOf(const std::string& id) const;
    [[nodiscard]] int rankOf(const std::string& id) const;
    void announce() { widgetsChanged.emit(m_widgets); }

    std::vector<HUDWidget> m_widgets;
    std::unordered_map<std::string, std::size_t> m_index; // id -> position in m_widgets
    std::unordered_map<std::string, double> m_dismissed;  // id -> when the user closed it
    double m_doneLinger = 4.0;
    double m_graceSeconds = 600.0;
    std::vector<std::string> m_order;
    std::unordered_map<std::string, int> m_rank;          // id -> first position in m_order
    std::unordered_map<std::string, int> m_holds;         // id -> active hover holds (> 0)
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
