// The command socket's costs, each against a baseline measured in the same run:
// - the round trip of {"op":"ping"} through a running sorvane (server thread, hop to
//   the main thread, reply) against a bare echo over a Unix socket in this process;
// - the throughput of pipelined post lines from one client and from 16, and of
//   100,000 posts written in one go before any reply is read;
// - the resident memory of an idle sorvane on the offscreen platform;
// - ping round trips while 100 clients write and never read, and while 64 clients
//   stream posts to 20 ids and read their replies.
// Needs SORVANE_EXE (the build defines it when the app is built, or set it in the
// environment); without it only the echo baseline runs.

#include "tests/testkit/Process.h"
#include "tests/testkit/UnixAddress.h"
#include "core/socket/CommandServer.h"
#include "core/support/ThreadExecutor.h"
#include "core/widgets/WidgetStore.h"
#include "core/model/Wire.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sorvaneExecutable()
{
    if (const char* exe = std::getenv("SORVANE_EXE"); exe && *exe)
        return exe;
#ifdef SORVANE_EXE
    return SORVANE_EXE;
#else
    return {};
#endif
}

int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until `lines` newlines have arrived; false on end of stream.
bool readLines(int fd, std::size_t lines)
{
    char buffer[65536];
    while (lines > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i)
            lines -= buffer[i] == '\n';
    }
    return true;
}

std::string makeFolder()
{
    std::string pattern = "/tmp/sorvane-bench-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// A bare echo over a Unix socket, in plain C: one reply line per request line,
// blocking, one thread per client, one write per reply. The floor under any command
// server.
extern "C" {

static void* echoClient(void* arg)
{
    const int c = (int)(intptr_t)arg;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\n')
                (void)send(c, "pong\n", 5, MSG_NOSIGNAL);
    }
    close(c);
    return NULL;
}

static void* echoAccept(void* arg)
{
    const int listenFD = (int)(intptr_t)arg;
    for (;;) {
        const int c = accept(listenFD, NULL, NULL);
        if (c < 0)
            return NULL;
        pthread_t thread;
        if (pthread_create(&thread, NULL, echoClient, (void*)(intptr_t)c) != 0)
            close(c);
        else
            pthread_detach(thread);
    }
}

} // extern "C"

class EchoServer final {
public:
    EchoServer()
        : m_folder(makeFolder())
        , m_path(m_folder + "/echo.sock")
    {
        const int listenFD = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddress(m_path);
        ::bind(listenFD, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listenFD, 16);
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, echoAccept, reinterpret_cast<void*>(static_cast<intptr_t>(listenFD))) == 0)
            ::pthread_detach(thread);
    }
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

EchoServer& echo()
{
    // Never destroyed: its threads serve until the process ends; only its folder goes.
    static auto* server = [] {
        auto* made = new EchoServer;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::path(echo().path()).parent_path(), ec);
        });
        return made;
    }();
    return *server;
}

// The app's platform: offscreen unless SORVANE_BENCH_PLATFORM names another (xcb on a
// DISPLAY, to count the real windows' paints and uploads).
std::string platform()
{
    const char* chosen = std::getenv("SORVANE_BENCH_PLATFORM");
    return chosen && *chosen ? chosen : "offscreen";
}

// One sorvane for the whole run, on its own support folder.
class Sorvane final {
public:
    Sorvane()
        : m_home(makeFolder())
    {
        const std::string exe = sorvaneExecutable();
        if (exe.empty())
            return;
        m_process = std::make_unique<Process>(exe, std::vector<std::string> {"--no-system"},
                                              Process::Environment {{"SORVANE_HOME", m_home},
                                                                    {"HOME", m_home},
                                                                    {"QT_QPA_PLATFORM", platform()},
                                                                    {"SORVANE_SOCKET", std::nullopt},
                                                                    {"SORVANE_LAYOUT", std::nullopt},
                                                                    {"SORVANE_WATCH", std::nullopt}});
        if (m_process->waitForOutput("sorvane: listening on "))
            m_ready = true;
    }
    ~Sorvane()
    {
        if (m_process && m_ready) {
            m_process->signal(SIGTERM);
            (void)m_process->waitForExit(std::chrono::seconds(10));
        }
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }
    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] std::string socket() const { return m_home + "/hud.sock"; }
    [[nodiscard]] pid_t pid() const { return m_process ? m_process->pid() : -1; }

private:
    std::string m_home;
    std::unique_ptr<Process> m_process;
    bool m_ready = false;
};

