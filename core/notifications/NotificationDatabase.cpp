#include "core/notifications/NotificationDatabase.h"

#include "core/notifications/NotificationStoreWriter.h"
#include "core/support/StringLiteral.h"
#include "core/support/Utf8.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int kBusyTimeoutMs = 500;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Opens the store read-only for one operation; the handle closes when the
// returned pointer goes, after a failure too.
DatabasePtr open(const std::string& path)
{
    // A store that is not there (yet) is answered as SQLite answers it, from one stat:
    // SQLite would try the path and its journals on every poll until one appears.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        throw NotificationDatabase::Failure::cannotOpen(sqlite3_errstr(SQLITE_CANTOPEN));
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    DatabasePtr db(raw);
    if (result != SQLITE_OK || !db) {
        if (db)
            throw NotificationDatabase::Failure::cannotOpen(sqlite3_errmsg(db.get()));
        throw NotificationDatabase::Failure::cannotOpen("sqlite error " + std::to_string(result));
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

// Prepares one of the fixed statements. A store we may not read, a file that
// is no database, or one locked by its writer fails as cannotOpen; any other
// refusal means the tables are not what we expect.
StatementPtr prepare(sqlite3* db, std::string_view sql)
{
    sqlite3_stmt* raw = nullptr;
    // The statements are literals, so their text ends in a NUL.
    const int result = sqlite3_prepare_v2(db, sql.data(), -1, &raw, nullptr);
    StatementPtr statement(raw);
    if (result == SQLITE_OK && statement)
        return statement;
    std::string message = sqlite3_errmsg(db);
    if (message.find("authorization") != std::string::npos || message.find("not a database") != std::string::npos)
        throw NotificationDatabase::Failure::cannotOpen(std::move(message));
    // A writer that holds its lock past the busy timeout keeps us out for now;
    // that says nothing about the store's shape.
    const int primary = result & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw NotificationDatabase::Failure::cannotOpen(std::move(message));
    throw NotificationDatabase::Failure::unexpectedSchema(std::move(message));
}

// Whole seconds, truncated toward zero and held within 64 bits.
std::int64_t wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    constexpr double kLimit = 9.2e18;
    if (seconds >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

// Seconds from the file's last modification to `now`, or "-".
std::string writtenAgo(const std::string& path, double now)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "-";
    const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return std::to_string(wholeSeconds(now - modified)) + "s";
}

} // namespace

std::string NotificationDatabase::Failure::description() const
{
    return std::string(kind == Case::cannotOpen ? "cannotOpen" : "unexpectedSchema") + "("
           + StringLiteral::quoted(message) + ")";
}

std::string NotificationDatabase::defaultPath()
{
    return NotificationStoreWriter::defaultPath();
}

std::int64_t NotificationDatabase::newestRecord()
{
    const auto db = open(m_path);
    const auto statement = prepare(db.get(), kNewestRecordSql);
    if (sqlite3_step(statement.get()) == SQLITE_ROW)
        return sqlite3_column_int64(statement.get(), 0);
    return 0;
}

double NotificationDatabase::newestDelivery(double upTo)
{
    const auto db = open(m_path);
    const auto statement = prepare(db.get(), kNewestDeliverySql);
    sqlite3_bind_double(statement.get(), 1, upTo);
    if (sqlite3_step(statement.get()) == SQLITE_ROW)
        return sqlite3_column_double(statement.get(), 0);
    return 0;
}

std::vector<NotificationStore::Record> NotificationDatabase::records(std::int64_t after,
                                                                     std::optional<double> deliveredAfter,
                                                                     double deliveredUpTo, double now,
                                                                     const Seen& seen, const Skipped& skipped)
{
    const auto db = open(m_path);
    const auto statement = prepare(db.get(), kRecordsSql);
    sqlite3_stmt* s = statement.get();
    sqlite3_bind_int64(s, 1, after);
    if (deliveredAfter)
        sqlite3_bind_double(s, 2, *deliveredAfter);
    else
        sqlite3_bind_null(s, 2);
    sqlite3_bind_double(s, 3, deliveredUpTo);

    std::vector<Record> result;
    // Busy after the timeout, or any error, ends the reading with what came so far.
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::int64_t rec = sqlite3_column_int64(s, 0);
        if (sqlite3_column_type(s, 1) == SQLITE_NULL)
            continue;
        const auto* appText = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        const std::string app = Utf8::repaired(
            appText ? std::string_view(appText, static_cast<std::size_t>(sqlite3_column_bytes(s, 1))) : std::string_view{});
        const void* blob = sqlite3_column_blob(s, 2);
        const std::string data = blob ? std::string(static_cast<const char*>(blob),
                                                    static_cast<std::size_t>(sqlite3_column_bytes(s, 2)))
                                      : std::string{};
        std::optional<double> delivered;
        if (sqlite3_column_type(s, 3) != SQLITE_NULL)
            delivered = sqlite3_column_double(s, 3);

        if (seen)
            seen(rec, app, structure(data), delivered);
        auto notification = decode(rec, app, data, delivered, now);
        if (!notification) {
            if (skipped)
                skipped(rec, app, structure(data));
            continue;
        }
        result.push_back(Record{rec, std::move(*notification)});
    }
    return result;
}

std::string NotificationDatabase::summary(double now)
{
    std::int64_t count = 0;
    std::int64_t newest = 0;
    double newestDelivered = 0;
    {
        const auto db = open(m_path);
        const auto statement = prepare(db.get(), kSummarySql);
        sqlite3_bind_double(statement.get(), 1, now - kReferenceDate + 60);
        if (sqlite3_step(statement.get()) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement.get(), 0);
            newest = sqlite3_column_int64(statement.get(), 1);
            newestDelivered = sqlite3_column_double(statement.get(), 2);
        }
    }
    const std::int64_t age = wholeSeconds(now - kReferenceDate - newestDelivered);
    return "database: " + std::to_string(count) + " records, newest " + std::to_string(newest) + " delivered "
           + std::to_string(age) + "s ago; files written: db " + writtenAgo(m_path, now) + ", wal "
           + writtenAgo(m_path + "-wal", now) + ", shm " + writtenAgo(m_path + "-shm", now);
}
