/*
 * Builds the Unix-domain address for a socket path, and finds the folder the path lies in from its
 * text alone.
 */
#include "core/socket/SocketAddress.h"

#include "core/socket/SocketError.h"

#include <cstring>

static_assert(sizeof(sockaddr_un::sun_path) >= SocketAddress::kMaxPathBytesWithNul);

SocketAddress SocketAddress::make(const std::string& path)
{
    const std::size_t bytes = path.size() + 1;
    if (bytes > kMaxPathBytesWithNul)
        throw SocketError("socket path too long (" + std::to_string(bytes) + " bytes): " + path);
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    // The NUL is not copied: the field starts zeroed, and a path of 103 bytes, the longest let
    // through, still leaves it room.
    std::memcpy(result.address.sun_path, path.data(), path.size());
    return result;
}

std::string socketFolder(const std::string& path)
{
    std::string p = path;
    // "/run/a/" becomes "/run/a" and so gives "/run"; a lone "/" is kept.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}
