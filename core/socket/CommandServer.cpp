#include "core/socket/CommandServer.h"

#include "core/paths/HUDPaths.h"
#include "core/socket/CommandClient.h"
#include "core/support/PrivateFolder.h"
#include "core/support/UniqueFD.h"
#include "core/support/Utf8.h"
#include "core/socket/SocketAddress.h"
#include "core/socket/SocketError.h"
#include "core/support/Executor.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Everything the server thread touches. The wake descriptor and the stop flag are the
// only parts the owner's thread uses after start; the reply slot is the hand-over of
// one executor hop.
struct CommandServer::Shared {
    Handler handler;
    std::shared_ptr<Executor> executor;
    int listenFD = -1;
    int wakeFD = -1;

    std::mutex mutex;
    std::condition_variable answered;
    bool stopping = false;
    bool finished = false; // the server thread has closed everything and ended
    std::optional<std::string> reply;
    std::atomic<bool> replied {false}; // set with `reply`, read without the lock
    std::uint64_t ticket = 0;

    ~Shared()
    {
        if (wakeFD >= 0)
            ::close(wakeFD);
    }

    void requestStop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        answered.notify_all();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFD, &one, sizeof one);
    }

    bool isStopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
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

// One accepted client. `buffer[head, restStart)` holds whole lines not yet handled,
// `buffer[restStart, end)` the unterminated rest.
struct Connection {
    int fd;
    std::string buffer;
    std::size_t head = 0;
    std::size_t restStart = 0;
    std::string outbox; // the unwritten tail of the last reply
    bool ended = false;
    bool closed = false;

    [[nodiscard]] std::size_t rest() const { return buffer.size() - restStart; }

    void append(const char* data, std::size_t n)
    {
        if (head > 0 && head >= buffer.size() / 2) {
            buffer.erase(0, head);
            restStart -= head;
            head = 0;
        }
        const std::size_t old = buffer.size();
        buffer.append(data, n);
        if (const void* nl = ::memrchr(data, '\n', n))
            restStart = old + static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
    }

    // The next whole line, or after end of stream the rest; false when there is none.
    bool nextLine(std::string& line)
    {
        if (head < restStart) {
            const char* start = buffer.data() + head;
            const auto* nl = static_cast<const char*>(std::memchr(start, '\n', restStart - head));
            line.assign(start, nl);
            head += line.size() + 1;
        } else if (ended && head < buffer.size()) {
            line.assign(buffer, head);
            head = buffer.size();
        } else {
            return false;
        }
        if (head == buffer.size()) {
            buffer.clear();
            head = restStart = 0;
        }
        return true;
    }

    [[nodiscard]] bool hasPending() const { return head < buffer.size(); }
};

