#pragma once

#include "core/socket/SocketAddress.h"
#include "core/support/UniqueFD.h"

#include <string>

// The folder of a command socket, checked and held open: the server binds, probes and
// removes its socket through it and the client connects through it, so a link on the
// way that someone re-points after the check cannot send either of them elsewhere.
//
// The check: the folder itself, as the path names it, is private (HUDPaths::
// isPrivateFolder: a link there never is), and the walk to it is trusted as
// PrivateFolder::openTrusted says (every folder and link on the way the user's or
// root's). The address is "/proc/self/fd/N/" and the socket's name: the kernel then
// resolves nothing but the held folder.
class SocketFolder final {
public:
    // Checks and opens the folder of `path`. Throws SocketError "{dir} is not a folder
    // only this user can write in: {refusal}" when the folder itself is not private,
    // and the same with the entry at fault and why in brackets after "write in" when
    // the walk to it is not trusted.
    [[nodiscard]] static SocketFolder open(const std::string& path, const std::string& refusal);

    // The socket's address through the held folder. Throws SocketError "socket path
    // too long" for the path as given when it passes the address limit.
    [[nodiscard]] SocketAddress address() const;

    [[nodiscard]] int fd() const { return m_fd.get(); }
    // The socket's own name within the folder.
    [[nodiscard]] const std::string& name() const { return m_name; }

private:
    SocketFolder(UniqueFD fd, std::string path, std::string name);

    UniqueFD m_fd;
    std::string m_path;
    std::string m_name;
};
