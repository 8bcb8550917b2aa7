/*
 * Runs NotificationDatabase against real SQLite files. NotificationStoreFile writes the rows and
 * PlistBuilder the record data, then the reader is asked for the watermarks (newestRecord,
 * newestDelivery), for the records past them and for its summary line. Delivery times in the store
 * count seconds from kReferenceDate while kNow counts from 1970, so tests that compare the two
 * convert by that constant. Other tests give the reader a store that is missing, malformed or
 * locked and check which Failure comes out.
 */
#include "core/notifications/NotificationDatabase.h"

#include "tests/testkit/NotificationStoreFile.h"
#include "tests/testkit/PlistBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Failure = NotificationDatabase::Failure;

namespace {

constexpr double kNow = 1'800'000'000; // seconds since 1970

std::string note(const std::string& title)
{
    return PlistBuilder::record({.title = title});
}

class NotificationDatabaseTest : public testing::Test {
protected:
    NotificationStoreFile store;
    // Members are built in the order they are declared: store must come first because db takes its
    // path, and it is destroyed after db.
    NotificationDatabase db{store.path()};

    std::vector<std::int64_t> recordNumbers(std::int64_t after, std::optional<double> deliveredAfter, double upTo)
    {
        std::vector<std::int64_t> out;
        for (const auto& r : db.records(after, deliveredAfter, upTo, kNow, nullptr, nullptr))
            out.push_back(r.rec);
        return out;
    }
};

} // namespace

TEST_F(NotificationDatabaseTest, EmptyStoreAnswersZeroAndNoRecords)
{
    EXPECT_EQ(db.newestRecord(), 0);
    EXPECT_EQ(db.newestDelivery(1e9), 0);
    EXPECT_TRUE(db.records(0, 0.0, 1e9, kNow, nullptr, nullptr).empty());
}

TEST_F(NotificationDatabaseTest, NewestRecordAndNewestDeliveryUpToTheBound)
{
    store.addApp(1, "org.example.mail");
    store.addRecord(3, 1, note("a"), 100.0);
    store.addRecord(9, 1, note("b"), 300.0);
    store.addRecord(5, 1, note("c"), std::nullopt);
    EXPECT_EQ(db.newestRecord(), 9);
    EXPECT_EQ(db.newestDelivery(1000), 300);
    // 300 lies past the bound 299.5, so the next older delivery, 100, is the answer; with nothing
    // up to the bound it is 0.
    EXPECT_EQ(db.newestDelivery(299.5), 100);
    EXPECT_EQ(db.newestDelivery(50), 0);
}

