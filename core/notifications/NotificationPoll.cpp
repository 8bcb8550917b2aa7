/*
 * Reads new notification records on each poll and hands them to the bubble. The first successful
 * start places two cursors, the last record number and the last delivery time, at the store's
 * newest, so records already there are not shown. Each read asks for what lies beyond the cursors
 * and moves them forward. An exception drops the reader but keeps the cursors, so the next poll
 * opens a new one and continues from the same place. Calls to poll must stay on the thread that
 * m_threadChecker accepts.
 */
#include "core/notifications/NotificationPoll.h"

#include "core/support/StringLiteral.h"
#include "core/support/Utf8.h"

#include <algorithm>

NotificationPoll::NotificationPoll(Bubble& bubble, Hooks hooks) : m_bubble(bubble), m_hooks(std::move(hooks))
{
    // Only makeStore gets a default, because startReader calls it unchecked. The other hooks may
    // be empty and are tested where they are used.
    if (!m_hooks.makeStore)
        m_hooks.makeStore = [] { return std::make_unique<NotificationDatabase>(NotificationDatabase::defaultPath()); };
}

HUDWidget NotificationPoll::statusCard(const NotificationDatabase::Failure& failure)
{
    const bool cannotOpen = failure.kind == NotificationDatabase::Failure::Case::cannotOpen;
    HUDWidget card;
    card.id = "notifications-access";
    card.kind = WidgetKind::status;
    card.app = "system";
    card.title = cannotOpen ? "Can't read notifications yet" : "Can't make sense of the notification database";
    // The store is this program's own file: no folder to choose, nobody else's format.
    card.detail = cannotOpen ? "notifications.db in the support folder won't open; see the log"
                             : "notifications.db is not Sorvane's store; see the log";
    card.symbol = cannotOpen ? "lock" : "exclamationmark.triangle";
    card.tone = cannotOpen ? Tone::warning : Tone::error;
    card.ttl = 25;
    return card;
}

// Does not check that recording has failed: a phase other than noSessionBus gets the refusal
// title.
HUDWidget NotificationPoll::statusCard(const RecordingState& recording)
{
    HUDWidget card;
    card.id = "notifications-access";
    card.kind = WidgetKind::status;
    card.app = "system";
    card.title = recording.phase == RecordingState::Phase::noSessionBus ? "No session bus"
                                                                          : "The session bus said no";
    card.detail = "Notifications aren't recorded; Setup\u2026 in the orb menu says what to do";
    card.symbol = "exclamationmark.triangle";
    card.tone = Tone::warning;
    card.ttl = 25;
    return card;
}

void NotificationPoll::poll(double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    try {
        if (!m_database)
            startReader(now);
        read(now);
    } catch (const NotificationDatabase::Failure& failure) {
        m_database.reset();
        notePollProblem(failure.description());
        reportOnce(failure);
    } catch (const std::exception& error) {
        m_database.reset();
        notePollProblem(error.what());
    } catch (...) {
        m_database.reset();
        notePollProblem("unknown error");
    }
}

void NotificationPoll::startReader(double now)
{
    auto store = m_hooks.makeStore();
    // Asked on a restart too, though the number is used only on the first start: a store that
    // cannot be opened throws here, before the log claims that reading goes on.
    const std::int64_t newest = store->newestRecord();
    if (m_readerStarted) {
        log("reading notifications again, after record " + std::to_string(m_lastRecord));
    } else {
        m_lastRecord = newest;
        m_lastDelivered = store->newestDelivery(now - NotificationDatabase::kReferenceDate + kFutureSlack);
        m_readerStarted = true;
        std::string watching = "[";
        for (std::size_t i = 0; i < m_bubble.watched().size(); ++i) {
            if (i > 0)
                watching += ", ";
            watching += StringLiteral::quoted(m_bubble.watched()[i].bundleID);
        }
        log("reading notifications from record " + std::to_string(m_lastRecord) + "; watching " + watching + "]");
    }
    // Stored last, so an exception above leaves m_database empty and the next poll starts over.
    m_database = std::move(store);
}

