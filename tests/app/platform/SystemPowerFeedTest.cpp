/*
 * Follows a SystemPowerFeed while it decides between UPower on the bus and the kernel's files. It
 * starts with the files' reading, reaches the bus on a worker, then settles on one source, which
 * the tests await by running the event loop. The three cases are a bus with UPower, a bus without
 * it, and a socket that accepts but never greets. The two sources hold different values, so a
 * reading shows where it came from.
 */
#include "app/platform/SystemPowerFeed.h"

#include "app/platform/SystemBus.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/QtBusTest.h"
#include "tests/testkit/SilentBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

const QString kBattery = QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0");

// UPower with one system battery, at 40 % unless told, discharging, never on AC.
class OneBatteryUPower final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // The battery's GetAll has to be matched before the general one, since a GetAll on another
    // path is answered as if it were for the manager. Returning false makes Qt answer the caller
    // with a D-Bus error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("EnumerateDevices"))
            connection.send(message.createReply(QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath(kBattery)})));
        else if (message.member() == QLatin1String("GetAll") && message.path() == kBattery)
            connection.send(message.createReply(QVariantMap {{QStringLiteral("Type"), 2u},
                                                             {QStringLiteral("PowerSupply"), true},
                                                             {QStringLiteral("Percentage"), percent},
                                                             {QStringLiteral("State"), 2u}}));
        else if (message.member() == QLatin1String("GetAll"))
            connection.send(message.createReply(QVariantMap {{QStringLiteral("OnBattery"), true}}));
        else
            return false;
        return true;
    }

    // Looked up anew for each GetAll, so a test can change it between two readings.
    double percent = 40.0;
};

// The kernel's files say 77 %, charging on AC; the bus is the fixture's daemon or a
// silent socket.
class SystemPowerFeedTest : public QtBusTest {
protected:
    void SetUp() override
    {
        QtBusTest::SetUp();
        // A return or a failed assertion inside the base SetUp ends only that function, so
        // skipping and failure must be checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        sysfs.write("BAT0/type", "Battery\n");
        sysfs.write("BAT0/capacity", "77\n");
        sysfs.write("BAT0/status", "Charging\n");
        sysfs.write("AC/type", "Mains\n");
        sysfs.write("AC/online", "1\n");
        m_names.push_back(QStringLiteral("power"));
    }

    // The address is captured by copy because the lambda runs later, on the worker: callers pass a
    // temporary string that is gone once the feed is built. With Hotplug::none, changes in the
    // files are noticed through the poll on fake time.
    SystemPowerFeed feed(const std::string& address)
    {
        return SystemPowerFeed(
            sysfs.path().string(), time, [address] { return SystemBus::connectIfAnswering(address, QStringLiteral("power")); },
            SysfsPowerFeed::Hotplug::none);
    }

    // Differs from the fake UPower's 40 %, off AC and not charging in every field, so the two
    // sources can't be confused.
    const PowerReading kernel {77, true, true};
    TempFolder sysfs;
    FakeTimeSource time;
};

} // namespace

TEST_F(SystemPowerFeedTest, UPowerOnTheBusTakesOverFromTheKernelsFiles)
{
    OneBatteryUPower upower;
    QDBusConnection service = connection(QStringLiteral("upower"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.UPower")));
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/UPower"), &upower,
                                              QDBusConnection::SubPath));
    SystemPowerFeed power = feed(m_address.toStdString());
    int changes = 0;
    power.watch([&] { ++changes; });
    EXPECT_EQ(power.read(), kernel); // at once, before the bus is reached
    EXPECT_EQ(power.source(), SystemPowerFeed::Source::deciding);
    // The switch from the files to UPower is itself told as a change, which makes it the event to
    // wait for.
    ASSERT_TRUE(processUntil([&] { return changes == 1; }));
    EXPECT_EQ(power.source(), SystemPowerFeed::Source::upower);
    EXPECT_EQ(power.read(), (PowerReading {40, false, false}));

    // The connection made on the worker delivers UPower's signals here.
    upower.percent = 39.0;
    QDBusMessage signal = QDBusMessage::createSignal(kBattery, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // Both the changed and the invalidated properties are empty, so the 39 % can only come from
    // the feed asking UPower again.
    signal << QStringLiteral("org.freedesktop.UPower.Device") << QVariantMap {} << QStringList {};
    service.send(signal);
    ASSERT_TRUE(processUntil([&] { return changes == 2; }));
    EXPECT_EQ(power.read(), (PowerReading {39, false, false}));
}

TEST_F(SystemPowerFeedTest, WithoutUPowerTheKernelsFilesStay)
{
    SystemPowerFeed power = feed(m_address.toStdString());
    int changes = 0;
    power.watch([&] { ++changes; });
    EXPECT_EQ(power.read(), kernel);
    // The bus greets but nobody owns UPower's name. The reading stays the same and no change is
    // told, so the wait has to be on the source.
    ASSERT_TRUE(processUntil([&] { return power.source() != SystemPowerFeed::Source::deciding; }));
    EXPECT_EQ(power.source(), SystemPowerFeed::Source::sysfs);
    EXPECT_EQ(power.read(), kernel);
    EXPECT_EQ(changes, 0);

    // Watched from now on, by the poll.
    sysfs.write("BAT0/capacity", "78\n");
    time.advance(SysfsPowerFeed::kPollInterval);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(power.read(), (PowerReading {78, true, true}));
}

TEST_F(SystemPowerFeedTest, ABusThatNeverAnswersLeavesTheMainThreadFree)
{
    SilentBus silent;
    ASSERT_TRUE(silent.isListening());
    SystemPowerFeed power = feed(silent.address());
    int changes = 0;
    power.watch([&] { ++changes; }); // returns while the bus is being reached
    EXPECT_EQ(power.read(), kernel);

    // Posted calls (as a ping's reply would be) run while the bus is silent.
    // Latencies are reported, not asserted.
    double worst = 0;
    // Each round posts one call and runs the event loop until it has been made; a main thread
    // blocked on the bus would show up as a long round.
    for (int i = 0; i < 20; ++i) {
        const auto posted = std::chrono::steady_clock::now();
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(processUntil([&] { return ran; }));
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
    }
    std::printf("main-thread turn while the system bus is silent: worst %.2f ms of 20\n", worst);
    // The silent socket has neither greeted nor failed, so after twenty rounds the choice is still
    // open.
    EXPECT_EQ(power.source(), SystemPowerFeed::Source::deciding);

    // The bus goes (its connections reset): the kernel's files are chosen.
    silent.close();
    ASSERT_TRUE(processUntil([&] { return power.source() != SystemPowerFeed::Source::deciding; }));
    EXPECT_EQ(power.source(), SystemPowerFeed::Source::sysfs);
    EXPECT_EQ(power.read(), kernel);
    EXPECT_EQ(changes, 0);
}
