/*
 * Checks the folder of a socket path, holds it open and gives out addresses that lead through the
 * descriptor. open() splits the path into folder and name, and address() joins the name to the
 * descriptor's number. Such an address holds only in this process and while the descriptor is
 * open, because /proc/self is looked up by whoever uses it.
 */
#include "core/socket/SocketFolder.h"

#include "core/paths/HUDPaths.h"
#include "core/socket/SocketError.h"
#include "core/support/PrivateFolder.h"

#include <cstring>
#include <utility>

namespace {

std::string lastComponent(const std::string& path)
{
    // Cut the same way as in socketFolder, so that the two halves match: "/run/a/s/" gives "s"
    // here and "/run/a" there.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

SocketFolder::SocketFolder(UniqueFD fd, std::string path, std::string name)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
    , m_name(std::move(name))
{
}

SocketFolder SocketFolder::open(const std::string& path, const std::string& refusal)
{
    const std::string folder = socketFolder(path);
    const std::string refused = folder + " is not a folder only this user can write in";
    if (!HUDPaths::isPrivateFolder(folder))
        throw SocketError(refused + ": " + refusal);
    auto opened = PrivateFolder::openTrusted(folder);
    if (!opened)
        throw SocketError(refused + " (" + opened.error().at + " " + opened.error().why + "): " + refusal);
    return SocketFolder(std::move(opened).value(), path, lastComponent(path));
}

SocketAddress SocketFolder::address() const
{
    // The limit holds for the path as given, whatever the address through the folder.
    (void)SocketAddress::make(m_path);
    const std::string through = "/proc/self/fd/" + std::to_string(m_fd.get()) + "/" + m_name;
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    // Strictly less, to keep a zero byte at the end: behind "/proc/self/fd/7/" (16 bytes) a
    // 108-byte field has room for a name of 91.
    if (through.size() < sizeof result.address.sun_path) {
        std::memcpy(result.address.sun_path, through.data(), through.size());
        return result;
    }
    // Only a name of some 90 bytes or more does not fit behind the descriptor.
    throw SocketError("socket path too long (" + std::to_string(through.size() + 1) + " bytes): " + through);
}
