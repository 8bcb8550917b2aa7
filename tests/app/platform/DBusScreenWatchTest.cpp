/*
 * Feeds the screen watch the D-Bus signals of a screen saver, a login session and a coming sleep,
 * and checks the paused values it hands to its callback. Each bus test claims the service name on
 * one connection, starts the watch on another, waits until it is subscribed and only then sends
 * signals, since a signal sent earlier would be lost. The values are collected in order while
 * events run. A last test covers a connection that never came up.
 */
#include "app/platform/DBusScreenWatch.h"

#include "tests/testkit/QtBusTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Used both in the fake manager's answer and as the path of the lock signals, so that the watch
// listens where the signals are sent.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// A private dbus-daemon for one test, with connections to it by name.
class PrivateBus : public QtBusTest {
protected:
    // A round trip to the daemon: everything this connection sent before has been routed.
    static void flush(QDBusConnection& bus)
    {
        // The call blocks until the daemon replies, and the daemon takes one connection's messages
        // in order, so the reply proves that the earlier ones were handled.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    static QDBusMessage lockedHint(const QString& interface, bool locked)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The three arguments of PropertiesChanged: the interface the properties belong to, the
        // changed values, and the names of properties invalidated without a value, none here.
        signal << interface << QVariantMap { { QStringLiteral("LockedHint"), locked } } << QStringList {};
        return signal;
    }
};

QDBusMessage activeChanged(bool active)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal << active;
    return signal;
}

// login1's manager, answering GetSessionByPID with one session path.
class FakeLogin1 final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves the call unhandled, so only the session lookup is answered and
        // counted.
        if (message.member() != QLatin1String("GetSessionByPID"))
            return false;
        ++asked;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
        return true;
    }
    int asked = 0;
};

} // namespace

TEST_F(PrivateBus, ScreenSaverActivityPausesAndResumes)
{
    QDBusConnection saver = connection(QStringLiteral("saver"));
    ASSERT_TRUE(saver.isConnected());
    ASSERT_TRUE(saver.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    DBusScreenWatch watch(connection(QStringLiteral("watch")), DBusScreenWatch::Source::screenSaver);
    std::vector<bool> events;
    watch.start([&](bool paused) { events.push_back(paused); });
    // True straight after start(): this source needs no answer from a service first, unlike the
    // session lock below.
    ASSERT_TRUE(watch.isSubscribed());

    // A client that does not own the service name is not listened to.
    QDBusConnection stranger = connection(QStringLiteral("stranger"));
    stranger.send(activeChanged(true));
    // Gets the stranger's signal routed before the owner sends its own. If it were listened to,
    // the events would start with true instead of the owner's false.
    flush(stranger);

    saver.send(activeChanged(false));
    saver.send(activeChanged(true));
    ASSERT_TRUE(processUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<bool> { false, true }));
}

TEST_F(PrivateBus, SessionLockFollowsLockedHintOfThisProcessSession)
{
    QDBusConnection login1 = connection(QStringLiteral("login1"));
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
    FakeLogin1 manager;
    // In place before the watch starts, because the watch asks for its session path at once and
    // can subscribe only with the answer.
    ASSERT_TRUE(login1.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager));

    DBusScreenWatch watch(connection(QStringLiteral("watch")), DBusScreenWatch::Source::sessionLock);
    std::vector<bool> events;
    watch.start([&](bool paused) { events.push_back(paused); });
    // The session path arrives as a reply, so events have to run before the subscription exists.
    ASSERT_TRUE(processUntil([&] { return watch.isSubscribed(); }));
    EXPECT_EQ(manager.asked, 1);

    login1.send(lockedHint(QStringLiteral("org.freedesktop.login1.Session"), true));
    login1.send(lockedHint(QStringLiteral("org.example.Other"), false)); // not the session's
    login1.send(lockedHint(QStringLiteral("org.freedesktop.login1.Session"), false));
    ASSERT_TRUE(processUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<bool> { true, false }));
}

TEST_F(PrivateBus, PrepareForSleepPauses)
{
    QDBusConnection login1 = connection(QStringLiteral("login1"));
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
    // No fake manager is registered here: the sleep signal comes from the manager's fixed path, so
    // there is no session to look up.
    DBusScreenWatch watch(connection(QStringLiteral("watch")), DBusScreenWatch::Source::prepareForSleep);
    std::vector<bool> events;
    watch.start([&](bool paused) { events.push_back(paused); });
    ASSERT_TRUE(watch.isSubscribed());

    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // login1 sends true before the machine sleeps and false after it wakes; the watch passes the
    // true on as paused.
    signal << true;
    login1.send(signal);
    ASSERT_TRUE(processUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<bool> { true });
}

TEST(DBusScreenWatchTest, WithoutABusNothingIsWatched)
{
    // Nothing listens at this path, so Qt returns a connection that is not connected; start() then
    // has to return without subscribing or calling back.
    DBusScreenWatch watch(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")),
                          DBusScreenWatch::Source::screenSaver);
    bool called = false;
    watch.start([&](bool) { called = true; });
    EXPECT_FALSE(watch.isSubscribed());
    EXPECT_FALSE(called);
    // Qt keeps a named connection in a process-wide table until it is removed by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
