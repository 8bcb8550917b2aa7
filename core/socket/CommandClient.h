#pragma once

#include "core/socket/SocketAddress.h"

#include <string>

// The client end of the command socket: sends one request line and returns the one
// reply line. Plain blocking POSIX on the caller's thread; no shared state.
//
// Never call it on a thread that the server it talks to waits for: this system's
// server answers only after the main thread has run the command, so a call from the
// main thread to a server of the same process gets no reply within the time-out.
namespace CommandClient {

// Sends `line` plus a newline to the socket at `path` and returns the reply with white
// space and line breaks trimmed from both ends and invalid UTF-8 replaced by U+FFFD.
// `timeout` (seconds, finite, not negative; 0 means no limit, as the socket options
// read it) bounds the connect, the write and each read. Refuses a socket whose
// folder is not private to the user. Throws SocketError; the socket is always closed.
// The socket is reached through its folder, checked and held open for the call
// (SocketFolder), never through the path's links again.
[[nodiscard]] std::string send(const std::string& path, const std::string& line, double timeout);

// The same exchange with a socket whose folder the caller checked and holds: `address`
// reaches it, `path` names it in the messages. No folder check of its own.
[[nodiscard]] std::string sendTo(const SocketAddress& address, const std::string& path, const std::string& line,
                                 double timeout);

} // namespace CommandClient
