#include "app/shell/AppDelegate.h"

#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/NotificationReader.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/HudWindow.h"
#include "app/setup/SetupTexts.h"
#include "app/setup/SetupView.h"
#include "app/setup/SetupWindow.h"
#include "app/shell/BarCards.h"
#include "app/shell/NotificationRecording.h"
#include "app/cards/BubbleCard.h"
#include "app/cards/BubbleWindows.h"
#include "app/cards/MessagesBubble.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/PrivateSessionBus.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// The delegate builds windows, so a QApplication: the program's shared one, never
// destroyed, since one destroyed at exit crashes once the cards loaded theme icons.
QApplication& application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    return qtTestApp();
}

// Points every file and folder the start-up touches into a temporary folder and puts
// the environment back afterwards.
class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest()
    {
        application();
        set("HOME", home / "home");
        set("XDG_DATA_HOME", home / "data");
        set("XDG_CONFIG_HOME", home / "config");
        set("XDG_RUNTIME_DIR", home / "run");
        set("SORVANE_HOME", home / "support");
        set("SORVANE_SOCKET", home / "hud.sock");
        set("SORVANE_LAYOUT", home / "layout.json");
        set("SORVANE_WATCH", home / "watch.json");
    }
    ~AppDelegateTest() override
    {
        if (delegate)
            delegate->applicationWillTerminate();
        // Cards closed during the test go with the delegate whose clock their timers use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delegate.reset();
        // The orb's water may be baking on its worker; the application goes after the tests.
        ThreadWaterBaker::waitForIdle();
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // A delegate on a fake clock whose exit records the status and returns.
    AppDelegate& launch()
    {
        auto source = std::make_unique<FakeTimeSource>();
        time = source.get();
        delegate = std::make_unique<AppDelegate>(QStringList {"sorvane", "--no-system"}, std::move(source));
        delegate->setExit([this](int status) { exits.push_back(status); });
        testing::internal::CaptureStderr();
        delegate->applicationDidFinishLaunching();
        (void)testing::internal::GetCapturedStderr();
        return *delegate;
    }

    // Posts a status card that expires `ttl` seconds from now on the fake clock.
    void postExpiring(double ttl)
    {
        const auto reply = delegate->store().apply(
            Command::post(HUDWidget {.id = "brief", .kind = WidgetKind::status, .ttl = ttl}), time->wallTime());
        ASSERT_EQ(delegate->store().widgets().size(), 1u);
        (void)reply;
    }

    TempFolder home;
    std::map<std::string, std::optional<std::string>> saved;
    FakeTimeSource* time = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<int> exits;
};

TEST_F(AppDelegateTest, TheTickPrunesAnExpiredCardWithinASecondButNotWhileAMenuIsOpen)
{
    auto& app = launch();
    ASSERT_TRUE(exits.empty());
    postExpiring(0.5);
    time->advance(0.4);
    EXPECT_EQ(app.store().widgets().size(), 1u);
    time->advance(0.6); // the tick one second after launch finds it expired
    EXPECT_TRUE(app.store().widgets().empty());

    postExpiring(0.5);
    time->setModal(true); // a menu or dialog holds the tick
    time->advance(5);
    EXPECT_EQ(app.store().widgets().size(), 1u);
    time->setModal(false); // and it fires once when it closes
    EXPECT_TRUE(app.store().widgets().empty());
}

TEST_F(AppDelegateTest, LaunchShowsTheOrbAtItsSavedPlaceAndTheTickPutsItBack)
{
    set("SORVANE_ORB", home / "orb.json");
    home.write("orb.json", R"({"x":0.5,"y":0.5})");
    auto& app = launch();
    ASSERT_NE(app.bar(), nullptr);
    EXPECT_TRUE(app.bar()->orbPanel().isVisible());
    const QRectF saved = app.bar()->orbFrame();
    const auto screen = *BarController::screenRect();
    EXPECT_NEAR(saved.center().x(), screen.midX(), 1e-9);
    EXPECT_EQ(app.orbController()->orbFrame(), saved);

    // Moved behind the bar's back: the next tick stands it at its place again.
    app.bar()->orbPanel().setPlacementFrame(QRectF(0, 0, 112.2, 112.2));
    time->advance(1);
    EXPECT_EQ(app.bar()->orbFrame(), saved);
}

TEST_F(AppDelegateTest, APostedWidgetGetsACardBesideTheOrbAtTheNextTick)
{
    auto& app = launch();
    ASSERT_NE(app.cards(), nullptr);
    (void)app.store().apply(Command::post(HUDWidget {.id = "build", .kind = WidgetKind::progress, .value = 0.4}),
                            time->wallTime());
    time->advance(1);
    ASSERT_EQ(app.cards()->cards().count(), 1u);
    const auto origin = app.cards()->cards().origin("build");
    ASSERT_TRUE(origin.has_value());
    // The first card stands right of the orb, and the bar's frame takes it in.
    EXPECT_GT(origin->x, app.bar()->orbFrame().center().x());
    EXPECT_TRUE(app.bar()->barFrame().contains(app.cards()->cards().frame()));

    (void)app.store().apply(Command::remove("build"), time->wallTime());
    time->advance(1);
    EXPECT_EQ(app.cards()->cards().count(), 0u);
}

