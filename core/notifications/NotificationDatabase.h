#pragma once

#include "core/model/AppNotification.h"
#include "core/notifications/NotificationStore.h"
#include "core/plist/PropertyValue.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Reader of the system's notification store, a SQLite file it never writes.
// Each operation opens the file read-only (never creating it), waits at most
// 500 ms for a writer's lock, runs one statement with every value bound as a
// parameter, and closes the file again, so nothing is held between polls. A path
// where nothing is fails from one stat(), without SQLite touching it.
// Records become AppNotification values with stable ids; diagnostics describe
// records by key names, value kinds and letter shapes, never by their texts.
//
// Failures to open or prepare throw Failure; a busy or failing step does not
// (the rows read so far, or zeros, are the answer). Runs on its caller's
// thread; holds no state but its path.
class NotificationDatabase final : public NotificationStore {
public:
    // Seconds from 1970-01-01 to 2001-01-01, the store's reference date.
    static constexpr double kReferenceDate = 978307200.0;

    struct Failure final : std::exception {
        enum class Case { cannotOpen, unexpectedSchema };
        Case kind = Case::cannotOpen;
        std::string message; // SQLite's message for the connection

        Failure(Case k, std::string m) : kind(k), message(std::move(m)) {}
        [[nodiscard]] static Failure cannotOpen(std::string m) { return {Case::cannotOpen, std::move(m)}; }
        [[nodiscard]] static Failure unexpectedSchema(std::string m) { return {Case::unexpectedSchema, std::move(m)}; }

        // The case name and the message as a quoted literal: cannotOpen("unable to open database file").
        [[nodiscard]] std::string description() const;
        [[nodiscard]] const char* what() const noexcept override { return message.c_str(); }
        friend bool operator==(const Failure& a, const Failure& b)
        {
            return a.kind == b.kind && a.message == b.message;
        }
    };

    explicit NotificationDatabase(std::string path) : m_path(std::move(path)) {}

    [[nodiscard]] const std::string& path() const { return m_path; }

    std::int64_t newestRecord() override;
    double newestDelivery(double upTo) override;
    std::vector<Record> records(std::int64_t after, std::optional<double> deliveredAfter, double deliveredUpTo,
                                double now, const Seen& seen, const Skipped& skipped) override;
    // "database: N records, newest R delivered As ago; files written: db Xs, wal Ys, shm Zs".
    std::string summary(double now) override;

    // The store's place on this desktop: the file the session bus's recorder writes
    // (NotificationStoreWriter::defaultPath).
    [[nodiscard]] static std::string defaultPath();

    // One record's notification: nothing when `data` is no property list, not
    // a dictionary, or has no title, subtitle and body. `delivered` is the
    // record's delivery time (since 2001); `now` (since 1970) dates a record
    // that has none.
    [[nodiscard]] static std::optional<AppNotification> decode(std::int64_t rec, const std::string& app,
                                                               std::string_view data,
                                                               std::optional<double> delivered, double now);
    // "usernoted-" and the uuid's bytes in hex, or the uuid string, or the
    // record number with the delivery time in milliseconds.
    [[nodiscard]] static std::string identity(std::int64_t rec, const PropertyValue* uuid,
                                              std::optional<double> delivered);
    // The strings and numbers of a notification's user data (keyed archive or
    // property list); an empty map for anything else.
    [[nodiscard]] static std::map<std::string, std::string> userInfo(std::string_view bytes);

    // Diagnostics: shapes of records, never their texts.
    [[nodiscard]] static std::string structure(std::string_view bytes);
    [[nodiscard]] static std::string userDataShape(std::string_view bytes);
    [[nodiscard]] static std::string kind(const PropertyValue& value, int depth, bool showShape);
    [[nodiscard]] static std::string shape(std::string_view text);

    // The exact statements, exposed for tests.
    static constexpr std::string_view kNewestRecordSql = "SELECT COALESCE(MAX(rec_id), 0) FROM record";
    static constexpr std::string_view kNewestDeliverySql =
        "SELECT COALESCE(MAX(delivered_date), 0) FROM record WHERE delivered_date <= ?";
    static constexpr std::string_view kRecordsSql =
        "SELECT r.rec_id, a.identifier, r.data, r.delivered_date\n"
        "FROM record r JOIN app a ON a.app_id = r.app_id\n"
        "WHERE r.rec_id > ?1 OR (?2 IS NOT NULL AND r.delivered_date > ?2 AND r.delivered_date <= ?3)\n"
        "ORDER BY COALESCE(r.delivered_date, 0), r.rec_id";
    static constexpr std::string_view kSummarySql =
        "SELECT COUNT(*), COALESCE(MAX(rec_id), 0), COALESCE(MAX(CASE WHEN delivered_date <= ? THEN "
        "delivered_date END), 0) FROM record";

private:
    std::string m_path;
};
