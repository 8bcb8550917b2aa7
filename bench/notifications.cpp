// The notification reader against its store.
//
// PollNothingNew: one poll that finds nothing new on a store of 1,000,000
// records, against BareOpenClose, the plain read-only open and close of the
// same file in the same run. With an index on the delivery time the poll reads
// no rows; without one (NoDeliveryIndex) the delivery condition makes SQLite
// scan the table, which shows what the index buys. NewestRecord, the
// cheapest statement of the reader, shows the share of opening the schema
// that every statement pays.
// Decode10k: decoding 10,000 typical records (texts, a uuid, a date and a
// keyed archive of user data).
//
// The stores are made once per run in the temporary folder, in one
// transaction through one prepared statement.

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/NotificationPoll.h"

#include "tests/testkit/PlistBuilder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1'000'000;
constexpr double kNow = 1'800'000'000;

std::string typicalUserData(int i)
{
    PlistBuilder::Archive a;
    return a.bytes(a.dictionary({{a.string("sessionId"), a.string("local_" + std::to_string(i))},
                                 {a.string("count"), a.number(i)},
                                 {a.string("kind"), a.string("message")}}));
}

std::string typicalRecord(int i)
{
    std::string uuid(16, '\0');
    for (int b = 0; b < 16; ++b)
        uuid[static_cast<std::size_t>(b)] = static_cast<char>((i >> (b % 4 * 8)) + b);
    return PlistBuilder::record({.title = "Lunch with Sam",
                                 .subtitle = "Team",
                                 .body = "Shall we meet at 12:30 at the usual place? " + std::to_string(i),
                                 .uuidData = uuid,
                                 .date = 700'000'000.0 + i,
                                 .usda = typicalUserData(i)});
}

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        std::fprintf(stderr, "store setup failed: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// A store of kRecords records; made once per run.
std::string makeStore(const std::string& name, bool deliveryIndex)
{
    const auto folder = std::filesystem::temp_directory_path() / "sorvane-bench";
    std::filesystem::create_directories(folder);
    const auto path = (folder / name).string();
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                       "CREATE TABLE app (app_id INTEGER PRIMARY KEY, identifier TEXT);"
                       "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL);"
                       "INSERT INTO app VALUES (1, 'org.example.mail'), (2, 'org.example.chat');"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO record VALUES (?, ?, ?, ?)", -1, &insert, nullptr), db);
    const std::string data = typicalRecord(0);
    const double start = kNow - NotificationDatabase::kReferenceDate - kRecords;
    for (int i = 1; i <= kRecords; ++i) {
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_int64(insert, 2, 1 + i % 2);
        sqlite3_bind_blob(insert, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, start + i);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    if (deliveryIndex)
        check(sqlite3_exec(db, "CREATE INDEX record_delivered ON record(delivered_date);", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return path;
}

// Each store is removed again when the program ends; together they take
// more than a gigabyte.
void removeStores()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "sorvane-bench", ignored);
}

const std::string& indexedStore()
{
    static const std::string path = [] {
        std::atexit(removeStores);
        return makeStore("indexed.db", true);
    }();
    return path;
}

const std::string& plainStore()
{
    static const std::string path = [] {
        std::atexit(removeStores);
        return makeStore("plain.db", false);
    }();
    return path;
}

void bareOpenClose(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        benchmark::DoNotOptimize(db);
        sqlite3_close(db);
    }
}

void pollNothingNew(benchmark::State& state, const std::string& path)
{
    Bubble bubble;
    bubble.load({{"org.example.mail", "Mail"}});
    const std::string marker = std::filesystem::temp_directory_path() / "sorvane-bench" / "diagnose";
    NotificationPoll poll(bubble, {[path] { return std::make_unique<NotificationDatabase>(path); },
                                   [](const std::string&) {},
                                   [marker] { return std::filesystem::exists(marker); },
                                   [](const std::string&) { return false; },
                                   [](double) {},
                                   [](const Command&) {}});
    poll.poll(kNow); // takes the watermarks at the newest record
    for (auto _ : state)
        poll.poll(kNow);
    if (!bubble.items().empty() || !poll.hasReader())
        state.SkipWithError("the poll found something or failed");
}

void BM_BareOpenClose(benchmark::State& state) { bareOpenClose(state, indexedStore()); }

// The cheapest statement of the reader: open, read the schema, one row from
// the end of the record tree, close. What every statement pays on top of the
// bare open.
void BM_NewestRecord(benchmark::State& state)
{
    NotificationDatabase db(indexedStore());
    for (auto _ : state)
        benchmark::DoNotOptimize(db.newestRecord());
}
void BM_PollNothingNew(benchmark::State& state) { pollNothingNew(state, indexedStore()); }
void BM_PollNothingNew_NoDeliveryIndex(benchmark::State& state) { pollNothingNew(state, plainStore()); }

void BM_Decode10k(benchmark::State& state)
{
    std::vector<std::string> records;
    records.reserve(10'000);
    for (int i = 0; i < 10'000; ++i)
        records.push_back(typicalRecord(i));
    for (auto _ : state) {
        std::size_t decoded = 0;
        for (std::size_t i = 0; i < records.size(); ++i)
            decoded += NotificationDatabase::decode(static_cast<std::int64_t>(i), "org.example.mail", records[i], 1.0, kNow)
                           .has_value();
        benchmark::DoNotOptimize(decoded);
        if (decoded != records.size())
            state.SkipWithError("a typical record did not decode");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}

} // namespace

BENCHMARK(BM_BareOpenClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewestRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollNothingNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollNothingNew_NoDeliveryIndex)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Decode10k)->Unit(benchmark::kMillisecond);
