#pragma once

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/NotificationStore.h"
#include "core/notifications/RecordingState.h"
#include "core/model/Command.h"
#include "core/support/ThreadChecker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One pass of the notification poll and the state it keeps between passes:
// the two watermarks (record number and delivery time), the reader that is
// dropped after any failure and made again on the next pass, the last problem
// logged and whether the status card went up in this run.
//
// The owner (the orb controller's reader, every 2 s) calls poll() with the
// wall-clock time. The store comes from `makeStore`, so tests hand in stores
// that fail; everything the poll does outside itself goes through the other
// hooks. No store failure escapes poll(). Main thread only (checked in debug builds).
class NotificationPoll final {
public:
    struct Hooks {
        // A reader of the store; default: NotificationDatabase on its default path.
        std::function<std::unique_ptr<NotificationStore>()> makeStore;
        // Writes one log line (Log::write).
        std::function<void(const std::string&)> log;
        // Whether diagnostic lines are on (the "diagnose" marker file exists).
        std::function<bool()> diagnosing;
        // Whether the message sheet is open on exactly this app.
        std::function<bool(const std::string& app)> sheetShows;
        // Makes the orb ripple for the given seconds.
        std::function<void(double seconds)> ripple;
        // Applies a command (the status card's post) to the widget store at the current time.
        std::function<void(const Command&)> apply;
    };

    static constexpr double kRippleSeconds = 0.7;
    // Delivery times up to this far ahead of the clock still count.
    static constexpr double kFutureSlack = 60;
    // With diagnostics on, every this many polls logs the store's summary.
    static constexpr std::int64_t kSummaryEvery = 15;

    NotificationPoll(Bubble& bubble, Hooks hooks);

    // One pass at `now` (seconds since 1970): starts the reader when there is
    // none, reads the records past the watermarks and hands them to the model.
    void poll(double now);

    // The card posted once per run when the store cannot be read.
    [[nodiscard]] static HUDWidget statusCard(const NotificationDatabase::Failure& failure);
    // The same card, naming why nothing is recorded into the store (a failed state).
    [[nodiscard]] static HUDWidget statusCard(const RecordingState& recording);

    [[nodiscard]] std::int64_t lastRecord() const { return m_lastRecord; }
    [[nodiscard]] double lastDelivered() const { return m_lastDelivered; }
    [[nodiscard]] bool readerStarted() const { return m_readerStarted; }
    [[nodiscard]] bool hasReader() const { return m_database != nullptr; }

private:
    void startReader(double now);
    void read(double now);
    void seen(std::int64_t rec, const std::string& app, const std::string& structure,
              std::optional<double> delivered, double bound);
    void skipped(std::int64_t rec, const std::string& app, const std::string& structure);
    void notePollProblem(const std::string& text);
    void reportOnce(const NotificationDatabase::Failure& failure);
    void log(const std::string& line) const;
    [[nodiscard]] bool diagnosing() const;

    Bubble& m_bubble;
    Hooks m_hooks;
    std::unique_ptr<NotificationStore> m_database;
    std::int64_t m_lastRecord = 0;
    double m_lastDelivered = 0;
    bool m_readerStarted = false;
    std::string m_lastPollProblem;
    std::int64_t m_pollCount = 0;
    bool m_reportedAccess = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
