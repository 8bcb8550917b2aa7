/*
 * Plays UPower on a private bus and checks that a UPowerFeed reads it without blocking the main
 * thread. A reading takes several steps, listing the devices and asking for properties, and the
 * fake can hold each step's answers until the test releases them. PropertiesChanged signals or
 * refresh() start further readings. Until one succeeds, read() gives the value the feed was built
 * with, or nothing.
 */
#include "app/platform/UPowerFeed.h"

#include "core/system/PowerDescription.h"
#include "tests/testkit/QtBusTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kBattery = QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0");
const QString kMouse = QStringLiteral("/org/freedesktop/UPower/devices/mouse_0");

// UPower's manager and two devices (a mouse first, then the system battery), answering
// at once, holding every answer until released (a slow UPower), or failing the
// manager's GetAll.
class FakeUPower final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Builds the reply first and only then decides whether to send or keep it, so held answers
    // carry the values from the time of the question. A call it doesn't know returns false before
    // it is counted, and Qt answers it with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        const QString path = message.path();
        if (message.member() == QLatin1String("EnumerateDevices")) {
            reply = message.createReply(QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath(kMouse),
                                                                                    QDBusObjectPath(kBattery)}));
        } else if (message.member() == QLatin1String("GetAll") && path == QLatin1String("/org/freedesktop/UPower")) {
            reply = failManager ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                           QStringLiteral("busy"))
                                : message.createReply(QVariantMap {{QStringLiteral("OnBattery"), onBattery}});
        } else if (message.member() == QLatin1String("GetAll") && path == kMouse) {
            // The mouse has a percentage too and is listed first; a feed that took the first
            // device would report 40 %.
            reply = message.createReply(QVariantMap {{QStringLiteral("Type"), 5u},
                                                     {QStringLiteral("PowerSupply"), false},
                                                     {QStringLiteral("Percentage"), 40.0}});
        } else if (message.member() == QLatin1String("GetAll") && path == kBattery) {
            // The variant types matter on the wire: 2u travels as an unsigned 32-bit number,
            // qlonglong as a signed 64-bit one and percent as a double.
            reply = message.createReply(QVariantMap {{QStringLiteral("Type"), 2u},
                                                     {QStringLiteral("PowerSupply"), true},
                                                     {QStringLiteral("Percentage"), percent},
                                                     {QStringLiteral("State"), 2u},
                                                     {QStringLiteral("TimeToFull"), qlonglong(0)},
                                                     {QStringLiteral("TimeToEmpty"), qlonglong(3600)}});
        } else {
            return false;
        }
        ++asked;
        if (hold)
            held.push_back(reply);
        else
            connection.send(reply);
        return true;
    }
    // Empties the list before sending, so no reply goes out twice. hold is left as it is: while it
    // is true, the questions that follow these answers are held again, and release() has to be
    // called once more.
    void release(QDBusConnection& connection)
    {
        for (const auto& reply : std::exchange(held, {}))
            connection.send(reply);
    }

    bool hold = false;
    bool failManager = false;
    bool onBattery = true;
    double percent = 15.7;
    int asked = 0;
    std::vector<QDBusMessage> held;
};

// A private dbus-daemon standing in for the system bus, with UPower on it.
class UPowerFeedTest : public QtBusTest {
protected:
    void SetUp() override
    {
        QtBusTest::SetUp();
        // The base may have skipped or failed without stopping this function; there would then be
        // no bus to register on.
        if (IsSkipped() || HasFatalFailure())
            return;
        service = connection(QStringLiteral("upower"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.UPower")));
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/UPower"), &upower,
                                                  QDBusConnection::SubPath));
    }

    void batteryChanged()
    {
        QDBusMessage signal = QDBusMessage::createSignal(kBattery, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // Carries no values, so a feed has to ask again to learn what changed.
        signal << QStringLiteral("org.freedesktop.UPower.Device") << QVariantMap {} << QStringList {};
        service.send(signal);
    }

    FakeUPower upower;
    // QDBusConnection has no default constructor; this one only fills the place until SetUp
    // assigns the real connection.
    QDBusConnection service {QString()};
};

} // namespace

