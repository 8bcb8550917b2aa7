#pragma once

// A socket that takes connections and never says a word: a D-Bus bus daemon that
// hangs. Connections wait in the listen queue, never accepted, until close()
// (or the object's end) resets them.

#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixAddress.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

class SilentBus final {
public:
    SilentBus()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddress(path());
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_fd, 64) != 0)
            close();
    }
    ~SilentBus() { close(); }

    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    [[nodiscard]] bool isListening() const { return m_fd >= 0; }
    [[nodiscard]] std::string path() const { return m_folder / "bus"; }
    [[nodiscard]] std::string address() const { return "unix:path=" + path(); }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    TempFolder m_folder;
    int m_fd = -1;
};
