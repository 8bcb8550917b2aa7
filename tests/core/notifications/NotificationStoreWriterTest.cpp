#include "core/notifications/NotificationStoreWriter.h"

#include "core/notifications/NotificationDatabase.h"
#include "tests/testkit/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>

using Entry = NotificationStoreWriter::Entry;

namespace {

constexpr double kNow = 1'800'000'000; // seconds since 1970

Entry entry(const std::string& app, const std::string& title, const std::string& uuid, double date = kNow)
{
    return {.app = app, .title = title, .subtitle = {}, .body = title + " body", .date = date, .uuid = uuid};
}

// What the reader makes of the store: (app, title) of every record past 0.
std::vector<std::pair<std::string, std::string>> readBack(const std::string& path)
{
    NotificationDatabase reader(path);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : reader.records(0, std::nullopt, 0, kNow, {}, {}))
        out.emplace_back(r.notification.app, r.notification.title.value_or(""));
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

class NotificationStoreWriterTest : public testing::Test {
protected:
    TempFolder folder;
    std::string path = folder / "support/notifications.db";
    std::vector<std::string> lines;
    NotificationStoreWriter writer {path, [this](const std::string& line) { lines.push_back(line); }};
};

TEST_F(NotificationStoreWriterTest, WritesWhatTheReaderReadsInAPrivateWalFile)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append({.app = "org.example.Mail", .title = "Hello", .subtitle = "From Ann", .body = "Body",
                               .date = kNow - 10, .uuid = "6F1C"},
                              kNow));
    NotificationDatabase reader(path);
    const auto records = reader.records(0, std::nullopt, 0, kNow, {}, {});
    ASSERT_EQ(records.size(), 1U);
    const AppNotification& n = records[0].notification;
    EXPECT_EQ(n.id, "usernoted-6F1C");
    EXPECT_EQ(n.app, "org.example.Mail");
    EXPECT_EQ(n.title, "Hello");
    EXPECT_EQ(n.subtitle, "From Ann");
    EXPECT_EQ(n.body, "Body");
    EXPECT_DOUBLE_EQ(n.date, kNow - 10);
    EXPECT_EQ(reader.newestRecord(), 1);
    EXPECT_DOUBLE_EQ(reader.newestDelivery(kNow), kNow - 10 - NotificationDatabase::kReferenceDate);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat((path + "-wal").c_str(), &info), 0) << "WAL journal";
    EXPECT_EQ(info.st_mode & 0077, 0U);
    ASSERT_EQ(::stat(folder.path().string().append("/support").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_TRUE(lines.empty());
}

TEST_F(NotificationStoreWriterTest, TextsAreRepairedAndLongOnesCutBeforeAWholeCharacter)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("org.example.Mail", "caf\xC3", "u1"), kNow));
    // "é" is two bytes: the cut falls inside the last one and keeps it out.
    std::string longBody = std::string(NotificationStoreWriter::kMaxText - 1, 'a') + "\xC3\xA9";
    ASSERT_TRUE(writer.append({.app = "a", .title = "Long", .subtitle = {}, .body = longBody + std::string(1 << 20, 'z'),
                               .date = kNow, .uuid = "u2"},
                              kNow));
    EXPECT_EQ(readBack(path), (Pairs {{"org.example.Mail", "caf\xEF\xBF\xBD"}, {"a", "Long"}}));
    const auto records = NotificationDatabase(path).records(1, std::nullopt, 0, kNow, {}, {});
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].notification.body, std::string(NotificationStoreWriter::kMaxText - 1, 'a'));
}