// In the first query undated 11 sorts first, then 10 at 400, 2 at 500 and 12 at 10000. Record 12
// is past the upper bound of 1000 but qualifies by its number, while 4, delivered at the same
// time, is below 5 and fails the delivery condition, its only other way in. Record 1 at 100 is
// behind both watermarks.
TEST_F(NotificationDatabaseTest, RecordsPastEitherWatermarkInDeliveryOrder)
{
    store.addApp(1, "org.example.mail");
    store.addRecord(1, 1, note("old"), 100.0);
    store.addRecord(2, 1, note("late copy of an old number"), 500.0);
    store.addRecord(3, 1, note("undated old"), std::nullopt);
    store.addRecord(10, 1, note("new"), 400.0);
    store.addRecord(11, 1, note("new undated"), std::nullopt);
    store.addRecord(12, 1, note("new, far future"), 10'000.0);
    store.addRecord(4, 1, note("old, far future"), 10'000.0);

    // Above record 5, or delivered in (300, 1000].
    EXPECT_EQ(recordNumbers(5, 300.0, 1000), (std::vector<std::int64_t>{11, 10, 2, 12}));
    // Without a delivery watermark only the record numbers count.
    EXPECT_EQ(recordNumbers(5, std::nullopt, 1000), (std::vector<std::int64_t>{11, 10, 12}));
    // An undated record below the record watermark is never returned.
    EXPECT_THAT(recordNumbers(5, -1.0, 1e9), testing::Not(testing::Contains(3)));
}

// Rows 3 and 4 have no app identifier, one because it is null and one because app 7 has no row, so
// neither callback hears of them. The first callback is told of the remaining rows whether or not
// they decode; the second only of those that yield no notification, here 5 and 2.
TEST_F(NotificationDatabaseTest, RecordsDecodeAndReportEveryRowThroughTheCallbacks)
{
    store.addApp(1, "org.example.mail");
    store.addApp(2, std::nullopt);
    store.addRecord(1, 1, PlistBuilder::record({.title = "Hi", .body = "There"}), 10.0);
    store.addRecord(2, 1, PlistBuilder::record({.title = ""}), 11.0);  // nothing to show
    store.addRecord(3, 2, note("no app identifier"), 12.0);
    store.addRecord(4, 7, note("app row missing"), 13.0);
    store.addRecord(5, 1, "not a plist", std::nullopt);

    std::vector<std::string> seen;
    std::vector<std::string> skipped;
    const auto records = db.records(
        0, std::nullopt, 1e9, kNow,
        [&](std::int64_t rec, const std::string& app, const std::string& structure, std::optional<double> d) {
            seen.push_back(std::to_string(rec) + " " + app + " " + (d ? std::to_string(static_cast<int>(*d)) : "-")
                           + " " + structure);
        },
        [&](std::int64_t rec, const std::string& app, const std::string& structure) {
            skipped.push_back(std::to_string(rec) + " " + app + " " + structure);
        });

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rec, 1);
    EXPECT_EQ(records[0].notification.app, "org.example.mail");
    EXPECT_EQ(records[0].notification.title, "Hi");
    EXPECT_EQ(records[0].notification.body, "There");
    EXPECT_EQ(records[0].notification.date, NotificationDatabase::kReferenceDate + 10);
    // Undated record 5 leads here too, and its missing delivery time arrives as an empty optional,
    // printed as a dash.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "5 org.example.mail - not a property list (11 bytes)",
                        "1 org.example.mail 10 top: [\"app\", \"req\"] req: [body: String, titl: String]",
                        "2 org.example.mail 11 top: [\"app\", \"req\"] req: [titl: String]",
                    }));
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           "5 org.example.mail not a property list (11 bytes)",
                           "2 org.example.mail top: [\"app\", \"req\"] req: [titl: String]",
                       }));
}

TEST_F(NotificationDatabaseTest, AppIdentifierThatIsNotUtf8IsRepaired)
{
    // The cast keeps the bytes as they are, so the identifier ends in FF, which can't occur in
    // UTF-8; it comes back as U+FFFD.
    store.exec("INSERT INTO app VALUES (1, CAST(X'6F72672EFF' AS TEXT))");
    store.addRecord(1, 1, note("x"), 1.0);
    const auto records = db.records(0, std::nullopt, 1e9, kNow, nullptr, nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].notification.app, "org.\xEF\xBF\xBD");
}

TEST_F(NotificationDatabaseTest, ValuesFromOutsideNeverBecomeSql)
{
    // An identifier full of SQL stays a value.
    store.addApp(1, "x'); DROP TABLE record; --");
    store.addRecord(1, 1, note("x"), 1.0);
    ASSERT_EQ(db.records(0, std::nullopt, 1e9, kNow, nullptr, nullptr).size(), 1u);
    EXPECT_EQ(db.newestRecord(), 1);
}