Sorvane& sorvane()
{
    static Sorvane instance;
    return instance;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Before any load: the memory of sorvane right after start-up, at rest.
void BM_IdleResidentMemory(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    long kib = 0;
    for (auto _ : state)
        kib = residentKiB(sorvane().pid());
    state.counters["rss_MiB"] = static_cast<double>(kib) / 1024.0;
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1);


// Times one trip on `fd` (its request made by `next`) with the timer running, then one
// trip of `other` on `otherFD` with it paused, so both see the same machine load; each trip
// waits for its reply line. Stops with an error when a connection is lost.
template <typename Next>
void alternateTrips(benchmark::State& state, int fd, Next next, int otherFD, const std::string& other,
                    std::vector<double>& times, std::vector<double>& otherTimes)
{
    for (auto _ : state) {
        const std::string request = next();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = writeAll(fd, request) && readLines(fd, 1);
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        const bool otherOk = writeAll(otherFD, other) && readLines(otherFD, 1);
        const auto t2 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        if (!ok || !otherOk) {
            state.SkipWithError("connection lost");
            break;
        }
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        otherTimes.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
}

// Alternates one trip through `path` with one trip through the bare echo, so both
// see the same machine load; reports the medians and their ratio.
void compareWithEcho(benchmark::State& state, const std::string& path)
{
    const int fd = connectTo(path);
    const int echoFD = connectTo(echo().path());
    if (fd < 0 || echoFD < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string request = "{\"op\":\"ping\"}\n";
    std::vector<double> trips, bare;
    alternateTrips(state, fd, [&] { return request; }, echoFD, request, trips, bare);
    ::close(fd);
    ::close(echoFD);
    if (trips.empty())
        return;
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double t = median(trips);
    const double b = median(bare);
    state.counters["median_us"] = t;
    state.counters["echo_median_us"] = b;
    state.counters["x_bare_echo"] = t / b;
}

// {"op":"ping"} through sorvane: the server thread, the hop to the main thread, the
// decoder and the store, the reply.
void BM_PingRoundTrip(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    compareWithEcho(state, sorvane().socket());
}
BENCHMARK(BM_PingRoundTrip)->MinTime(2.0);

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// A post that changes one card's water by id, answered before the next is sent (a client
// waiting for each reply), alternated with a ping on the same connection so both see the
// same load: the card's repaint must not sit between a post and its reply.
void BM_PostAckRoundTrip(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    const int fd = connectTo(sorvane().socket());
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string ping = "{\"op\":\"ping\"}\n";
    std::vector<double> posts, pings;
    int n = 0;
    const auto post = [&n] {
        return R"({"op":"post","id":"ack","kind":"progress","title":"Copying","value":0.)"
            + std::to_string(10 + n++ % 90) + "}\n";
    };
    alternateTrips(state, fd, post, fd, ping, posts, pings);
    ::close(fd);
    state.counters["post_p50_us"] = percentile(posts, 0.5);
    state.counters["post_p95_us"] = percentile(posts, 0.95);
    state.counters["ping_p50_us"] = percentile(pings, 0.5);
    state.counters["x_ping"] = percentile(posts, 0.5) / std::max(1e-9, percentile(pings, 0.5));
}
BENCHMARK(BM_PostAckRoundTrip)->MinTime(3.0);

// One client streaming posts to 50 ids, each changing its card's water, while a second
// thread reads the replies: every card window shown and kept up to date.
void BM_StreamTo50Ids(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    constexpr int kBatch = 5000;
    const int fd = connectTo(sorvane().socket());
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::string batch;
    for (int n = 0; n < kBatch; ++n) {
        batch += R"({"op":"post","id":"stream-)" + std::to_string(n % 50)
            + R"(","kind":"progress","title":"Copying","value":0.)" + std::to_string(10 + (n / 50) % 90) + "}\n";
    }
    bool ok = true;
    for (auto _ : state) {
        std::thread writer([&] { ok = writeAll(fd, batch) && ok; });
        ok = readLines(fd, kBatch) && ok;
        writer.join();
        if (!ok) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StreamTo50Ids)->MinTime(3.0)->UseRealTime();

// The same server in this process, to split the cost: with the handler on the
// server thread, and with the hop to another thread through an executor.
void BM_CoreServerRoundTrip(benchmark::State& state)
{
    const bool hop = state.range(0) != 0;
    const std::string folder = makeFolder();
    {
        CommandServer server(folder + "/core.sock", [](const std::string&) { return std::string("pong"); },
                             hop ? std::make_shared<ThreadExecutor>() : nullptr);
        server.start();
        compareWithEcho(state, server.path());
        server.stop();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_CoreServerRoundTrip)->Arg(0)->Arg(1)->ArgName("hop")->MinTime(1.0);

// What the main thread does for one post line of the throughput runs below, without
// any socket or hop: the ceiling of lines per second.
void BM_DecodeAndApplyPost(benchmark::State& state)
{
    WidgetStore store;
    double now = 1'000'000;
    std::vector<std::string> lines;
    for (int n = 0; n < 20; ++n)
        lines.push_back(R"({"op":"post","id":"bench-)" + std::to_string(n) + R"(","kind":"progress","title":"Copying","value":0.)"
                        + std::to_string(n % 10) + "}");
    std::size_t i = 0;
    for (auto _ : state) {
        const auto decoded = Wire::decode(lines[i++ % lines.size()], now);
        benchmark::DoNotOptimize(store.apply(decoded.value(), now));
        now += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndApplyPost);

// Every thread is one client that writes a batch of post lines while reading the
// replies on a second thread; ids cycle so the store stays small.
void BM_PipelinedPosts(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    constexpr int kBatch = 2000;
    const int fd = connectTo(sorvane().socket());
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::string batch;
    for (int n = 0; n < kBatch; ++n) {
        batch += R"({"op":"post","id":"bench-)" + std::to_string(state.thread_index()) + "-" + std::to_string(n % 20)
            + R"(","kind":"progress","title":"Copying","value":0.)" + std::to_string(n % 10) + "}\n";
    }
    bool ok = true;
    for (auto _ : state) {
        std::thread writer([&] { ok = writeAll(fd, batch) && ok; });
        ok = readLines(fd, kBatch) && ok;
        writer.join();
        if (!ok) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PipelinedPosts)->Threads(1)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PipelinedPosts)->Threads(16)->MinTime(3.0)->UseRealTime();

