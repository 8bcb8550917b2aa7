#include "core/socket/CommandServer.h"

#include "core/socket/CommandClient.h"
#include "core/socket/LineBatch.h"
#include "core/socket/ServerConnection.h"
#include "core/socket/SocketAddress.h"
#include "core/socket/SocketError.h"
#include "core/socket/SocketFolder.h"
#include "core/support/Executor.h"
#include "core/support/PrivateFolder.h"
#include "core/support/UniqueFD.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

// What the server thread shares with the owner's thread and with the jobs on the
// executor: the handler, the stop, the wake-up of the poll loop, the line of batches
// taking turns, the count of turns running and the published load. The lock is only ever held for a few steps, never
// while replies are copied or a handler runs, so the jobs' thread waits for nobody.
struct CommandServer::Shared {
    Shared(Handler h, int wake)
        : handler(std::move(h))
        , wakeFD(wake)
    {
    }

    const Handler handler;
    const UniqueFD wakeFD; // an eventfd: a stop or replies handed back

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping {false}; // written under `mutex`, read without it between lines
    int running = 0;                    // turns being taken now
    bool finished = false;              // the server thread has closed everything
    Load load;
    // Batches with lines left to handle, one per client at most, in the order of their
    // turns: each turn handles a few lines of the front one and puts it at the back of
    // `ready` while lines remain. A batch just handed over waits in `fresh`, which goes
    // first (new flows ahead of old ones, as in fair queueing of network links), so a
    // client's ping waits for at most a turn of each client that has just written,
    // never for all the lines of busy ones.
    std::deque<std::shared_ptr<LineBatch>> fresh;
    std::deque<std::shared_ptr<LineBatch>> ready;

    [[nodiscard]] bool hasTurns() const { return !fresh.empty() || !ready.empty(); }
    bool turnsPosted = false; // a job taking turns is on the executor or running

    void publish(const Load& now)
    {
        {
            std::lock_guard lock(mutex);
            if (load == now)
                return;
            load = now;
        }
        changed.notify_all();
    }

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFD.get(), &one, sizeof one);
    }

    void requestStop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        wake();
    }
};

namespace {

std::string callSafely(const CommandServer::Handler& handler, const std::string& line)
{
    // A handler must answer every line; one that throws still gets its line a reply.
    try {
        return handler(line);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    } catch (...) {
        return "error: the command failed";
    }
}

// A turn handles this many lines of one batch, or fewer once their bytes pass
// kTurnBytes, before the next batch in line gets its own.
constexpr std::size_t kTurnLines = 32;
constexpr std::size_t kTurnBytes = 64 * 1024;
// Replies of a batch not finished yet go out once this many bytes of them wait.
constexpr std::size_t kTurnSendBytes = 16 * 1024;
// One job on the executor takes turns until it has handled this many lines, then
// leaves the owner's thread to its other work and posts the next.
constexpr std::size_t kJobLines = 1024;

// A batch that leaves the line for good: answered when any of its lines was handled
// (their replies are still written), dropped when none was. Under the lock.
void settle(LineBatch& batch)
{
    batch.state.store(batch.handled > 0 ? LineBatch::State::answered : LineBatch::State::dropped,
                      std::memory_order_release);
}

// After a stop: nothing more is handled; what waits in line is settled.
void settleWaiting(CommandServer::Shared& shared)
{
    for (auto* line : {&shared.fresh, &shared.ready}) {
        for (const auto& batch : *line)
            settle(*batch);
        line->clear();
    }
}

// Takes one turn on the calling thread: up to kTurnLines lines of the first batch in
// line (a fresh one first), in order, then the batch goes to the back of `ready` while
// lines remain.
// Returns the lines handled; 0 when none waits or the server stops. A stop (a "quit"
// among the lines, say) ends the turn before the next line.
std::size_t takeTurn(CommandServer::Shared& shared)
{
    std::shared_ptr<LineBatch> batch;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.stopping) {
            settleWaiting(shared);
            return 0;
        }
        if (!shared.hasTurns())
            return 0;
        auto& line = shared.fresh.empty() ? shared.ready : shared.fresh;
        batch = std::move(line.front());
        line.pop_front();
        batch->state.store(LineBatch::State::running, std::memory_order_relaxed);
        ++shared.running;
    }
    std::string& replies = batch->replies;
    std::size_t lines = 0;
    std::size_t bytes = 0;
    while (batch->handled < batch->lines.size() && lines < kTurnLines && bytes < kTurnBytes) {
        if (shared.stopping.load(std::memory_order_relaxed))
            break;
        const std::string& line = batch->lines[batch->handled++];
        replies += callSafely(shared.handler, line);
        replies += '\n';
        ++lines;
        bytes += line.size();
    }
    const bool done = batch->handled == batch->lines.size() || shared.stopping.load(std::memory_order_relaxed);
    if (batch->replyFD >= 0 && !replies.empty() && (done || replies.size() >= kTurnSendBytes)) {
        // Straight to the client, saving it the wait for the server thread's wake-up;
        // never blocks. Mid-batch only once enough waits, so a long batch is not one
        // send (and one wake-up of the client) per turn. What the socket does not take
        // waits in the batch, for the next turn or for the server thread, which then
        // finds a client gone itself.
        const ssize_t n = ::send(batch->replyFD, replies.data(), replies.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            replies.erase(0, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(shared.mutex);
        --shared.running;
        if (done)
            settle(*batch);
        else
            shared.ready.push_back(std::move(batch));
    }
    if (done) {
        shared.changed.notify_all();
        shared.wake();
    }
    return std::max<std::size_t>(lines, 1);
}

// Takes turns until kJobLines lines are handled or none waits.
void takeTurns(CommandServer::Shared& shared)
{
    std::size_t lines = 0;
    while (lines < kJobLines) {
        const std::size_t taken = takeTurn(shared);
        if (taken == 0)
            return;
        lines += taken;
    }
}

// The executor's job: a share of turns, then a new job while batches wait, so the
// owner's thread gets to its own work in between.
void postTurns(const std::shared_ptr<CommandServer::Shared>& shared, const std::weak_ptr<Executor>& executor)
{
    const auto owner = executor.lock();
    if (!owner)
        return;
    owner->post([shared, executor] {
        takeTurns(*shared);
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->hasTurns() || shared->stopping) {
                shared->turnsPosted = false;
                return;
            }
        }
        postTurns(shared, executor);
    });
}

