#include "core/notifications/NotificationStoreWriter.h"

#include "core/notifications/NotificationAccess.h"
#include "core/notifications/NotificationDatabase.h"
#include "tests/testkit/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

std::int64_t sizeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

unsigned modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// Whether /proc/locks lists a POSIX lock of this process on the file at `path`.
bool holdsLock(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    std::ostringstream file;
    file << std::hex;
    file.width(2);
    file.fill('0');
    file << major(info.st_dev) << ':';
    file.width(2);
    file << minor(info.st_dev) << ':' << std::dec << info.st_ino;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, where;
        fields >> number >> kind >> advisory >> access >> pid >> where;
        if (kind == "POSIX" && pid == std::to_string(::getpid()) && where == file.str())
            return true;
    }
    return false;
}

// Another process that opens the store with SQLite, reads it and closes it when asked,
// as the sqlite3 shell of a curious user would. Forked before this process opens the
// store, so it shares none of the SQLite state this process keeps about the file.
class Neighbour final {
public:
    explicit Neighbour(const std::string& path)
    {
        if (::pipe(m_ask) != 0 || ::pipe(m_answer) != 0)
            return;
        m_pid = ::fork();
        if (m_pid != 0) {
            ::close(std::exchange(m_ask[0], -1));
            ::close(std::exchange(m_answer[1], -1));
            return;
        }
        // Only its own ends, so that the parent's closing ends the loop.
        ::close(m_ask[1]);
        ::close(m_answer[0]);
        char request = 0;
        while (::read(m_ask[0], &request, 1) == 1) {
            sqlite3* db = nullptr;
            char answer = 'n';
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                && sqlite3_exec(db, "SELECT COUNT(*) FROM record", nullptr, nullptr, nullptr) == SQLITE_OK)
                answer = 'y';
            sqlite3_close(db);
            (void)::write(m_answer[1], &answer, 1);
        }
        ::_exit(0);
    }
    ~Neighbour()
    {
        for (int fd : {m_ask[0], m_ask[1], m_answer[0], m_answer[1]})
            if (fd >= 0)
                ::close(fd);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;

    // True when it opened, read and closed the store.
    bool openAndClose()
    {
        char answer = 0;
        return m_pid > 0 && ::write(m_ask[1], "o", 1) == 1 && ::read(m_answer[0], &answer, 1) == 1 && answer == 'y';
    }

private:
    int m_ask[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
    pid_t m_pid = -1;
};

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

TEST_F(NotificationStoreWriterTest, QueuedEntriesWaitForOneFlushThatKeepsTheCount)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("a", "first", "u0"), kNow));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9990) "
                           "INSERT INTO record (app_id, data, delivered_date) SELECT 1, x'00', 800000000 FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    for (int i = 0; i < 30; ++i)
        writer.queue(entry("org.example.Chat", "m" + std::to_string(i), "q" + std::to_string(i)));
    EXPECT_EQ(writer.waiting(), 30U);
    EXPECT_EQ(NotificationDatabase(path).newestRecord(), 9991) << "queue() writes nothing";
    ASSERT_TRUE(writer.flush(kNow));
    EXPECT_EQ(writer.waiting(), 0U);
    NotificationDatabase reader(path);
    EXPECT_EQ(reader.newestRecord(), 10021);
    const auto batch = reader.records(9991, std::nullopt, 0, kNow, {}, {});
    ASSERT_EQ(batch.size(), 30U);
    EXPECT_EQ(batch.front().notification.title, "m0");
    EXPECT_EQ(batch.back().notification.title, "m29");
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*), MIN(rec_id) FROM record", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), NotificationStoreWriter::kMaxRecords);
    EXPECT_EQ(sqlite3_column_int64(s, 1), 10021 - NotificationStoreWriter::kMaxRecords + 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// A long run of a watched app: first a few hundred long mails, then a chat's flood in
// the batches the recorder drains. The log is given back after each batch and the
// free pages of the long mails are given back to the file system.
TEST_F(NotificationStoreWriterTest, StoreAndLogStayUnderTheBoundThroughALongRun)
{
    ASSERT_TRUE(writer.open(kNow));
    const std::string longBody(NotificationStoreWriter::kMaxText, 'm');
    for (int i = 0; i < 300; ++i)
        writer.queue({.app = "org.example.Mail", .title = "Mail", .subtitle = {}, .body = longBody, .date = kNow,
                      .uuid = "mail" + std::to_string(i)});
    ASSERT_TRUE(writer.flush(kNow));
    std::int64_t largest = 0;
    for (int i = 0; i < 20'000; ++i) {
        writer.queue({.app = "org.telegram.desktop", .title = "Ann Example", .subtitle = {},
                      .body = "Are we still on for tomorrow? I can bring the slides, message " + std::to_string(i),
                      .date = kNow, .uuid = "6F1C2A3B-4D5E-4F60-8A1B-" + std::to_string(i)});
        if ((i + 1) % 50 == 0) {
            ASSERT_TRUE(writer.flush(kNow));
            largest = std::max(largest, sizeOf(path) + sizeOf(path + "-wal"));
        }
    }
    EXPECT_LE(largest, NotificationStoreWriter::kDiskBound) << "store + WAL at their largest";
    EXPECT_LE(sizeOf(path + "-wal"), NotificationStoreWriter::kCheckpointBytes) << "the log after a flush";
    EXPECT_LE(sizeOf(path), 8 << 20) << "10,000 short records, the long mails' pages given back";
    EXPECT_EQ(NotificationDatabase(path).newestRecord(), 20'300);
    EXPECT_TRUE(lines.empty());
}

// A long log left by an earlier run, or by a neighbour that wrote without checkpoints,
// is given back when the writer opens the store.
TEST_F(NotificationStoreWriterTest, OpeningGivesBackALogLeftBehind)
{
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("a", "first", "u0"), kNow));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA wal_autocheckpoint=0;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                           "INSERT INTO record (app_id, data, delivered_date) SELECT 1, randomblob(800), 821692000 FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_GT(sizeOf(path + "-wal"), 4 << 20);

    NotificationStoreWriter restarted(path, {});
    ASSERT_TRUE(restarted.open(kNow));
    EXPECT_EQ(sizeOf(path + "-wal"), 0);
    sqlite3_close(other);
    EXPECT_EQ(NotificationDatabase(path).newestRecord(), 5001);
}