TEST(NotificationDatabaseFailureTest, OperationsOnAMissingFileFailToOpen)
{
    // Building the reader on a path that doesn't exist throws nothing; the failure comes from the
    // operation that needs the file, and each of the four below reports it alike.
    NotificationDatabase db("/nonexistent/sorvane/db");
    const Failure expected = Failure::cannotOpen("unable to open database file");
    auto check = [&](const std::function<void()>& op) {
        try {
            op();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f, expected);
        }
    };
    check([&] { (void)db.newestRecord(); });
    check([&] { (void)db.newestDelivery(1); });
    check([&] { (void)db.records(0, std::nullopt, 1, kNow, nullptr, nullptr); });
    check([&] { (void)db.summary(kNow); });
    // The reader never creates the file it could not find.
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/sorvane/db"));
}

TEST(NotificationDatabaseFailureTest, ClassifiesWhatIsWrongWithTheStore)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        Failure::Case expected;
        const char* message;
    };
    // An empty file is a valid empty database to SQLite, so it fails on the missing table and
    // counts as a wrong schema. The 4096 bytes of x have no SQLite header and count as a file that
    // can't be opened.
    const Case cases[] = {
        {"table without delivered_date",
         [](const std::string& path) {
             sqlite3* raw = nullptr;
             sqlite3_open(path.c_str(), &raw);
             sqlite3_exec(raw, "CREATE TABLE app (app_id INTEGER, identifier TEXT);"
                               "CREATE TABLE record (rec_id INTEGER, app_id INTEGER, data BLOB);",
                          nullptr, nullptr, nullptr);
             sqlite3_close(raw);
         },
         Failure::Case::unexpectedSchema, "no such column: r.delivered_date"},
        {"empty file",
         [](const std::string& path) { std::ofstream(path).flush(); },
         Failure::Case::unexpectedSchema, "no such table: record"},
        {"text file",
         [](const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); },
         Failure::Case::cannotOpen, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first four letters of the names, tabl, empt and text, keep the files apart, and the
        // removal beforehand clears what an interrupted run left behind.
        const auto path = std::filesystem::temp_directory_path() / ("sorvane-db-" + std::string(c.name).substr(0, 4));
        std::filesystem::remove(path);
        c.make(path.string());
        NotificationDatabase db(path.string());
        try {
            (void)db.records(0, std::nullopt, 1, kNow, nullptr, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind, c.expected);
            EXPECT_EQ(f.message, c.message);
        }
        std::filesystem::remove(path);
    }
}

// The store's own connection holds the exclusive lock, so the reader is refused rather than shown
// the old or the unfinished rows. Once the transaction commits, the same db object reads record 2
// without being rebuilt.
TEST_F(NotificationDatabaseTest, StoreLockedByItsWriterFailsToOpenAfterTheBusyTimeout)
{
    store.addApp(1, "org.example.mail");
    store.addRecord(1, 1, note("x"), 1.0);
    store.exec("BEGIN EXCLUSIVE");
    store.exec("INSERT INTO record VALUES (2, 1, x'00', 2.0)");
    try {
        (void)db.newestRecord();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        // A lock says nothing about the store's shape.
        EXPECT_EQ(f, Failure::cannotOpen("database is locked"));
    }
    store.exec("COMMIT");
    EXPECT_EQ(db.newestRecord(), 2);
}

// Number and age come from different rows: 7 is the highest record number, but its delivery lies
// an hour ahead and is left out, so the age is that of record 4, 90.5 s cut to 90.
TEST_F(NotificationDatabaseTest, SummaryCountsTheStoreAndTheAgeOfItsFiles)
{
    store.addApp(1, "org.example.mail");
    const double nowSince2001 = kNow - NotificationDatabase::kReferenceDate;
    store.addRecord(4, 1, note("a"), nowSince2001 - 90.5);
    store.addRecord(7, 1, note("b"), nowSince2001 + 3600); // beyond the 60 s slack
    store.addRecord(2, 1, note("c"), std::nullopt);
    const auto line = db.summary(kNow);
    EXPECT_THAT(line, testing::StartsWith("database: 3 records, newest 7 delivered 90s ago; files written: db "));
    EXPECT_THAT(line, testing::EndsWith(", wal -, shm -"));
}