void NotificationPoll::read(double now)
{
    ++m_pollCount;
    if (m_pollCount % kSummaryEvery == 0 && diagnosing()) {
        try {
            log(m_database->summary(now));
        } catch (const std::exception&) {
            // A failing summary says nothing; the records below tell whether the store reads.
        }
    }

    // Store times count from 2001: a now of 978307260 becomes 60, plus the slack. The same bound
    // serves the query and the seen callback, so both agree on which deliveries are too far ahead.
    const double bound = now - NotificationDatabase::kReferenceDate + kFutureSlack;
    const auto records = m_database->records(
        m_lastRecord, m_lastDelivered, bound, now,
        [this, bound](std::int64_t rec, const std::string& app, const std::string& structure,
                      std::optional<double> delivered) { seen(rec, app, structure, delivered, bound); },
        [this](std::int64_t rec, const std::string& app, const std::string& structure) {
            skipped(rec, app, structure);
        });

    for (const auto& [rec, notification] : records) {
        // Rows come in order of delivery, not of number, so the maximum keeps the cursor from
        // moving back: 12 followed by 11 leaves 12.
        m_lastRecord = std::max(m_lastRecord, rec);
        const bool open = m_hooks.sheetShows && m_hooks.sheetShows(notification.app);
        std::string outcome = "ok (not watched)";
        if (m_bubble.accept(notification, open)) {
            if (m_hooks.ripple)
                m_hooks.ripple(kRippleSeconds);
            outcome = "ok";
        }
        if (diagnosing())
            log("record " + std::to_string(rec) + " \u2192 " + outcome);
    }
}

void NotificationPoll::seen(std::int64_t rec, const std::string& app, const std::string& structure,
                            std::optional<double> delivered, double bound)
{
    // The cursors move before the diagnosing check, since reading depends on them whether or not
    // anything is logged.
    m_lastRecord = std::max(m_lastRecord, rec);
    // A delivery time beyond the bound is ignored. One record dated far ahead would otherwise lift
    // the cursor past later deliveries with ordinary dates.
    if (delivered && *delivered <= bound)
        m_lastDelivered = std::max(m_lastDelivered, *delivered);
    if (!diagnosing())
        return;
    const bool watched = m_bubble.isWatching(app);
    const std::string lowered = Utf8::lowered(Utf8::repaired(app));
    // Some unwatched apps are logged as well, matched by a word in the lowercased id.
    if (watched || lowered.find("telegram") != std::string::npos || lowered.find("keepcoder") != std::string::npos)
        log("record " + std::to_string(rec) + " from " + app + ", watched: " + (watched ? "true" : "false") + "; "
            + structure);
}

// Reports for watched apps even when diagnosing is off, and leaves the cursors alone.
void NotificationPoll::skipped(std::int64_t rec, const std::string& app, const std::string& structure)
{
    if (m_bubble.isWatching(app))
        log("record " + std::to_string(rec) + " from " + app + " could not be read: " + structure);
}

// Compares with the previous problem only, so a failure repeated at each poll gives one line,
// while A, A, B, A gives three.
void NotificationPoll::notePollProblem(const std::string& text)
{
    if (text == m_lastPollProblem)
        return;
    m_lastPollProblem = text;
    log("could not read the notification database: " + text);
}

void NotificationPoll::reportOnce(const NotificationDatabase::Failure& failure)
{
    if (m_reportedAccess)
        return;
    // Set before the hooks run, so a hook that throws does not cause a second report. The flag
    // covers both kinds of failure.
    m_reportedAccess = true;
    if (failure.kind == NotificationDatabase::Failure::Case::unexpectedSchema)
        log("notification database has another shape: " + failure.message);
    else
        log("cannot open the notification database: " + failure.message);
    if (m_hooks.apply)
        m_hooks.apply(Command::post(statusCard(failure)));
}

void NotificationPoll::log(const std::string& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// Asks the hook at each use, so diagnosing can be switched while polling goes on; without a hook
// it is off.
bool NotificationPoll::diagnosing() const
{
    return m_hooks.diagnosing && m_hooks.diagnosing();
}
