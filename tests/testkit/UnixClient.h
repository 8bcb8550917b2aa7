#pragma once

#include "tests/testkit/UnixAddress.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A raw client of a Unix stream socket for tests: connect, write bytes as given,
// read reply lines with a deadline so a missing reply fails the test instead of
// hanging it. Blocking descriptor; writes never raise SIGPIPE.
class UnixClient final {
public:
    explicit UnixClient(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddress(path);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnixClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UnixClient(const UnixClient&) = delete;
    UnixClient& operator=(const UnixClient&) = delete;

    [[nodiscard]] bool isConnected() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }

    // Writes every byte; false when the peer is gone.
    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    // The next line without its newline; nothing at end of stream, on an error or
    // when `timeout` passes without one.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = m_pending.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_pending.substr(0, nl);
                m_pending.erase(0, nl + 1);
                return line;
            }
            if (!waitReadable(deadline))
                return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            m_pending.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // True when the server closed the connection (end of stream or reset) with no
    // further bytes before `timeout`.
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (!waitReadable(deadline))
                return false;
            char chunk[4096];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                m_pending.append(chunk, static_cast<std::size_t>(n));
                return false;
            }
            return true;
        }
    }

    [[nodiscard]] const std::string& pending() const { return m_pending; }

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p {m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r > 0)
                return true;
            if (r == 0 || errno != EINTR)
                return false;
        }
    }

    int m_fd = -1;
    std::string m_pending;
};
