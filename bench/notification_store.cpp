// The recorder's store on disk: the bytes of notifications.db and its write-ahead log
// after a long run of a watched app, written through NotificationStoreWriter exactly as
// the recorder writes them. Reported as counters (db_bytes, wal_bytes, total_mib), with
// the time per notification.
//
// Single: one append per notification (a quiet app, one notification at a time).
// Batched: queue() per notification and one flush() per 50 (an app's flood, drained
// from the bus in batches).
//
// SORVANE_BENCH_NOTIFICATIONS sets how many (default 100,000). Run from a release build:
//   build/rel/bench/bench_notification_store
#include "core/notifications/NotificationStoreWriter.h"

#include "tests/testkit/TempFolder.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

constexpr double kNow = 1'800'000'000;

long notifications()
{
    const char* text = std::getenv("SORVANE_BENCH_NOTIFICATIONS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : 100'000;
}

double bytes(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

// A chat message of ordinary length: a sender, a line or two, a random-looking uuid.
NotificationStoreWriter::Entry message(long i)
{
    return {.app = "org.telegram.desktop",
            .title = "Ann Example " + std::to_string(i % 17),
            .subtitle = {},
            .body = "Are we still on for tomorrow? I can bring the slides, message " + std::to_string(i),
            .date = kNow + static_cast<double>(i) * 0.01,
            .uuid = "6F1C2A3B-4D5E-4F60-8A1B-" + std::to_string(100'000'000'000 + i)};
}

void run(benchmark::State& state, long batch)
{
    const long n = notifications();
    for (auto _ : state) {
        TempFolder folder;
        const std::string path = folder / "support/notifications.db";
        {
            NotificationStoreWriter writer(path, {});
            if (!writer.open(kNow)) {
                state.SkipWithError("the store does not open");
                return;
            }
            for (long i = 0; i < n; ++i) {
                writer.queue(message(i));
                if ((i + 1) % batch == 0 || i + 1 == n)
                    (void)writer.flush(kNow);
            }
            // Measured while the writer still holds the store, as in a running sorvane.
            state.counters["db_bytes"] = bytes(path);
            state.counters["wal_bytes"] = bytes(path + "-wal");
            state.counters["total_mib"] = (bytes(path) + bytes(path + "-wal") + bytes(path + "-shm")) / (1 << 20);
        }
    }
    state.counters["notifications"] = static_cast<double>(n);
}

void BM_Single(benchmark::State& state)
{
    run(state, 1);
}
BENCHMARK(BM_Single)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Batched(benchmark::State& state)
{
    run(state, 50);
}
BENCHMARK(BM_Batched)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