// The poll loop of the server thread. Owns the listening descriptor and every
// connection from the moment the thread starts.
class Loop final {
public:
    Loop(std::shared_ptr<CommandServer::Shared> shared, std::shared_ptr<Executor> executor, int listenFD)
        : m_shared(std::move(shared))
        , m_executor(std::move(executor))
        , m_listen(listenFD)
    {
    }

    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            resumeAcceptingWhenDue();
            fds.clear();
            fds.push_back({m_shared->wakeFD.get(), POLLIN, 0});
            const bool full = m_connections.size() >= m_mostClients;
            fds.push_back({m_acceptPaused || full ? -1 : m_listen.get(), POLLIN, 0});
            CommandServer::Load load;
            load.clients = m_connections.size();
            load.acceptWaiting = m_acceptPaused;
            load.full = full;
            for (const auto& [fd, c] : m_connections) {
                const short events = c->events();
                // A connection that only waits for its replies is left out: poll would
                // report a hang-up it cannot act on yet, round after round.
                fds.push_back({events != 0 ? fd : -1, events, 0});
                load.heldClients += c->isHeld() ? 1 : 0;
                load.bytes += c->heldBytes();
            }
            m_shared->publish(load);

            const bool turns = turnsWaiting();
            if (::poll(fds.data(), fds.size(), turns ? 0 : acceptRetryWait()) < 0)
                continue; // EINTR, or a transient shortage: try again
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(m_shared->wakeFD.get(), &count, sizeof count);
                if (m_shared->stopping)
                    break;
                collectReplies();
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0)
                    serve(*m_connections.at(fds[i].fd), fds[i].revents);
            }
            if (fds[1].revents & POLLIN)
                acceptAll();
            if (turns)
                takeTurns(*m_shared);
            std::erase_if(m_connections, [&](const auto& entry) {
                if (!entry.second->isFinished())
                    return false;
                m_acceptPaused = false; // a descriptor is free again: try at once
                return true;
            });
        }
        finish();
    }

