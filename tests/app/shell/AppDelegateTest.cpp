#include "app/shell/AppDelegate.h"

#include "app/orb/BubbleController.h"
#include "app/orb/NotificationReader.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

// The delegate builds the setup window, a widget, so a QApplication; one destroyed at
// exit, so the fonts its labels looked up are released.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "sorvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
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

TEST_F(AppDelegateTest, TheReaderStartsAtLaunchOnlyWhenTheWatchFileListsApps)
{
    struct Case {
        const char* watchFile;
        bool running;
    };
    const Case cases[] = {
        {R"({"watched":[{"bundleID":"org.example.mail","name":"Mail"}]})", true},
        {R"({"watched":[]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watchFile);
        home.write("watch.json", c.watchFile);
        auto& app = launch();
        EXPECT_EQ(app.ui()->reader().isRunning(), c.running);
        app.applicationWillTerminate();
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