// The setup window asks whether the store is readable, the writer checks the file
// before its writes, the reader of this process opens and closes it, and all the while
// another process opens and closes it too: none of it may take the writer's lock away,
// or that process takes itself for the last user and folds the log away under us.
TEST_F(NotificationStoreWriterTest, KeepsItsLockWhileTheStoreIsCheckedReadAndOpenedElsewhere)
{
    Neighbour neighbour(path);
    ASSERT_TRUE(writer.open(kNow));
    ASSERT_TRUE(writer.append(entry("a", "n0", "u0"), kNow));
    for (int refresh = 0; refresh < 3; ++refresh)
        EXPECT_TRUE(NotificationAccess::isReadable(path));
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(writer.append(entry("a", "n" + std::to_string(i), "u" + std::to_string(i)), kNow));
    EXPECT_EQ(readBack(path).size(), 11U);
    EXPECT_TRUE(holdsLock(path)) << "after the refreshes, the writes and the reader";

    ASSERT_TRUE(neighbour.openAndClose());
    EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the log is still the writer's";
    EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
    EXPECT_TRUE(holdsLock(path));
    ASSERT_TRUE(writer.append(entry("a", "n11", "u11"), kNow));
    ASSERT_TRUE(neighbour.openAndClose());
    NotificationDatabase reader(path);
    EXPECT_NO_THROW(EXPECT_EQ(reader.records(0, std::nullopt, 0, kNow, {}, {}).size(), 12U));
    EXPECT_EQ(reader.newestRecord(), 12);
}

