#include "app/platform/AccessibilityStatus.h"

#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The accessibility bus launcher's properties, answered from a thread of its own so
// the blocking call under test gets its reply.
class FakeA11yBus final : public QDBusVirtualObject {
public:
    explicit FakeA11yBus(QVariant value) : m_value(std::move(value)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties")
            || message.member() != QLatin1String("Get"))
            return false;
        ++asked;
        const auto args = message.arguments();
        if (args.size() != 2 || args[0].toString() != QLatin1String("org.a11y.Status")
            || args[1].toString() != QLatin1String("IsEnabled")) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_value))));
        return true;
    }
    std::atomic<int> asked = 0;

private:
    QVariant m_value;
};

class AccessibilityStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                QStringLiteral("--address=unix:dir=") + QString::fromStdString(m_folder.path().string())});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            GTEST_SKIP() << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    void TearDown() override
    {
        if (m_service) {
            m_thread.quit();
            m_thread.wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y-client"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Serves org.a11y.Bus answering IsEnabled with `value`.
    void serve(QVariant value)
    {
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("a11y-service"));
        ASSERT_TRUE(service.isConnected());
        m_service = std::make_unique<FakeA11yBus>(std::move(value));
        m_service->moveToThread(&m_thread);
        m_thread.start();
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_service.get()));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.a11y.Bus")));
    }

    QDBusConnection client() { return QDBusConnection::connectToBus(m_address, QStringLiteral("a11y-client")); }

    TempFolder m_folder;
    std::unique_ptr<QCoreApplication> m_app;
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    std::unique_ptr<FakeA11yBus> m_service;
};

TEST_F(AccessibilityStatusTest, ReadsIsEnabledOfTheLauncher)
{
    serve(true);
    EXPECT_TRUE(AccessibilityStatus::isEnabled(client()));
    EXPECT_EQ(m_service->asked, 1);
}

TEST_F(AccessibilityStatusTest, DisabledOrAnAnswerOfTheWrongTypeIsNotEnabled)
{
    serve(QStringLiteral("true"));
    EXPECT_FALSE(AccessibilityStatus::isEnabled(client()));
    EXPECT_EQ(m_service->asked, 1);
}

TEST_F(AccessibilityStatusTest, NoLauncherOnTheBusIsNotEnabled)
{
    EXPECT_FALSE(AccessibilityStatus::isEnabled(client()));
}

TEST(AccessibilityStatusNoBusTest, NoSessionBusIsNotEnabled)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    TempFolder folder;
    const QString address = QStringLiteral("unix:path=") + QString::fromStdString(folder / "no-bus");
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("nowhere"));
    EXPECT_FALSE(bus.isConnected());
    EXPECT_FALSE(AccessibilityStatus::isEnabled(bus));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