constexpr auto kSpin = std::chrono::microseconds(50);

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The poll loop of the server thread. Owns the listening descriptor and every
// connection from the moment the thread starts.
class Loop final {
public:
    explicit Loop(std::shared_ptr<CommandServer::Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    void run()
    {
        std::vector<pollfd> fds;
        while (!m_shared->isStopping()) {
            fds.clear();
            fds.push_back({m_shared->wakeFD, POLLIN, 0});
            fds.push_back({m_acceptPaused ? -1 : m_shared->listenFD, POLLIN, 0});
            for (const auto& [fd, c] : m_connections)
                fds.push_back({fd, static_cast<short>(c->outbox.empty() ? POLLIN : POLLOUT), 0});

            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue; // EINTR, or a transient shortage: try again
            if (fds[0].revents != 0)
                break;

            for (std::size_t i = 2; i < fds.size() && !m_shared->isStopping(); ++i) {
                const short revents = fds[i].revents;
                if (revents == 0)
                    continue;
                Connection& c = *m_connections.at(fds[i].fd);
                if (revents & POLLNVAL)
                    close(c);
                else if (!c.outbox.empty())
                    writable(c);
                else
                    readable(c);
            }
            if (fds[1].revents & POLLIN)
                acceptAll();
            std::erase_if(m_connections, [](const auto& entry) { return entry.second->closed; });
        }
        for (auto& [fd, c] : m_connections)
            close(*c);
        m_connections.clear();
        ::close(m_shared->listenFD);
    }

private:
    void acceptAll()
    {
        while (!m_shared->isStopping()) {
            const int fd = ::accept4(m_shared->listenFD, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the pending client would keep the listening
                // socket readable, so leave it out of the poll until one closes.
                if (errno == EMFILE || errno == ENFILE)
                    m_acceptPaused = true;
                return;
            }
            // No SO_NOSIGPIPE here: replies are sent with MSG_NOSIGNAL instead.
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            m_connections[fd] = std::move(c);
        }
    }

    void readable(Connection& c)
    {
        char chunk[CommandServer::kReadBytes];
        const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
        if (n > 0) {
            c.append(chunk, static_cast<std::size_t>(n));
            pump(c);
            if (!c.closed && c.rest() > CommandServer::kMaxRestBytes)
                close(c);
            return;
        }
        if (n < 0 && wouldBlock(errno))
            return;
        c.ended = true;
        pump(c);
        finishIfDone(c);
    }

    void writable(Connection& c)
    {
        const ssize_t n = ::send(c.fd, c.outbox.data(), c.outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            c.outbox.erase(0, static_cast<std::size_t>(n));
        else if (!wouldBlock(errno))
            c.outbox.clear(); // the client is gone: the reply is lost
        if (!c.outbox.empty())
            return;
        pump(c);
        finishIfDone(c);
    }

    // Handles the connection's lines until one's reply cannot be written whole.
    void pump(Connection& c)
    {
        std::string line;
        while (c.outbox.empty() && !c.closed && !m_shared->isStopping() && c.nextLine(line))
            replyTo(c, line);
    }

    void replyTo(Connection& c, const std::string& raw)
    {
        const std::string text = Utf8::repaired(raw);
        const std::string_view trimmed = Utf8::trimmedSpaces(text);
        if (trimmed.empty())
            return;
        std::optional<std::string> answer = call(std::string(trimmed));
        if (!answer)
            return; // stopping
        answer->push_back('\n');
        // One send per reply. MSG_NOSIGNAL stands in for SO_NOSIGPIPE: a vanished
        // client fails the send with EPIPE instead of killing the process.
        const ssize_t n = ::send(c.fd, answer->data(), answer->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            if (static_cast<std::size_t>(n) < answer->size())
                c.outbox = answer->substr(static_cast<std::size_t>(n));
        } else if (wouldBlock(errno)) {
            c.outbox = std::move(*answer);
        }
        // Any other failure loses this reply; the connection stays.
    }

    std::optional<std::string> call(std::string line)
    {
        auto& s = *m_shared;
        if (!s.executor)
            return callSafely(s.handler, line);

        std::uint64_t ticket = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping)
                return std::nullopt;
            s.reply.reset();
            s.replied.store(false, std::memory_order_relaxed);
            ticket = ++s.ticket;
        }
        s.executor->post([shared = m_shared, line = std::move(line), ticket] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stopping || shared->ticket != ticket)
                    return;
            }
            std::string answer = callSafely(shared->handler, line);
            {
                std::lock_guard lock(shared->mutex);
                if (shared->ticket == ticket)
                    shared->reply = std::move(answer);
            }
            shared->replied.store(true, std::memory_order_release);
            shared->answered.notify_all();
        });
        // Most commands take microseconds: look for the answer a little while before
        // sleeping, which saves the wake-up of this thread on every line.
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        while (!s.replied.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil)
            std::this_thread::yield();
        std::unique_lock lock(s.mutex);
        s.answered.wait(lock, [&] { return s.stopping || s.reply.has_value(); });
        // An answer that arrived with the stop is still written: "quit" is answered
        // before the termination it asked for stops the server.
        return std::exchange(s.reply, std::nullopt);
    }

    void finishIfDone(Connection& c)
    {
        if (c.ended && !c.closed && c.outbox.empty() && !c.hasPending())
            close(c);
    }

    void close(Connection& c)
    {
        if (c.closed)
            return;
        ::close(c.fd);
        c.closed = true;
        m_acceptPaused = false;
    }

    std::shared_ptr<CommandServer::Shared> m_shared;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    bool m_acceptPaused = false;
};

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

    const std::string folder = socketFolder(m_path);
    if (auto failure = PrivateFolder::create(folder))
        throw fs::filesystem_error("cannot create the socket's folder", failure->at, failure->error);
    if (!HUDPaths::isPrivateFolder(folder))
        throw SocketError(folder + " is not a folder only this user can write in: the socket is not put there");

    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        bool answered = false;
        try {
            (void)CommandClient::send(m_path, R"({"op":"ping"})", kProbeTimeout);
            answered = true;
        } catch (const std::exception&) {
            // Nothing answers: a file left behind by a run that ended.
        }
        if (answered)
            throw SocketError("another Sorvane is already listening on " + m_path);
        ::unlink(m_path.c_str());
    }

    UniqueFD fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        throw SocketError("socket(): " + SocketError::reason(errno));
    const SocketAddress address = SocketAddress::make(m_path);
    if (::bind(fd.get(), address.data(), SocketAddress::length()) != 0)
        throw SocketError("bind(" + m_path + "): " + SocketError::reason(errno));
    ::chmod(m_path.c_str(), 0600);
    if (::stat(m_path.c_str(), &st) == 0) {
        m_boundInode = st.st_ino;
        m_boundDevice = st.st_dev;
    }
    if (::listen(fd.get(), kBacklog) != 0)
        throw SocketError("listen(): " + SocketError::reason(errno));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);

    UniqueFD wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (wake.get() < 0)
        throw SocketError("eventfd(): " + SocketError::reason(errno));

    m_shared = std::make_shared<Shared>();
    m_shared->handler = m_handler;
    m_shared->executor = m_executor;
    m_shared->listenFD = fd.release();
    m_shared->wakeFD = wake.release();
    m_started = true;
    m_thread = std::thread([shared = m_shared] {
        ::pthread_setname_np(::pthread_self(), "sorvane.server");
        Loop(shared).run();
        {
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
        }
        shared->answered.notify_all();
    });
}

bool CommandServer::waitUntilFinished(std::chrono::milliseconds timeout)
{
    if (!m_shared)
        return true;
    std::unique_lock lock(m_shared->mutex);
    return m_shared->answered.wait_for(lock, timeout, [&] { return m_shared->finished; });
}

void CommandServer::stop()
{
    if (m_boundInode != 0) {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && st.st_ino == m_boundInode && st.st_dev == m_boundDevice)
            ::unlink(m_path.c_str());
    }
    if (m_shared)
        m_shared->requestStop();
}