// Where others can write to the folder they can swap the store for one they read; it is
// not written there, not even when the folder opens up while the writer runs.
TEST_F(NotificationStoreWriterTest, WritesNothingWhereTheFolderIsNotPrivate)
{
    struct Case {
        const char* name;
        mode_t mode;
    };
    const Case cases[] = {{"writable by all", 0777}, {"writable by the group", 0770}, {"sticky, for all", 01777}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        const std::string folderPath = here / "support";
        const std::string file = folderPath + "/notifications.db";
        std::vector<std::string> said;
        NotificationStoreWriter w(file, [&](const std::string& line) { said.push_back(line); });

        std::filesystem::create_directory(folderPath);
        ASSERT_EQ(::chmod(folderPath.c_str(), c.mode), 0);
        EXPECT_FALSE(w.open(kNow));
        EXPECT_FALSE(w.append(entry("a", "held", "u1"), kNow));
        EXPECT_FALSE(std::filesystem::exists(file)) << "no store is made there";
        ASSERT_EQ(said.size(), 1U);
        EXPECT_THAT(said[0], testing::HasSubstr("not private"));

        ASSERT_EQ(::chmod(folderPath.c_str(), 0700), 0);
        ASSERT_TRUE(w.flush(kNow));
        ASSERT_EQ(::chmod(folderPath.c_str(), c.mode), 0);
        EXPECT_FALSE(w.append(entry("a", "while open", "u2"), kNow)) << "checked before every write";
        ASSERT_EQ(::chmod(folderPath.c_str(), 0700), 0);
        ASSERT_TRUE(w.flush(kNow));
        EXPECT_EQ(readBack(file), (Pairs {{"a", "held"}, {"a", "while open"}}));
    }
}

// However the files' modes are changed, what the writer writes goes into files of
// this user with mode 0600; a store that others could read or that is not this user's
// is made anew rather than written into.
TEST_F(NotificationStoreWriterTest, StoreAndJournalStayPrivateWhateverTheirModes)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> trick;
        bool keepsRecords; // the record written before the trick is still there
    };
    const Case cases[] = {
        {"store set to 000", [](const std::string& p) { ::chmod(p.c_str(), 0); }, true},
        {"store set to 0400", [](const std::string& p) { ::chmod(p.c_str(), 0400); }, true},
        {"log made readable by all", [](const std::string& p) { ::chmod((p + "-wal").c_str(), 0644); }, true},
        {"shared memory writable by all", [](const std::string& p) { ::chmod((p + "-shm").c_str(), 0666); }, true},
        {"store made readable by all", [](const std::string& p) { ::chmod(p.c_str(), 0644); }, false},
        {"store given to another user",
         [](const std::string& p) {
             if (::geteuid() == 0)
                 ::chown(p.c_str(), 65534, 65534);
             else
                 ::chmod(p.c_str(), 0666); // not ours to give away: readable by others instead
         },
         false},
    };
    enum class Then { keepsWriting, restarts };
    for (const Then then : {Then::keepsWriting, Then::restarts}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (then == Then::restarts ? ", then a restart" : ", then a write"));
            TempFolder here;
            const std::string file = here / "notifications.db";
            auto w = std::make_unique<NotificationStoreWriter>(file, nullptr);
            ASSERT_TRUE(w->open(kNow));
            ASSERT_TRUE(w->append(entry("a", "before", "u1"), kNow));
            c.trick(file);
            if (then == Then::restarts) {
                w.reset(); // the last connection folds the log in and removes it
                w = std::make_unique<NotificationStoreWriter>(file, nullptr);
                ASSERT_TRUE(w->open(kNow));
            }
            ASSERT_TRUE(w->append(entry("a", "after", "u2"), kNow));
            for (const char* suffix : {"", "-wal", "-shm"}) {
                SCOPED_TRACE(suffix);
                struct stat info {};
                ASSERT_EQ(::lstat((file + suffix).c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 07777, 0600U);
                EXPECT_EQ(info.st_uid, ::geteuid());
            }
            const Pairs expected =
                c.keepsRecords ? Pairs {{"a", "before"}, {"a", "after"}} : Pairs {{"a", "after"}};
            EXPECT_EQ(readBack(file), expected);
        }
    }
}

TEST_F(NotificationStoreWriterTest, AStoreMadeUnderAnyUmaskIsPrivate)
{
    const mode_t saved = ::umask(0);
    const bool opened = writer.open(kNow);
    const bool written = opened && writer.append(entry("a", "one", "u1"), kNow);
    ::umask(saved);
    ASSERT_TRUE(written);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(path + suffix), 0600U) << suffix;
}

TEST(NotificationStoreWriterPathTest, TheReaderLooksWhereTheWriterWrites)
{
    EXPECT_EQ(NotificationDatabase::defaultPath(), NotificationStoreWriter::defaultPath());
    EXPECT_TRUE(NotificationStoreWriter::defaultPath().ends_with("/notifications.db"));
}

} // namespace