TEST_F(NotificationStoreWriterTest, OpeningDropsRecordsPastTheAgeAndTheCount)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("a", "old", "u0", kNow - NotificationStoreWriter::kMaxAge - 1), kNow));
    ASSERT_TRUE(writer.append(entry("a", "young", "u1", kNow - NotificationStoreWriter::kMaxAge + 60), kNow));
    NotificationStoreWriter again(path, {});
    ASSERT_TRUE(again.open(kNow));
    EXPECT_EQ(readBack(path), (Pairs {{"a", "young"}}));

    // Past the count: only the newest kMaxRecords stay, numbered on from the last.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10005) "
                           "INSERT INTO record (app_id, data, delivered_date) SELECT 1, x'00', 800000000 FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(again.append(entry("a", "newest", "u2"), kNow));
    NotificationDatabase reader(path);
    EXPECT_EQ(reader.newestRecord(), 10008);
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*), MIN(rec_id) FROM record", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), NotificationStoreWriter::kMaxRecords);
    EXPECT_EQ(sqlite3_column_int64(s, 1), 10008 - NotificationStoreWriter::kMaxRecords + 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The file is taken away or spoilt between two notifications; what comes after reaches
// the reader once the path can hold a store again.
TEST_F(NotificationStoreWriterTest, RecoversFromTheFileBeingDeletedReplacedOrSpoilt)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }},
        {"deleted with its journal",
         [](const std::string& p) {
             for (const char* s : {"", "-wal", "-shm"})
                 std::filesystem::remove(p + s);
         }},
        {"filled with junk in place",
         [](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "r+");
             ASSERT_NE(f, nullptr);
             const std::string junk(8192, 'J');
             std::fwrite(junk.data(), 1, junk.size(), f);
             std::fclose(f);
         }},
        {"replaced by junk",
         [](const std::string& p) {
             std::filesystem::remove(p);
             FILE* f = std::fopen(p.c_str(), "w");
             std::fputs("not a database at all", f);
             std::fclose(f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const std::string file = here / "notifications.db";
        NotificationStoreWriter w(file, {});
        ASSERT_TRUE(w.open(kNow));
        ASSERT_TRUE(w.append(entry("a", "before", "u1"), kNow));
        c.spoil(file);
        EXPECT_TRUE(w.append(entry("a", "after", "u2"), kNow));
        EXPECT_TRUE(w.append(entry("a", "later", "u3"), kNow));
        // What the old file held may come back with its journal; what came after is there.
        auto back = readBack(file);
        if (!back.empty() && back.front().second == "before")
            back.erase(back.begin());
        EXPECT_EQ(back, (Pairs {{"a", "after"}, {"a", "later"}}));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
}

TEST_F(NotificationStoreWriterTest, AFolderInItsPlaceHoldsEntriesUntilItGoes)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("a", "before", "u1"), kNow));
    for (const char* s : {"", "-wal", "-shm"})
        std::filesystem::remove(path + s);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(writer.append(entry("a", "one", "u2"), kNow));
    EXPECT_FALSE(writer.append(entry("a", "two", "u3"), kNow));
    EXPECT_EQ(writer.waiting(), 2U);
    EXPECT_TRUE(std::filesystem::is_directory(path)) << "a folder is never removed";
    EXPECT_EQ(lines.size(), 1U) << "one line per problem";
    EXPECT_THAT(lines.at(0), testing::HasSubstr(path));

    std::filesystem::remove(path);
    EXPECT_TRUE(writer.flush(kNow));
    EXPECT_TRUE(writer.append(entry("a", "three", "u4"), kNow));
    EXPECT_EQ(readBack(path), (Pairs {{"a", "one"}, {"a", "two"}, {"a", "three"}}));
    EXPECT_EQ(writer.waiting(), 0U);
}

TEST_F(NotificationStoreWriterTest, WaitingEntriesAreBounded)
{
    std::filesystem::create_directories(path);
    for (std::size_t i = 0; i < NotificationStoreWriter::kMaxWaiting + 5; ++i)
        (void)writer.append(entry("a", "n" + std::to_string(i), "u" + std::to_string(i)), kNow);
    EXPECT_EQ(writer.waiting(), NotificationStoreWriter::kMaxWaiting);
    std::filesystem::remove(path);
    ASSERT_TRUE(writer.flush(kNow));
    const auto back = readBack(path);
    ASSERT_EQ(back.size(), NotificationStoreWriter::kMaxWaiting);
    EXPECT_EQ(back.front().second, "n5") << "the oldest go first";
}

TEST(NotificationStoreWriterPathTest, TheReaderLooksWhereTheWriterWrites)
{
    EXPECT_EQ(NotificationDatabase::defaultPath(), NotificationStoreWriter::defaultPath());
    EXPECT_TRUE(NotificationStoreWriter::defaultPath().ends_with("/notifications.db"));
}

} // namespace
