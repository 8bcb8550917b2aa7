// The desktop's notifications on their way to the store: the recorder's own work per
// notification (from the Notify call to the record in the store, without the poll's
// 2 s), the flood of an unwatched app, and the CPU of a real sorvane while other apps
// send 100 notifications a minute. Each starts a private dbus-daemon and a stand-in
// notification server. Run from a release build:
//   build/bench/bench/bench_notification_recording
// SORVANE_BENCH_SECONDS sets the length of the CPU run (default 60; 100 a minute).
#include "app/shell/NotificationRecording.h"
#include "app/time/QtTimeSource.h"
#include "core/notifications/NotificationDatabase.h"
#include "tests/testkit/FakeNotificationServer.h"
#include "tests/testkit/PrivateSessionBus.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixClient.h"
#include "core/socket/CommandClient.h"
#include "core/socket/SocketError.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Measures the notification recorder in two ways. The first two benchmarks run it inside this
// process through Rig: they send over the private bus, then run Qt events and look into the store
// until the expected record is there. The last two start sorvane as a process of its own, tell it
// over its socket which app to watch, and observe it from outside, by its CPU ticks in /proc or by
// the time its socket takes to answer. The Qt application has to exist before the recorder, which
// Rig sees to.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Opens the store anew on each call and reads one that cannot be opened as 0. Callers compare the
// result with a count of notifications, which relies on a fresh store numbering its records 1, 2,
// 3.
std::int64_t newest(const std::string& path)
{
    try {
        return NotificationDatabase(path).newestRecord();
    } catch (const NotificationDatabase::Failure&) {
        return 0;
    }
}

