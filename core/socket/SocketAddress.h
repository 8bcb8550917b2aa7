#pragma once

#include <cstddef>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>

// The address of a command socket, built the same way by the server and the client.
//
// A path may hold at most 104 bytes including its NUL, even though this platform's
// path field is longer, so a path that binds here also binds where the field is 104
// bytes. Every byte after the NUL is zero.
struct SocketAddress final {
    sockaddr_un address {};

    // Throws SocketError "socket path too long ({n} bytes): {path}" where n counts
    // the path's bytes plus the NUL.
    [[nodiscard]] static SocketAddress make(const std::string& path);

    [[nodiscard]] const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&address); }
    // The whole structure's size, as bind and connect are given it.
    [[nodiscard]] static socklen_t length() { return sizeof(sockaddr_un); }

    static constexpr std::size_t kMaxPathBytesWithNul = 104;
};

// The folder part of a socket path: the path without its last component ("." for a
// bare name, "/" for a name in the root).
[[nodiscard]] std::string socketFolder(const std::string& path);
