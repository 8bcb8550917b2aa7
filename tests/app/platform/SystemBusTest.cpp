/*
 * Checks how SystemBus judges a bus address: it counts as answering only when a daemon behind it
 * greets, not merely when a socket accepts. A table of addresses mixes the fixture's living daemon
 * with a silent socket, a path nobody listens on and malformed text. The second test does the same
 * for the connection itself.
 */
#include "app/platform/SystemBus.h"

#include "tests/testkit/QtBusTest.h"
#include "tests/testkit/SilentBus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The living bus's socket path, from the daemon's "unix:path=...,guid=..." address.
std::string socketPath(const QString& address)
{
    // Cuts at the first comma, then drops the 10 characters of "unix:path="; another transport
    // gives an empty string, which the test refuses to go on with.
    const QString path = address.section(QLatin1Char(','), 0, 0);
    return path.startsWith(QLatin1String("unix:path=")) ? path.mid(10).toStdString() : std::string();
}

// Percent-escapes the slashes as D-Bus addresses allow: "/tmp/bus" becomes "%2ftmp%2fbus".
std::string escaped(const std::string& path)
{
    std::string out;
    for (const char c : path)
        out += c == '/' ? std::string("%2f") : std::string(1, c);
    return out;
}

} // namespace

TEST_F(QtBusTest, SystemBusAnswersOnlyWhenItsDaemonGreets)
{
    const std::string live = socketPath(m_address);
    ASSERT_FALSE(live.empty()) << m_address.toStdString();
    SilentBus silent;
    ASSERT_TRUE(silent.isListening());
    TempFolder empty;
    const std::string nobody = "unix:path=" + (empty / "none");

    struct Case {
        const char* name;
        std::string address;
        bool answers;
    };
    // Order matters in a list: a dead unix entry passes to the next, but one that accepts, or one
    // of another transport, ends the search even with the living bus behind it.
    const Case cases[] = {
        {"the daemon", m_address.toStdString(), true},
        {"escaped path", "unix:path=" + escaped(live), true},
        {"accepts, never answers", silent.address(), false},
        {"nothing listens", nobody, false},
        {"a dead entry passes to the next", nobody + ";unix:path=" + live, true},
        {"the first that connects decides", silent.address() + ";unix:path=" + live, false},
        {"another transport is not tried", "tcp:host=127.0.0.1,port=1;unix:path=" + live, false},
        {"no path", "unix:guid=1234", false},
        {"bad escape", "unix:path=%zz", false},
        {"empty", "", false},
        {"garbage", std::string("\0\xff;;,=", 6), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemBus::answers(c.address, 200), c.answers);
    }
}

TEST_F(QtBusTest, SystemBusConnectsOnlyToAGreetingBus)
{
    const QString name = QStringLiteral("probed");
    m_names.push_back(name);
    EXPECT_TRUE(SystemBus::connectIfAnswering(m_address.toStdString(), name).isConnected());
    SilentBus silent;
    silent.close(); // refused at once: nothing waits here
    EXPECT_FALSE(SystemBus::connectIfAnswering(silent.address(), QStringLiteral("refused")).isConnected());
}
