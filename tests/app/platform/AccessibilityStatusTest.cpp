#include "app/platform/AccessibilityStatus.h"

#include "app/platform/SystemBus.h"
#include "tests/testkit/QtBusTest.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/SilentBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The accessibility bus launcher's IsEnabled, answered when the test lets it go (a
// slow session service), or failing.
class FakeA11yBus final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.member() != QLatin1String("Get"))
            return false;
        ++asked;
        held.push_back(fail ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                       QStringLiteral("no"))
                            : message.createReply(QVariant::fromValue(QDBusVariant(enabled))));
        return true;
    }
    void release(QDBusConnection& connection)
    {
        for (const auto& reply : std::exchange(held, {}))
            connection.send(reply);
    }
    bool enabled = true;
    bool fail = false;
    int asked = 0;
    std::vector<QDBusMessage> held;
};

class AccessibilityStatusTest : public QtBusTest {
protected:
    void SetUp() override
    {
        QtBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = connection(QStringLiteral("a11y"));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.a11y.Bus")));
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &a11y));
    }

    FakeA11yBus a11y;
    QDBusConnection service {QString()};
};

} // namespace

TEST_F(AccessibilityStatusTest, PollsNeverWaitForTheBus)
{
    AccessibilityStatus status(connection(QStringLiteral("app")));
    std::vector<bool> answers;
    const Connection listening = status.answered.connect([&](bool enabled) { answers.push_back(enabled); });

    // The setup window's 1-s poll, while the service sits on its answer: each look
    // returns at once, and one question is on its way however often it is asked.
    double worst = 0;
    for (int i = 0; i < 20; ++i) {
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(status.isEnabled());
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        QCoreApplication::processEvents();
    }
    std::printf("accessibility look while the bus is slow: worst %.3f ms of 20\n", worst);
    ASSERT_TRUE(processUntil([&] { return a11y.asked == 1; }));
    EXPECT_TRUE(status.isAsking());

    a11y.release(service);
    ASSERT_TRUE(processUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool> {true});
    EXPECT_TRUE(status.isEnabled()); // and the next question goes out

    a11y.fail = true;
    ASSERT_TRUE(processUntil([&] {
        a11y.release(service);
        return answers.size() == 2;
    }));
    EXPECT_EQ(answers[1], false); // a failed answer reads as off
    EXPECT_FALSE(status.isEnabled());
}

TEST_F(AccessibilityStatusTest, ALookOnTheAnswerAsksNothingMore)
{
    // The setup window refreshes on each answer and looks again; that look must not send
    // the next question, or the app and the bus answer each other for good.
    AccessibilityStatus status(connection(QStringLiteral("app")));
    int answers = 0;
    const Connection listening = status.answered.connect([&](bool) {
        ++answers;
        EXPECT_TRUE(status.isEnabled());
    });
    status.ask();
    ASSERT_TRUE(processUntil([&] { return a11y.asked == 1; }));
    a11y.release(service);
    ASSERT_TRUE(processUntil([&] { return answers == 1; }));
    EXPECT_FALSE(status.isAsking());
    // A second question would reach the service within a round trip of the bus; none comes.
    EXPECT_FALSE(processUntil([&] {
        a11y.release(service);
        return a11y.asked > 1 || answers > 1;
    }));
    EXPECT_EQ(a11y.asked, 1);
}

TEST_F(AccessibilityStatusTest, ABusReachedOnAWorkerIsAskedOnceItIsThere)
{
    // The connection is made off the main thread; the test holds it back until it has
    // looked, as a slow bus would.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    AccessibilityStatus status([this, gate] {
        gate.wait();
        return connection(QStringLiteral("late"));
    });
    std::vector<bool> answers;
    const Connection listening = status.answered.connect([&](bool enabled) { answers.push_back(enabled); });
    EXPECT_FALSE(status.isEnabled()) << "no bus yet reads as off, at once";
    EXPECT_FALSE(status.isAsking());
    go.set_value();
    ASSERT_TRUE(processUntil([&] { return a11y.asked == 1; })) << "asked as soon as the bus is there";
    a11y.release(service);
    ASSERT_TRUE(processUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool> {true});
}

TEST(AccessibilityStatusSilentBusTest, ABusThatNeverAnswersReadsAsOffWithoutWaiting)
{
    (void)qtTestApp();
    SilentBus silent;
    ASSERT_TRUE(silent.isListening());
    auto status = std::make_unique<AccessibilityStatus>(
        [address = silent.address()] { return SystemBus::connectIfAnswering(address, QStringLiteral("silent")); });
    EXPECT_FALSE(status->isEnabled());
    // Gone while its worker still waits on the bus: the late connection finds nothing.
    status.reset();
    AccessibilityStatus witness(
        [address = silent.address()] { return SystemBus::connectIfAnswering(address, QStringLiteral("silent")); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3 * SystemBus::kGreetingTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(witness.isEnabled());
    EXPECT_FALSE(witness.isAsking()) << "no bus, no question";
}
