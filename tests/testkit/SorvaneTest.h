#pragma once

// The real sorvane executable (SORVANE_EXE) under test, started the way every
// end-to-end test starts it: a temporary home with the support folder `home` and its
// socket `socket`, Qt's offscreen platform, none of the caller's SORVANE_* paths, and
// "--no-system" unless the test says otherwise. A test of it derives its fixture from
// SorvaneTest (skipped where SORVANE_EXE is not set); the helpers below serve the tests
// that start it their own way.

#include "tests/testkit/Process.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/types.h>

namespace SorvaneRun {

// SORVANE_EXE, or empty.
inline std::string executable()
{
    const char* exe = std::getenv("SORVANE_EXE");
    return exe ? exe : "";
}

// The line sorvane writes once it serves `socket`.
inline std::string listeningLine(const std::string& socket)
{
    return "sorvane: listening on " + socket + "\n";
}

// A start on `support` under the home `dir`: offscreen, none of the caller's paths.
inline Process::Environment environment(const TempFolder& dir, const std::string& support)
{
    return {
        {"SORVANE_HOME", support},
        {"HOME", dir.path().string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"SORVANE_SOCKET", std::nullopt},
        {"SORVANE_LAYOUT", std::nullopt},
        {"SORVANE_WATCH", std::nullopt},
        {"SORVANE_ORB", std::nullopt},
    };
}

// A start on a real X server's `display`: no welcome window, and the desktop's apps and
// settings read from the system's folders and the home's own.
inline Process::Environment desktopEnvironment(const TempFolder& dir, const std::string& support,
                                               const std::string& display)
{
    Process::Environment env = environment(dir, support);
    env["DISPLAY"] = display;
    env["QT_QPA_PLATFORM"] = "xcb";
    env["SORVANE_NO_WELCOME"] = "1";
    env["XDG_DATA_DIRS"] = "/usr/share";
    env["XDG_DATA_HOME"] = dir / "data";
    env["XDG_CONFIG_HOME"] = dir / "config";
    return env;
}

// `base` with `changes` over it (a nullopt removes).
inline Process::Environment changed(Process::Environment base, const Process::Environment& changes)
{
    for (const auto& [name, value] : changes)
        base[name] = value;
    return base;
}

inline std::size_t openDescriptors(pid_t pid)
{
    std::size_t n = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++n;
    return n;
}

// Asks `done` every few milliseconds until it holds or `timeout` has passed: for what
// another process does, which no event of this one announces.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

} // namespace SorvaneRun

class SorvaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SorvaneRun::executable().empty())
            GTEST_SKIP() << "SORVANE_EXE is not set";
    }

    // Starts sorvane on `home` with `changes` to its environment.
    std::unique_ptr<Process> launch(const Process::Environment& changes = {},
                                    const std::vector<std::string>& args = {"--no-system"}) const
    {
        auto p = std::make_unique<Process>(SorvaneRun::executable(), args,
                                           SorvaneRun::changed(SorvaneRun::environment(dir, home), changes));
        EXPECT_TRUE(p->isStarted());
        return p;
    }

    // Started, and waited for until it listens on `on` (by default `socket`).
    std::unique_ptr<Process> launchListening(const Process::Environment& changes = {}, std::string on = {},
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        auto p = launch(changes);
        EXPECT_TRUE(p->waitForOutput(SorvaneRun::listeningLine(on.empty() ? socket : on), timeout)) << p->output();
        return p;
    }

    TempFolder dir;
    std::string home = dir / "support";
    std::string socket = home + "/hud.sock";
};
