#include "app/platform/DBusScreenWatch.h"

#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// A private dbus-daemon for one test, with connections to it by name.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = { name, nullptr };
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        m_daemon.start(daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                 QStringLiteral("--address=unix:dir=") + QString::fromStdString(m_folder.path().string()) });
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            GTEST_SKIP() << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void TearDown() override
    {
        for (const auto& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    QDBusConnection connection(const QString& name)
    {
        m_names.push_back(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Runs the event loop until `done` holds or 5 s have passed.
    template <typename Predicate>
    static bool processUntil(Predicate done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // A round trip to the daemon: everything this connection sent before has been routed.
    static void flush(QDBusConnection& bus)
    {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    static QDBusMessage lockedHint(const QString& interface, bool locked)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << interface << QVariantMap { { QStringLiteral("LockedHint"), locked } } << QStringList {};
        return signal;
    }

    TempFolder m_folder;
    std::unique_ptr<QCoreApplication> m_app;
    QProcess m_daemon;
    QString m_address;
    std::vector<QString> m_names;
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
    ASSERT_TRUE(watch.isSubscribed());

    // A client that does not own the service name is not listened to.
    QDBusConnection stranger = connection(QStringLiteral("stranger"));
    stranger.send(activeChanged(true));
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
    ASSERT_TRUE(login1.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager));

    DBusScreenWatch watch(connection(QStringLiteral("watch")), DBusScreenWatch::Source::sessionLock);
    std::vector<bool> events;
    watch.start([&](bool paused) { events.push_back(paused); });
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
    DBusScreenWatch watch(connection(QStringLiteral("watch")), DBusScreenWatch::Source::prepareForSleep);
    std::vector<bool> events;
    watch.start([&](bool paused) { events.push_back(paused); });
    ASSERT_TRUE(watch.isSubscribed());

    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << true;
    login1.send(signal);
    ASSERT_TRUE(processUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<bool> { true });
}

TEST(DBusScreenWatchTest, WithoutABusNothingIsWatched)
{
    DBusScreenWatch watch(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")),
                          DBusScreenWatch::Source::screenSaver);
    bool called = false;
    watch.start([&](bool) { called = true; });
    EXPECT_FALSE(watch.isSubscribed());
    EXPECT_FALSE(called);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}
