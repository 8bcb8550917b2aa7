/*
 * Carries out one request and reply over a Unix stream socket. send() opens the folder and passes
 * its address to sendTo(), which connects, writes the line and reads until a newline arrives.
 * Failures surface as SocketError, and the descriptor's owner closes it on every way out.
 */
#include "core/socket/CommandClient.h"

#include "core/socket/SocketAddress.h"
#include "core/socket/SocketError.h"
#include "core/socket/SocketFolder.h"
#include "core/support/UniqueFD.h"
#include "core/support/Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

timeval timeoutValue(double seconds)
{
    timeval tv {};
    // Splits the seconds into whole and microsecond parts: 2.5 becomes 2 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(std::trunc(seconds));
    tv.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1'000'000.0);
    return tv;
}

} // namespace

namespace CommandClient {

std::string send(const std::string& path, const std::string& line, double timeout)
{
    const SocketFolder folder = SocketFolder::open(path, "not talking to a socket there");
    return sendTo(folder.address(), path, line, timeout);
}

std::string sendTo(const SocketAddress& address, const std::string& path, const std::string& line, double timeout)
{
    if (!std::isfinite(timeout) || timeout < 0)
        throw SocketError("time-out must be finite and not negative");

    UniqueFD fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        throw SocketError("socket(): " + SocketError::reason(errno));

    // No SO_NOSIGPIPE on Linux: the write below passes MSG_NOSIGNAL instead, so a
    // server that vanished fails the write rather than raising SIGPIPE.
    const timeval tv = timeoutValue(timeout);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    // The send time-out also bounds a connect that waits on a full backlog, so the options have to
    // be set before this call.
    if (::connect(fd.get(), address.data(), SocketAddress::length()) != 0)
        throw SocketError("cannot reach Sorvane at " + path + ": " + SocketError::reason(errno));

    const std::string request = line + '\n';
    const ssize_t written = ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    // A short write counts as failure; it sets no errno, so EIO stands in for the reason.
    if (written < 0 || static_cast<std::size_t>(written) != request.size())
        throw SocketError("write failed: " + SocketError::reason(written < 0 ? errno : EIO));

    std::string received;
    char chunk[1024];
    // A stream may deliver the reply in pieces, so chunks are gathered until one brings the
    // newline.
    while (received.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    if (received.empty())
        throw SocketError("no reply from Sorvane");
    // Repaired as a whole, not per chunk, because a multi-byte character can be split between two
    // reads.
    return std::string(Utf8::trimmedWhitespace(Utf8::repaired(received)));
}

} // namespace CommandClient