// A client that writes 100,000 posts in one go and only then reads the replies (a
// script's "send all, then receive").
void BM_WriteAllThenRead(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    constexpr int kPosts = 100'000;
    std::string batch;
    for (int n = 0; n < kPosts; ++n) {
        batch += R"({"op":"post","id":"all-)" + std::to_string(n % 20)
            + R"(","kind":"progress","title":"Copying","value":0.)" + std::to_string(n % 10) + "}\n";
    }
    for (auto _ : state) {
        const int fd = connectTo(sorvane().socket());
        const bool ok = fd >= 0 && writeAll(fd, batch) && readLines(fd, kPosts);
        if (fd >= 0)
            ::close(fd);
        if (!ok) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_WriteAllThenRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);


// Load for BM_PingUnderLoad: `count` clients on threads of their own, each writing post
// lines to 20 ids as fast as the socket takes them; readers read every reply on a
// second thread, the others never read (the server holds them once their replies
// pass its bound). Ends its threads when it goes.
class LoadClients final {
public:
    LoadClients(const std::string& path, int count, bool reading)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(path);
            if (fd < 0)
                continue;
            m_fds.push_back(fd);
        }
        std::string lines;
        for (int n = 0; n < 200; ++n)
            lines += R"({"op":"post","id":"load-)" + std::to_string(n % 20)
                + R"(","kind":"progress","title":"Copying","value":0.)" + std::to_string(10 + n % 90) + "}\n";
        for (const int fd : m_fds) {
            m_threads.emplace_back([this, fd, lines] {
                while (!m_done.load(std::memory_order_relaxed) && writeAll(fd, lines)) {
                }
            });
            if (reading) {
                m_threads.emplace_back([fd] {
                    char buffer[65536];
                    while (::read(fd, buffer, sizeof buffer) > 0) {
                    }
                });
            }
        }
    }
    ~LoadClients()
    {
        m_done = true;
        // Wakes every writer blocked on a full socket and every reader.
        for (const int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
        for (auto& thread : m_threads)
            thread.join();
        for (const int fd : m_fds)
            ::close(fd);
    }
    LoadClients(const LoadClients&) = delete;
    LoadClients& operator=(const LoadClients&) = delete;

    [[nodiscard]] std::size_t connected() const { return m_fds.size(); }

private:
    std::atomic<bool> m_done {false};
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
};

constexpr std::chrono::seconds kPingLoadTime {12};

// {"op":"ping"} round trips on a connection of its own, one every 5 ms after the last
// reply, from the moment the load starts (its first seconds included, while the
// non-reading clients' replies still pile up) for kPingLoadTime. Arg 0: 100 clients that write and
// never read; arg 1: 64 clients that stream posts to 20 ids and read their replies.
void BM_PingUnderLoad(benchmark::State& state)
{
    if (!sorvane().isReady()) {
        state.SkipWithError("SORVANE_EXE is not set or sorvane did not start");
        return;
    }
    const bool reading = state.range(0) != 0;
    const int pingFD = connectTo(sorvane().socket());
    if (pingFD < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string ping = "{\"op\":\"ping\"}\n";
    std::vector<double> trips;
    {
        LoadClients load(sorvane().socket(), reading ? 64 : 100, reading);
        state.counters["clients"] = static_cast<double>(load.connected());
        for (auto _ : state) {
            const auto end = std::chrono::steady_clock::now() + kPingLoadTime;
            while (std::chrono::steady_clock::now() < end) {
                const auto t0 = std::chrono::steady_clock::now();
                if (!writeAll(pingFD, ping) || !readLines(pingFD, 1)) {
                    state.SkipWithError("connection lost");
                    break;
                }
                trips.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    ::close(pingFD);
    state.counters["pings"] = static_cast<double>(trips.size());
    state.counters["p50_ms"] = percentile(trips, 0.5);
    state.counters["p99_ms"] = percentile(trips, 0.99);
    state.counters["worst_ms"] = trips.empty() ? 0 : *std::max_element(trips.begin(), trips.end());
}
BENCHMARK(BM_PingUnderLoad)->Arg(0)->Arg(1)->ArgName("reading")->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
