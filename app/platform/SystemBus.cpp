#include "app/platform/SystemBus.h"

#include "core/support/Log.h"

#include <QAccessible>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// "%2f" escapes of a D-Bus address value; none when malformed.
std::optional<std::string> unescapedValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        unsigned byte = 0;
        for (std::size_t k = 1; k <= 2; ++k) {
            const char c = value[i + k];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return std::nullopt;
            byte = byte * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<char>(byte));
        i += 2;
    }
    return out;
}

// The socket address of one "unix:path=..." or "unix:abstract=..." entry.
std::optional<std::pair<sockaddr_un, socklen_t>> unixSocket(std::string_view entry)
{
    if (!entry.starts_with("unix:"))
        return std::nullopt;
    entry.remove_prefix(5);
    while (!entry.empty()) {
        const std::size_t comma = std::min(entry.find(','), entry.size());
        const std::string_view pair = entry.substr(0, comma);
        entry.remove_prefix(std::min(comma + 1, entry.size()));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract")
            continue;
        const auto value = unescapedValue(pair.substr(equals + 1));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::size_t offset = key == "abstract" ? 1 : 0; // abstract names start with a 0 byte
        if (!value || value->empty() || value->size() + offset >= sizeof address.sun_path)
            return std::nullopt;
        std::memcpy(address.sun_path + offset, value->data(), value->size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + value->size()
                                                   + (offset ? 0 : 1));
        return std::make_pair(address, length);
    }
    return std::nullopt;
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (p.revents & events) != 0;
    }
}

enum class Greeting { unreachable, answered, silent };

// Connects and sends the EXTERNAL authentication, then waits for a whole reply
// line ("OK <guid>" or "REJECTED ..."): any answer shows a living bus.
Greeting greeting(const sockaddr_un& address, socklen_t length, std::chrono::steady_clock::time_point deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Greeting::unreachable;
    Greeting result = Greeting::unreachable;
    // A full backlog answers EAGAIN at once, like a bus that stopped accepting;
    // libdbus would wait there too, so it counts as silent.
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    if (connected != 0 && errno == EAGAIN)
        result = Greeting::silent;
    if (connected == 0) {
        char uid[16];
        std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(::getuid()));
        std::string hello(1, '\0');
        hello += "AUTH EXTERNAL ";
        for (const char* c = uid; *c; ++c) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*c));
            hello += hex;
        }
        hello += "\r\n";
        std::size_t sent = 0;
        while (sent < hello.size() && waitFor(fd, POLLOUT, deadline)) {
            const ssize_t n = ::send(fd, hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        std::string reply;
        while (sent == hello.size() && reply.find("\r\n") == std::string::npos && reply.size() < 512
               && waitFor(fd, POLLIN, deadline)) {
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        result = reply.find("\r\n") != std::string::npos ? Greeting::answered : Greeting::silent;
    }
    ::close(fd);
    return result;
}

// The greeting of the bus at `busAddress`: like libdbus, the first entry that
// connects is the bus and one that does not connect passes to the next. An entry of
// another kind cannot be tried here without the risk, so it ends the search as
// unreachable.
Greeting greetingAt(const std::string& busAddress, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string_view entries = busAddress;
    while (!entries.empty()) {
        const std::size_t semicolon = std::min(entries.find(';'), entries.size());
        const auto socket = unixSocket(entries.substr(0, semicolon));
        entries.remove_prefix(std::min(semicolon + 1, entries.size()));
        if (!socket)
            return Greeting::unreachable;
        const Greeting result = greeting(socket->first, socket->second, deadline);
        if (result != Greeting::unreachable)
            return result;
    }
    return Greeting::unreachable;
}

} // namespace

namespace SystemBus {

std::string address()
{
    const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return set && *set ? set : "unix:path=/var/run/dbus/system_bus_socket";
}

bool answers(const std::string& busAddress, int timeoutMs)
{
    return greetingAt(busAddress, timeoutMs) == Greeting::answered;
}

void startAccessBridge()
{
    const std::string session = sessionAddress();
    // Only a bus known to stay silent is hidden: one that cannot be tried here (not a
    // Unix socket) is left to Qt as before.
    if (session.empty() || greetingAt(session, kGreetingTimeoutMs) != Greeting::silent) {
        (void)QAccessible::isActive();
        return;
    }
    Log::write("the session bus at " + session + " does not answer: screen readers cannot reach Sorvane in this run");
    const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = set ? std::optional<std::string>(set) : std::nullopt;
    // An address of no known kind, which libdbus refuses at once; apps started later
    // get the environment as it was.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    (void)QAccessible::isActive();
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QDBusConnection connectIfAnswering(const std::string& busAddress, const QString& name)
{
    if (busAddress.empty())
        return answers(address()) ? QDBusConnection::systemBus() : QDBusConnection(QString());
    return answers(busAddress) ? QDBusConnection::connectToBus(QString::fromStdString(busAddress), name)
                               : QDBusConnection(QString());
}

std::string sessionAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // The usual place of a session bus started by systemd or dbus-broker.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

QDBusConnection sessionIfAnswering()
{
    const std::string session = sessionAddress();
    if (session.empty())
        return QDBusConnection(QString());
    return connectIfAnswering(session, QStringLiteral("sorvane-session"));
}

} // namespace SystemBus