TEST_F(UPowerFeedTest, SlowUPowerNeverHoldsTheMainThread)
{
    upower.hold = true;
    UPowerFeed feed(connection(QStringLiteral("feed")));
    int changes = 0;
    feed.watch([&] { ++changes; }); // returns with the question on its way
    EXPECT_EQ(feed.read(), std::nullopt);
    // Timing starts only once a question has reached the fake, so the rounds below run while an
    // answer is really outstanding.
    ASSERT_TRUE(processUntil([&] { return !upower.held.empty(); }));

    // While UPower sits on its answer, posted calls (as a ping's reply would be) run.
    // Latencies are reported, not asserted.
    double worst = 0;
    // Posts a call and runs the event loop until it is made, twenty times, keeping the slowest
    // round.
    for (int i = 0; i < 20; ++i) {
        const auto posted = std::chrono::steady_clock::now();
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(processUntil([&] { return ran; }));
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
    }
    std::printf("main-thread turn while UPower is slow: worst %.2f ms of 20\n", worst);
    EXPECT_EQ(changes, 0);

    // The answers come, each step's questions in turn: the battery, not the mouse.
    ASSERT_TRUE(processUntil([&] {
        // One release is not enough: the answers of one step bring the next step's questions,
        // which are held in turn. Calling it on each pass carries the reading to its end, and with
        // nothing held it does nothing.
        upower.release(service);
        return changes > 0;
    }));
    EXPECT_EQ(changes, 1);
    // The expected value goes through the same conversion from UPower's numbers: 15.7 %, state 2,
    // 0 s to full, 3600 s to empty, on battery.
    EXPECT_EQ(feed.read(), PowerDescription::fromUPower(15.7, 2, 0, 3600, true).reading());
}

TEST_F(UPowerFeedTest, FailedManagerNeverReadsAsOnAC)
{
    UPowerFeed feed(connection(QStringLiteral("feed")));
    int changes = 0;
    feed.watch([&] { ++changes; });
    ASSERT_TRUE(processUntil([&] { return changes == 1; }));
    ASSERT_TRUE(feed.read());
    EXPECT_FALSE(feed.read()->onAC);

    // The manager stops answering GetAll: the last OnBattery known holds.
    upower.failManager = true;
    // A new percentage shows that the second reading really took place: 14.2 comes from the
    // battery's fresh answer, while being off AC comes from the earlier manager's answer.
    upower.percent = 14.2;
    batteryChanged();
    ASSERT_TRUE(processUntil([&] { return changes == 2; }));
    EXPECT_EQ(feed.read(), PowerDescription::fromUPower(14.2, 2, 0, 3600, true).reading());
    EXPECT_FALSE(feed.read()->onAC);

    // A feed that never had the manager's answer gives no reading, rather than "on AC".
    UPowerFeed fresh(connection(QStringLiteral("fresh")), std::nullopt);
    // failManager is still set, so this feed's first reading ends without the manager's part.
    int freshChanges = 0;
    fresh.watch([&] { ++freshChanges; });
    ASSERT_TRUE(fresh.isReading());
    // No change will ever be told here, so the end of the reading is what to wait for.
    ASSERT_TRUE(processUntil([&] { return !fresh.isReading(); }));
    EXPECT_EQ(fresh.read(), std::nullopt);
    EXPECT_EQ(freshChanges, 0);
}

TEST_F(UPowerFeedTest, ReadingBeforeUPowerAnswersAndChangesDuringAReading)
{
    // Unlike the fake's battery in charge, AC and charging, so it can't be mistaken for UPower's
    // answer.
    const PowerReading kernel {50, true, true};
    upower.hold = true;
    UPowerFeed feed(connection(QStringLiteral("feed")), kernel);
    int changes = 0;
    feed.watch([&] { ++changes; });
    EXPECT_EQ(feed.read(), kernel); // the start's reading, from the kernel's files
    ASSERT_TRUE(processUntil([&] { return !upower.held.empty(); }));
    // Three changes while the first reading waits: one more reading, not three.
    for (int i = 0; i < 3; ++i)
        feed.refresh();
    // The first reading gives one change and the refreshes together give the second, although the
    // battery still says 15.7 %. Waiting for isReading() to turn false as well makes sure no third
    // reading is under way when the count is checked.
    ASSERT_TRUE(processUntil([&] {
        upower.release(service);
        return changes == 2 && !feed.isReading();
    }));
    EXPECT_EQ(changes, 2);
}