// Runs this thread's Qt events between checks of `done`, so work the recorder hands to the main
// thread can happen while the caller waits; a plain sleep would hold it back. The condition is
// checked before the clock, so work finished in the last pass still counts.
bool processUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The CPU seconds of the process's thread named `name`, 0 when there is none.
double threadCpuSeconds(pid_t pid, const std::string& name)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        // Linux cuts comm to 15 characters, so a longer `name` would never match; "sorvane-dbus"
        // has 12. The first match wins.
        if (line != name)
            continue;
        std::ifstream in(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The thread name may itself hold spaces or brackets, so counting starts after the last
        // ')', which leaves field 3 at the front. Fields 14 and 15 are user and system time in
        // clock ticks: at 100 ticks a second, 250 and 50 make 3 s.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; fields >> field && i <= 15; ++i) {
            if (i >= 14)
                ticks += std::stod(field);
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// Resident memory of this process in MiB.
double residentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // In a line like "VmRSS: 51200 kB", stod skips the blanks and stops at the unit; 51200 /
        // 1024 gives 50.
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// Members are destroyed from last to first, so the client, the recorder and the server go before
// the bubble, time source, folder and bus they were made with. Keep that order; `path` also needs
// `folder` declared above it.
struct Rig {
    PrivateSessionBus bus;
    TempFolder folder;
    std::string path = folder / "notifications.db";
    QtTimeSource time;
    Bubble bubble;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<NotificationRecording> recording;
    std::unique_ptr<NotificationClient> client;

    // The recorder is not ready when its constructor returns, so this runs events until it has
    // left the starting state, for at most about 10 s, and then asks whether it is recording,
    // which leaving that state alone does not tell. False can mean the bus or the recorder.
    bool start()
    {
        (void)app();
        if (!bus.isRunning())
            return false;
        server = std::make_unique<FakeNotificationServer>(bus.address());
        bubble.load({{"org.example.Mail", "Mail"}});
        recording = std::make_unique<NotificationRecording>(bubble, time, bus.address(), path);
        client = std::make_unique<NotificationClient>(bus.address());
        return processUntil([&] { return !recording->isStarting(); }) && recording->isRecording();
    }
};

// From the Notify call leaving the app to its record in the store: the bus's two hops,
// the monitor thread, the hop to the main thread, naming the app and the write.
void BM_NotifyToStore(benchmark::State& state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    std::int64_t count = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rig.client->notify({.appName = "Mail", .summary = "Hello", .body = "Body",
                            .hints = {{"desktop-entry", "org.example.Mail"}}},
                           /*wait=*/false);
        // Nobody waits for a reply here, so the flush is what makes sure the message leaves for
        // the bus.
        dbus_connection_flush(rig.client->connection());
        ++count;
        // One record is expected per notification, so the third iteration waits for record 3.
        // Opening the store for each check is part of the measured time.
        if (!processUntil([&] { return newest(rig.path) >= count; })) {
            state.SkipWithError("the record never came");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_NotifyToStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// 10,000 notifications of an unwatched app sent at once, then one watched: the time
// until that one is in the store.
void BM_UnwatchedFlood(benchmark::State& state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    std::int64_t count = 0;
    NotificationClient flood(rig.bus.address());
    const double before = residentMiB();
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i)
            flood.notify({.appName = "Spam", .summary = "n", .hints = {{"desktop-entry", "org.example.Spam"}}},
                         /*wait=*/false);
        dbus_connection_flush(flood.connection());
        rig.client->notify({.appName = "Mail", .summary = "after", .hints = {{"desktop-entry", "org.example.Mail"}}},
                           /*wait=*/false);
        dbus_connection_flush(rig.client->connection());
        ++count;
        // `count` goes up by one per 10,001 notifications, as the Spam ones are expected to leave
        // no record; one of them in the store would end the wait early.
        if (!processUntil([&] { return newest(rig.path) >= count; }, 60000)) {
            state.SkipWithError("the record never came");
            return;
        }
    }
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = residentMiB();
}
BENCHMARK(BM_UnwatchedFlood)->Unit(benchmark::kMillisecond)->Iterations(3);

// User plus system time of the whole process, from the same two fields threadCpuSeconds reads for
// one thread. It is a running total, so callers subtract two readings.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
        if (i == 15)
            break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The real sorvane, watching one app, idle for a period and then the same period with
// other apps sending 100 notifications a minute (every tenth from the watched app).
void BM_SorvaneCpuAt100PerMinute(benchmark::State& state)
{
    PrivateSessionBus bus;
    if (!bus.isRunning()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    FakeNotificationServer server(bus.address());
    TempFolder folder;
    const std::string home = folder / "support";
    Process sorvane(SORVANE_EXE, {"--no-system"},
                    Process::Environment {{"SORVANE_HOME", home},
                                          {"HOME", folder.path().string()},
                                          {"QT_QPA_PLATFORM", "offscreen"},
                                          {"SORVANE_NO_WELCOME", "1"},
                                          {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                          {"SORVANE_SOCKET", std::nullopt},
                                          {"SORVANE_WATCH", std::nullopt}});
    if (!sorvane.waitForOutput("listening on")) {
        state.SkipWithError("sorvane did not start");
        return;
    }
    {
        // Reading the reply holds the measurement back until the watch is answered, and the block
        // closes the connection before the idle period.
        UnixClient client(home + "/hud.sock");
        (void)client.write(R"({"op":"watch","app":"org.example.Mail","name":"Mail"})" "\n");
        (void)client.readLine();
    }
    const char* env = std::getenv("SORVANE_BENCH_SECONDS");
    const double seconds = env ? std::atof(env) : 60;
    NotificationClient client(bus.address());
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double idle0 = cpuSeconds(sorvane.pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double idle1 = cpuSeconds(sorvane.pid());
        const double thread0 = threadCpuSeconds(sorvane.pid(), "sorvane-dbus");
        const int total = static_cast<int>(seconds * 100 / 60);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < total; ++i) {
            // Waits for a moment counted from `start`, so delays in sending do not add up: number
            // 99 is due at 59.4 s.
            std::this_thread::sleep_until(start + std::chrono::duration<double>(i * 0.6));
            const bool watched = i % 10 == 0;
            client.notify({.appName = watched ? "Mail" : "Other", .summary = "n", .body = "b",
                           .hints = {{"desktop-entry", watched ? "org.example.Mail" : "org.example.Other"}}});
        }
        // Fills up the period after the last notification, so that the busy and idle readings span
        // the same length and can be subtracted.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
        const double busy1 = cpuSeconds(sorvane.pid());
        state.counters["monitor_thread_cpu_percent"] =
            100 * (threadCpuSeconds(sorvane.pid(), "sorvane-dbus") - thread0) / seconds;
        state.counters["idle_cpu_percent"] = 100 * (idle1 - idle0) / seconds;
        state.counters["busy_cpu_percent"] = 100 * (busy1 - idle1) / seconds;
        // With 0.6 s of CPU idle and 0.9 s busy over 60 s, idle reads 1 %, busy 1.5 % and this one
        // 0.5 %, each of one core.
        state.counters["recorder_cpu_percent"] = 100 * ((busy1 - idle1) - (idle1 - idle0)) / seconds;
        state.counters["notifications"] = total;
    }
    std::ifstream store(home + "/notifications.db");
    state.counters["store_written"] = store.good() ? 1 : 0;
}
BENCHMARK(BM_SorvaneCpuAt100PerMinute)->Unit(benchmark::kSecond)->Iterations(1);

// The real sorvane (SORVANE_BENCH_EXE, else this tree's) watching one app, while one
// other sender sends `count` notifications at 10,000 a second, each under a new
// app_name (argument 0), or all from the watched app (argument 1): the socket's pings,
// one every 10 ms, during the flood and for 5 s after it.
void BM_PingsDuringFlood(benchmark::State& state)
{
    const bool watched = state.range(0) == 1;
    const int count = static_cast<int>(state.range(1));
    PrivateSessionBus bus;
    if (!bus.isRunning()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    FakeNotificationServer server(bus.address());
    TempFolder folder;
    const std::string home = folder / "support";
    const char* exe = std::getenv("SORVANE_BENCH_EXE");
    Process sorvane(exe && *exe ? exe : SORVANE_EXE, {"--no-system"},
                    Process::Environment {{"SORVANE_HOME", home},
                                          {"HOME", folder.path().string()},
                                          {"QT_QPA_PLATFORM", "offscreen"},
                                          {"SORVANE_NO_WELCOME", "1"},
                                          {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                          {"SORVANE_SOCKET", std::nullopt},
                                          {"SORVANE_WATCH", std::nullopt}});
    if (!sorvane.waitForOutput("listening on")) {
        state.SkipWithError("sorvane did not start");
        return;
    }
    const std::string socket = home + "/hud.sock";
    (void)CommandClient::send(socket, R"({"op":"watch","app":"org.example.Mail","name":"Mail"})", 5.0);
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the monitor's start
    for (auto _ : state) {
        std::atomic<bool> sent = false;
        // Sends from its own thread so that pings go on meanwhile. It refers to locals of this
        // iteration, hence the join before they go out of scope.
        std::thread sender([&] {
            NotificationClient flood(bus.address());
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                if (i % 100 == 0) {
                    // A batch of 100 is due every 10 ms, so 50,000 take about 5 s. A sender that
                    // has fallen behind does not sleep, and so catches up.
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(i / 10));
                    dbus_connection_flush(flood.connection());
                }
                if (watched)
                    flood.notify({.appName = "Mail", .summary = "n" + std::to_string(i), .body = "b",
                                  .hints = {{"desktop-entry", "org.example.Mail"}}},
                                 /*wait=*/false);
                else
                    flood.notify({.appName = "tool-" + std::to_string(i), .summary = "n", .body = "b"},
                                 /*wait=*/false);
            }
            dbus_connection_flush(flood.connection());
            sent = true;
        });
        std::vector<double> during;
        std::vector<double> after;
        std::optional<std::chrono::steady_clock::time_point> end;
        double lastSlow = 0; // seconds after the flood's end of the last ping over 50 ms
        // `end` is set when this loop notices `sent`, so a ping under way as the flood finishes
        // still counts as during.
        while (!end || std::chrono::steady_clock::now() - *end < std::chrono::seconds(5)) {
            if (!end && sent)
                end = std::chrono::steady_clock::now();
            const auto t0 = std::chrono::steady_clock::now();
            std::string reply;
            // An exception leaving the loop would destroy the sender thread before its join, which
            // terminates the program.
            try {
                reply = CommandClient::send(socket, R"({"op":"ping"})", 30.0);
            } catch (const SocketError&) {
            }
            const auto t1 = std::chrono::steady_clock::now();
            // A failed ping, even one refused at once, counts as 30 s, the limit given to send, so
            // it shows up as the worst value and not as a fast one.
            const double ms = reply == "pong" ? std::chrono::duration<double, std::milli>(t1 - t0).count() : 30000;
            (end ? after : during).push_back(ms);
            // Each later slow ping overwrites this, so the last one stays; 0 means none took over
            // 50 ms after the flood.
            if (end && ms > 50)
                lastSlow = std::chrono::duration<double>(t1 - *end).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sender.join();
        const auto worst = [](std::vector<double> v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        // Takes a copy because it sorts. The index is in whole numbers: 198, the second largest,
        // for 200 pings, but the largest for 100 or fewer.
        const auto p99 = [](std::vector<double> v) {
            if (v.empty())
                return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, v.size() * 99 / 100)];
        };
        state.counters["during_max_ms"] = worst(during);
        state.counters["during_p99_ms"] = p99(during);
        state.counters["after_max_ms"] = worst(after);
        state.counters["after_p99_ms"] = p99(after);
        state.counters["busy_after_s"] = lastSlow;
        state.counters["pings"] = static_cast<double>(during.size() + after.size());
    }
    state.counters["stored"] = static_cast<double>(newest(home + "/notifications.db"));
}
// At 10,000 a second the floods last about 5 s and 10 s. One iteration, since each pass overwrites
// the counters.
BENCHMARK(BM_PingsDuringFlood)->Args({0, 50'000})->Args({1, 100'000})->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