// The reader starts at launch when apps are watched and something records the desktop's
// notifications. Without a session bus it does not read the store left by an earlier
// run, which stays byte for byte; the one card of the run and the setup window say why.
TEST_F(AppDelegateTest, TheReaderStartsAtLaunchOnlyWhenAppsAreWatchedAndRecordingRuns)
{
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << bus.problem();
    const std::string mail = R"({"watched":[{"bundleID":"org.example.mail","name":"Mail"}]})";
    struct Case {
        const char* name;
        std::string watchFile;
        std::string busAddress;
        bool running;
        const char* card; // the access card's title; empty: none
    };
    const Case cases[] = {
        {"watched, on a bus", mail, bus.address(), true, ""},
        {"nothing watched, on a bus", R"({"watched":[]})", bus.address(), false, ""},
        {"watched, no bus", mail, "unix:path=" + (home / "no-bus"), false, "No session bus"},
        {"nothing watched, no bus", R"({"watched":[]})", "unix:path=" + (home / "no-bus"), false, ""},
    };
    const std::string stale = std::string("SQLite format 3\0", 16) + "recorded by an earlier run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.write("watch.json", c.watchFile);
        home.write("support/notifications.db", stale);
        set("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        set("SORVANE_NO_WELCOME", "1");
        auto& app = launch();
        // The session bus is reached off the main thread; its answer lands on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.recording()->isStarting(); }, 20000));
        EXPECT_EQ(app.orbController()->reader().isRunning(), c.running);
        const auto& widgets = app.store().widgets();
        const auto card = std::find_if(widgets.begin(), widgets.end(),
                                       [](const HUDWidget& w) { return w.id == "notifications-access"; });
        if (*c.card) {
            ASSERT_NE(card, widgets.end());
            EXPECT_EQ(card->title, c.card);
            EXPECT_NE(app.setup().view().card().rows.at(0).detail.find("No session bus"), std::string::npos);
            EXPECT_FALSE(app.setup().status().notifications);
        } else {
            EXPECT_EQ(card, widgets.end());
        }
        if (c.busAddress != bus.address()) {
            EXPECT_EQ(home.read("support/notifications.db"), stale);
        }
        app.applicationWillTerminate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, AFailedServerStartRunsNoLaterStepEvenWhenTheExitReturns)
{
    home.write("blocker", "a file, so no socket can be made below it");
    set("SORVANE_SOCKET", home / "blocker/hud.sock");
    auto& app = launch();
    EXPECT_EQ(exits, std::vector<int> {1});
    EXPECT_EQ(app.server(), nullptr);

    // No tick was started: an expired card stays.
    postExpiring(0.5);
    time->advance(3);
    EXPECT_EQ(app.store().widgets().size(), 1u);
}

} // namespace

// Every window as it draws at one fixed moment of the fake clock, written to the build
// folder to be looked at and compared across changes of the drawing route: the orb with four
// watched apps, six timer cards and the open sheet. Each must draw something: a route that
// loses its picture leaves a clear window, which a test of numbers alone passes over.
TEST_F(AppDelegateTest, TheOrbSixCardsAndTheOpenSheetDrawAtAFixedMoment)
{
    home.write("watch.json", R"({"watched":[{"bundleID":"org.example.mail","name":"Mail"},)"
                             R"({"bundleID":"org.example.chat","name":"Chat"},)"
                             R"({"bundleID":"org.example.notes","name":"Notes"},)"
                             R"({"bundleID":"org.example.music","name":"Music"}]})");
    set("SORVANE_NO_WELCOME", "1");
    auto& app = launch();
    for (int i = 0; i < 6; ++i) {
        HUDWidget timer {.id = "timer-" + std::to_string(i), .kind = WidgetKind::timer};
        timer.title = "Tea " + std::to_string(i + 1);
        timer.duration = 60.0 * (i + 1);
        (void)app.store().apply(Command::post(timer), time->wallTime());
    }
    time->advance(1);
    app.orbController()->setOpen(true, std::string("org.example.mail"));
    time->advance(2.5);
    ThreadWaterBaker::waitForIdle();
    QCoreApplication::processEvents();
    // A quarter second past the timers' faces' change of second, so each card has drawn it.
    time->advance(0.75);

    const QString folder = QStringLiteral(SORVANE_BINARY_DIR "/pictures");
    QDir().mkpath(folder);
    auto grab = [&](QWidget& window, const QString& name) {
        const double ratio = window.devicePixelRatioF();
        QImage image((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) >= 128;
        return opaque;
    };
    ASSERT_NE(app.bar(), nullptr);
    EXPECT_GT(grab(app.bar()->orbPanel(), QStringLiteral("orb")), 5000);
    ASSERT_GE(app.cards()->cards().count(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        BubbleCard* card = app.cards()->cards().card("timer-" + std::to_string(i));
        ASSERT_NE(card, nullptr);
        EXPECT_GT(grab(*card, QStringLiteral("card-%1").arg(i)), 1000);
    }
    ASSERT_TRUE(app.cards()->sheet().isVisible());
    EXPECT_GT(grab(app.cards()->sheet(), QStringLiteral("sheet")), 20000);
}