private:
    void acceptAll()
    {
        m_mostClients = CommandServer::mostClients();
        while (m_connections.size() < m_mostClients) {
            const int fd = ::accept4(m_listen.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                m_acceptBackoff = kFirstAcceptRetry;
                // No SO_NOSIGPIPE here: replies are sent with MSG_NOSIGNAL instead.
                m_connections[fd] = std::make_unique<ServerConnection>(fd);
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return; // no one else waits
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM), or any
            // other failure: the pending client keeps the listening socket readable,
            // so leave it out of the poll for a while and try again then, whether or
            // not a client leaves meanwhile.
            pauseAccepting();
            return;
        }
    }

    void pauseAccepting()
    {
        m_acceptPaused = true;
        m_acceptRetryAt = std::chrono::steady_clock::now() + m_acceptBackoff;
        m_acceptBackoff = std::min(m_acceptBackoff * 2, kLastAcceptRetry);
    }

    void resumeAcceptingWhenDue()
    {
        if (m_acceptPaused && std::chrono::steady_clock::now() >= m_acceptRetryAt)
            m_acceptPaused = false;
    }

    // The poll's time-out: until the next accept retry while paused, else none.
    [[nodiscard]] int acceptRetryWait() const
    {
        if (!m_acceptPaused)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_acceptRetryAt - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    void serve(ServerConnection& c, short revents)
    {
        if (revents & POLLNVAL)
            return;
        const short wanted = c.events();
        const bool troubled = (revents & (POLLHUP | POLLERR)) != 0;
        if ((wanted & POLLOUT) && ((revents & POLLOUT) || troubled))
            c.write();
        if ((wanted & POLLIN) && ((revents & POLLIN) || troubled)) {
            c.read();
            handOver(c);
        }
    }

    // Puts the client's lines read since its last batch in line for their turns.
    void handOver(ServerConnection& c)
    {
        auto batch = c.batchToHandOver();
        if (!batch)
            return;
        bool post = false;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->fresh.push_back(std::move(batch));
            if (m_executor && !m_shared->turnsPosted) {
                m_shared->turnsPosted = true;
                post = true;
            }
        }
        if (post)
            postTurns(m_shared, m_executor);
    }

    // Without an executor the turns are taken here, between polls.
    [[nodiscard]] bool turnsWaiting()
    {
        if (m_executor)
            return false;
        std::lock_guard lock(m_shared->mutex);
        return m_shared->hasTurns();
    }

    void collectReplies()
    {
        for (auto& [fd, c] : m_connections) {
            c->collect();
            // Most sockets take the replies at once: no need to wait for a poll round.
            c->write();
            // What was read meanwhile goes over at once, in one job.
            handOver(*c);
        }
    }

    // After a stop: the replies of a job running now are still written (the "ok" of a
    // "quit"), once it is done; jobs not started yet handle nothing. Then every
    // descriptor closes.
    void finish()
    {
        {
            std::unique_lock lock(m_shared->mutex);
            m_shared->changed.wait(lock, [&] { return m_shared->running == 0; });
            settleWaiting(*m_shared);
        }
        for (auto& [fd, c] : m_connections) {
            c->collect();
            c->write();
        }
        m_connections.clear();
        m_shared->publish({});
    }

    std::shared_ptr<CommandServer::Shared> m_shared;
    std::shared_ptr<Executor> m_executor;
    UniqueFD m_listen;
    std::map<int, std::unique_ptr<ServerConnection>> m_connections;
    std::size_t m_mostClients = CommandServer::mostClients();
    // After a failed accept: not polled until m_acceptRetryAt; each failure in a row
    // doubles the wait, up to kLastAcceptRetry.
    static constexpr std::chrono::milliseconds kFirstAcceptRetry {20};
    static constexpr std::chrono::milliseconds kLastAcceptRetry {250};
    bool m_acceptPaused = false;
    std::chrono::steady_clock::time_point m_acceptRetryAt;
    std::chrono::milliseconds m_acceptBackoff = kFirstAcceptRetry;
};

// Whether a server listens at the socket `path`: it answers a ping, or, when it is
// too busy to answer in time, it still takes connections (a connection queued in a
// full backlog counts too). Only a socket that refuses connections (or is gone) is
// stale; when the check itself cannot be made, throws SocketError. `address` reaches
// the path through its checked folder.
bool isListening(const SocketAddress& address, const std::string& path)
{
    try {
        (void)CommandClient::sendTo(address, path, R"({"op":"ping"})", CommandServer::kProbeTimeout);
        return true;
    } catch (const SocketError&) {
        // No reply in time: busy, or nothing there. The connect tells.
    }
    UniqueFD fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        throw SocketError("socket(): " + SocketError::reason(errno));
    const auto micros = static_cast<long long>(CommandServer::kProbeTimeout * 1'000'000);
    const timeval wait {static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int result = 0;
    do {
        result = ::connect(fd.get(), address.data(), SocketAddress::length());
    } while (result != 0 && errno == EINTR);
    return result == 0 || (errno != ECONNREFUSED && errno != ENOENT);
}

} // namespace

