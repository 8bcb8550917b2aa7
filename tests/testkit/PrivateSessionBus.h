#pragma once

// A session bus of the test's own: dbus-daemon with the standard session
// configuration, listening on a socket in a fresh folder, stopped when the object
// goes. `problem()` says why it could not start (dbus-daemon missing); tests skip then.

#include "tests/testkit/Process.h"
#include "tests/testkit/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

class PrivateSessionBus final {
public:
    PrivateSessionBus()
    {
        const char* candidates[] = {"/usr/bin/dbus-daemon", "/bin/dbus-daemon", "/usr/local/bin/dbus-daemon"};
        std::string exe;
        for (const char* c : candidates) {
            if (::access(c, X_OK) == 0) {
                exe = c;
                break;
            }
        }
        if (exe.empty()) {
            m_problem = "dbus-daemon is not installed (Debian package dbus-daemon)";
            return;
        }
        const std::string socket = m_folder / "bus";
        m_address = "unix:path=" + socket;
        m_daemon = std::make_unique<Process>(exe, std::vector<std::string> {"--session", "--nofork", "--nopidfile",
                                                                            "--address=" + m_address});
        // The daemon's socket appears once it listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat info {};
        while (::stat(socket.c_str(), &info) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                m_problem = "dbus-daemon did not start: " + m_daemon->output();
                m_address.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    [[nodiscard]] bool isRunning() const { return !m_address.empty(); }
    [[nodiscard]] const std::string& address() const { return m_address; }
    [[nodiscard]] const std::string& problem() const { return m_problem; }

private:
    TempFolder m_folder;
    std::string m_address;
    std::string m_problem;
    std::unique_ptr<Process> m_daemon;
};