CommandServer::CommandServer(std::string path, Handler handler, std::shared_ptr<Executor> executor)
    : m_path(std::move(path))
    , m_handler(std::move(handler))
    , m_executor(std::move(executor))
{
}

CommandServer::~CommandServer()
{
    if (m_thread.joinable()) {
        m_shared->requestStop();
        m_thread.join();
    }
}

void CommandServer::start()
{
    if (m_started)
        return;

    const std::string folderPath = socketFolder(m_path);
    if (auto made = PrivateFolder::create(folderPath); !made)
        throw fs::filesystem_error("cannot create the socket's folder", made.error().at, made.error().error);
    // From here on the folder is reached only through the descriptor checked now: a
    // link on the way re-pointed meanwhile cannot move the probe, the bind or the
    // removal elsewhere.
    auto folder = std::make_unique<SocketFolder>(SocketFolder::open(m_path, "the socket is not put there"));
    const SocketAddress address = folder->address();
    const char* name = folder->name().c_str();

    struct stat st {};
    if (::fstatat(folder->fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a socket file of this user's can be one a run of ours left behind;
        // anything else at the path is someone's file, and stays as it is.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            throw SocketError(m_path + " is in the way: it is not a socket of this user's, so it is left alone");
        if (isListening(address, m_path))
            throw SocketError("another Sorvane is already listening on " + m_path);
        ::unlinkat(folder->fd(), name, 0);
    }

    UniqueFD fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        throw SocketError("socket(): " + SocketError::reason(errno));
    if (::bind(fd.get(), address.data(), SocketAddress::length()) != 0)
        throw SocketError("bind(" + m_path + "): " + SocketError::reason(errno));
    ::fchmodat(folder->fd(), name, 0600, 0);
    if (::fstatat(folder->fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        m_boundInode = st.st_ino;
        m_boundDevice = st.st_dev;
    }
    if (::listen(fd.get(), backlog()) != 0)
        throw SocketError("listen(): " + SocketError::reason(errno));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);

    UniqueFD wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (wake.get() < 0)
        throw SocketError("eventfd(): " + SocketError::reason(errno));

    // Set before the thread starts: a handler may call stop() from the executor.
    m_shared = std::make_shared<Shared>(m_handler, wake.release());
    // The loop owns the listening descriptor from here; should the thread fail to
    // start, it closes with the loop.
    auto loop = std::make_unique<Loop>(m_shared, m_executor, fd.release());
    m_thread = std::thread([shared = m_shared, loop = std::move(loop)]() mutable {
        ::pthread_setname_np(::pthread_self(), "sorvane.server");
        loop->run();
        loop.reset();
        {
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
        }
        shared->changed.notify_all();
    });
    m_folder = std::move(folder);
    m_started = true;
}

std::size_t CommandServer::mostClients()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(std::max<rlim_t>(1, limit.rlim_cur / 2));
}

int CommandServer::backlog()
{
    // The kernel caps any larger value at somaxconn itself; reading it keeps the value
    // this server asks for visible. SOMAXCONN where /proc cannot tell.
    int value = SOMAXCONN;
    if (std::ifstream file("/proc/sys/net/core/somaxconn"); file) {
        int read = 0;
        if (file >> read && read > 0)
            value = read;
    }
    return value;
}

bool CommandServer::waitUntilFinished(std::chrono::milliseconds timeout)
{
    if (!m_shared)
        return true;
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, timeout, [&] { return m_shared->finished; });
}

CommandServer::Load CommandServer::load() const
{
    if (!m_shared)
        return {};
    std::lock_guard lock(m_shared->mutex);
    return m_shared->load;
}

bool CommandServer::waitForLoad(const std::function<bool(const Load&)>& condition,
                                std::chrono::milliseconds timeout) const
{
    if (!m_shared)
        return condition(Load {});
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, timeout, [&] { return condition(m_shared->load); });
}

void CommandServer::stop()
{
    if (m_boundInode != 0 && m_folder) {
        struct stat st {};
        const char* name = m_folder->name().c_str();
        if (::fstatat(m_folder->fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == m_boundInode
            && st.st_dev == m_boundDevice)
            ::unlinkat(m_folder->fd(), name, 0);
    }
    if (m_shared)
        m_shared->requestStop();
}
