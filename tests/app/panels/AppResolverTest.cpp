/*
 * Checks how a point on the screen is resolved to the application shown there. Each test fills a
 * fake desktop with windows listed front to back, apps, cgroup texts and a dock, and hands it to
 * the resolver as a set of callbacks. The resolver walks the windows, passes over those that
 * cannot answer, and identifies the first suitable one by application ID, systemd scope or window
 * class. Dock windows take another path, through the accessibility switch and the dock probe,
 * whose calls are counted to show when they are consulted.
 */
#include "app/panels/AppResolver.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int64_t kOwnPID = 4242;

// Fields not passed here keep their defaults, which make an ordinary window that can be picked.
// Without an application ID, the identity has to come from the cgroup or the window class.
WindowInfo window(int64_t pid, QRectF bounds, std::string applicationID = {})
{
    WindowInfo w;
    w.pid = pid;
    w.bounds = bounds;
    w.applicationID = std::move(applicationID);
    return w;
}

// Gives the same item for every point, so a test decides by `item` alone what the dock holds, and
// `asked` shows whether the probe was reached.
class FakeDock final : public DockProbe {
public:
    std::optional<DockItem> item;
    int asked = 0;
    std::optional<DockItem> itemAt(QPointF) override
    {
        ++asked;
        return item;
    }
};

// The state behind the resolver's callbacks. They capture `this`, so a Desktop must outlive the
// platform made from it, and changes to its maps and windows show through a platform already
// handed out. The dock pointer is the exception: it is copied when the platform is made.
struct Desktop {
    std::vector<WindowInfo> windows;
    std::map<std::string, std::string> apps {{"org.gnome.Nautilus", "Files"},
                                             {"org.gnome.Terminal", "Terminal"},
                                             {"firefox-esr", "Firefox ESR"},
                                             {"nameless", ""}};
    std::map<std::string, std::string> cgroups;
    std::map<std::string, std::string> startupClasses {{"Navigator", "firefox-esr"}};
    std::shared_ptr<FakeDock> dock = std::make_shared<FakeDock>();
    bool accessibility = false;
    int accessibilityAsked = 0;

    AppResolver::Platform platform()
    {
        AppResolver::Platform p;
        p.windows = [this] { return windows; };
        p.displayName = [this](const std::string& id) -> std::optional<std::string> {
            auto found = apps.find(id);
            // An unknown ID gives no value, while "nameless" gives an empty string: an app that is
            // known but has no name to show.
            return found == apps.end() ? std::nullopt : std::optional(found->second);
        };
        p.idForWindowClass = [this](const std::string& instance, const std::string& cls) -> std::optional<std::string> {
            // The class is tried before the instance, both against the StartupWMClass table. With
            // instance "Navigator" and class "firefox-esr" the class is no key there, so the
            // instance gives the answer.
            for (const auto& key : {cls, instance}) {
                if (auto found = startupClasses.find(key); found != startupClasses.end())
                    return found->second;
            }
            // Only then are the IDs compared with the class, both lower-cased, so
            // "Org.Gnome.Nautilus" finds "org.gnome.Nautilus".
            for (const auto& [id, name] : apps) {
                if (QString::fromStdString(id).toLower() == QString::fromStdString(cls).toLower())
                    return id;
            }
            return std::nullopt;
        };
        p.cgroup = [this](int64_t pid) {
            auto found = cgroups.find(std::to_string(pid));
            return found == cgroups.end() ? std::string() : found->second;
        };
        p.dock = dock;
        p.accessibilityEnabled = [this] {
            ++accessibilityAsked;
            return accessibility;
        };
        return p;
    }
};

using Kind = AppResolver::Result::Kind;

} // namespace

TEST(AppResolverTest, FrontmostWindowOfAnotherAppUnderThePointWins)
{
    Desktop d;
    d.windows = {window(kOwnPID, {0, 0, 500, 500}, "org.gnome.Terminal"), // ours: looked through
                 window(10, {300, 300, 100, 100}, "org.gnome.Terminal"),  // front, not under the point
                 window(11, {50, 50, 400, 300}, "org.gnome.Nautilus"),
                 window(12, {0, 0, 1000, 1000}, "org.gnome.Terminal")};
    const auto result = AppResolver::resolve({100, 100}, kOwnPID, d.platform());
    // Window 11 spans 50 to 450 across and 50 to 350 down, so it holds (100, 100) and wins over
    // the larger window 12 behind it.
    EXPECT_EQ(result, AppResolver::Result::of({"org.gnome.Nautilus", "Files", QRectF(50, 50, 400, 300)}));
    // No dock window lies under the point, so the accessibility switch is not consulted at all.
    EXPECT_EQ(d.accessibilityAsked, 0);
}

TEST(AppResolverTest, WindowsTheListMustSkip)
{
    struct Case {
        const char* name;
        // Spoils one property of a window that would otherwise be found, so each case tests one
        // reason for skipping.
        void (*change)(WindowInfo&);
    };
    const Case kCases[] = {
        {"no pid", [](WindowInfo& w) { w.pid.reset(); }},
        {"no bounds", [](WindowInfo& w) { w.bounds.reset(); }},
        {"hidden", [](WindowInfo& w) { w.hidden = true; }},
        {"other desktop", [](WindowInfo& w) { w.onCurrentDesktop = false; }},
        {"desktop type", [](WindowInfo& w) { w.type = WindowInfo::Type::Desktop; }},
        {"menu or other type", [](WindowInfo& w) { w.type = WindowInfo::Type::Other; }},
        {"kept above", [](WindowInfo& w) { w.above = true; }},
        {"unknown app", [](WindowInfo& w) { w.applicationID = "com.example.Missing"; }},
        {"no identity", [](WindowInfo& w) { w.applicationID.clear(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        WindowInfo front = window(10, {0, 0, 200, 200}, "org.gnome.Terminal");
        c.change(front);
        d.windows = {front};
        // Alone, the spoiled window gives nothing, which shows that it is skipped and not reported
        // as a failure of its own.
        EXPECT_EQ(AppResolver::resolve({10, 10}, kOwnPID, d.platform()), AppResolver::Result::nothing());
        // The same window in front of an ordinary one: the one behind answers.
        d.windows.push_back(window(11, {0, 0, 300, 300}, "org.gnome.Nautilus"));
        const auto behind = AppResolver::resolve({10, 10}, kOwnPID, d.platform());
        EXPECT_EQ(behind.kind, Kind::Found);
        EXPECT_EQ(behind.found.bundleID, "org.gnome.Nautilus");
    }
    // A dialog is on the normal layer.
    Desktop d;
    WindowInfo dialog = window(10, {0, 0, 200, 200}, "org.gnome.Terminal");
    dialog.type = WindowInfo::Type::Dialog;
    d.windows = {dialog};
    EXPECT_EQ(AppResolver::resolve({10, 10}, kOwnPID, d.platform()).found.name, "Terminal");
    // An empty list, or no list at all.
    EXPECT_EQ(AppResolver::resolve({10, 10}, kOwnPID, Desktop().platform()), AppResolver::Result::nothing());
    // Here the callbacks themselves are unset, so the resolver has to test for them before
    // calling.
    EXPECT_EQ(AppResolver::resolve({10, 10}, kOwnPID, AppResolver::Platform {}), AppResolver::Result::nothing());
}

TEST(AppResolverTest, IdentityFromTheApplicationIDThenTheScopeThenTheWindowClass)
{
    Desktop d;
    WindowInfo w = window(20, {0, 0, 10, 10});
    // A KDE desktop-file name may carry the suffix.
    w.applicationID = "org.gnome.Nautilus.desktop";
    EXPECT_EQ(AppResolver::appOf(w, d.platform())->bundleID, "org.gnome.Nautilus");
    // No application ID: the systemd scope names it.
    w.applicationID.clear();
    // The key is the window's pid as text. The scope yields "gnome-org.gnome.Terminal" first,
    // which is no known app, and then "org.gnome.Terminal", which is.
    d.cgroups["20"] = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                      "app-gnome-org.gnome.Terminal-4711.scope\n";
    EXPECT_EQ(AppResolver::appOf(w, d.platform())->bundleID, "org.gnome.Terminal");
    // No scope: the window class, by StartupWMClass or by the lower-cased ID.
    d.cgroups.clear();
    w.classInstance = "Navigator";
    w.className = "firefox-esr";
    EXPECT_EQ(AppResolver::appOf(w, d.platform())->name, "Firefox ESR");
    w.classInstance = "nautilus";
    w.className = "Org.Gnome.Nautilus";
    EXPECT_EQ(AppResolver::appOf(w, d.platform())->bundleID, "org.gnome.Nautilus");
    // An app without a display name shows its ID.
    w.applicationID = "nameless";
    // The class fields still name Nautilus from the step before, so this also shows that the
    // application ID goes first.
    EXPECT_EQ(AppResolver::appOf(w, d.platform())->name, "nameless");
    // Nothing matches.
    w = window(21, {0, 0, 10, 10});
    w.className = "Unknown";
    EXPECT_FALSE(AppResolver::appOf(w, d.platform()).has_value());
}

TEST(AppResolverTest, ScopeNamesAndTheirEscapes)
{
    struct Case {
        std::string cgroup;
        // In the order they are to be tried, the longest first within a scope. A launcher prefix
        // cannot be told from a part of the ID, so leading parts are dropped one by one at each
        // plain dash: "gnome-firefox-esr" gives also "firefox-esr" and "esr". An escaped dash
        // (\x2d) is no place to cut, so the escaped form stops at "firefox-esr". With several
        // lines, each adds its candidates in turn.
        std::vector<std::string> candidates;
    };
    const Case kCases[] = {
        {"0::/user.slice/app.slice/app-gnome-org.gnome.Terminal-4711.scope",
         {"gnome-org.gnome.Terminal", "org.gnome.Terminal"}},
        {"0::/app.slice/app-org.gnome.Terminal@abc123.service", {"org.gnome.Terminal"}},
        {"0::/app.slice/app-flatpak-org.mozilla.firefox-99.scope",
         {"flatpak-org.mozilla.firefox", "org.mozilla.firefox"}},
        {"0::/app.slice/app-gnome-firefox\\x2desr-12.scope", {"gnome-firefox-esr", "firefox-esr"}},
        {"0::/app.slice/app-gnome-firefox-esr-12.scope", {"gnome-firefox-esr", "firefox-esr", "esr"}},
        {"0::/user.slice/user-1000.slice/session-2.scope", {}},
        {"0::/app.slice/app-.scope", {}},
        {"garbage without colons", {}},
        {"", {}},
        {"0::/app.slice/app-x\\x2", {}},
        {"12:pids:/app-a-b-1.scope\n0::/app.slice/app-c-2.scope", {"a-b", "b", "c"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cgroup);
        EXPECT_EQ(AppResolver::scopeCandidates(c.cgroup), c.candidates);
    }
}

TEST(AppResolverTest, DockWindowsAskTheProbeAndTheAccessibilitySwitch)
{
    WindowInfo dock = window(30, {0, 700, 1000, 100});
    dock.type = WindowInfo::Type::Dock;
    // Also kept above, which would make an ordinary window be skipped; the dock type has to be
    // recognised before that rule applies.
    dock.above = true;
    const WindowInfo behind = window(31, {0, 0, 1000, 1000}, "org.gnome.Nautilus");

    // Without accessibility: the hint, whatever lies behind.
    Desktop d;
    d.windows = {dock, behind};
    EXPECT_EQ(AppResolver::resolve({10, 750}, kOwnPID, d.platform()), AppResolver::Result::needsAccessibility());
    // With accessibility off the probe is not even asked.
    EXPECT_EQ(d.dock->asked, 0);

    // With it, an icon found answers with its frame, or without one.
    d.accessibility = true;
    d.dock->item = DockItem {"org.gnome.Terminal", "Terminal", QRectF(5, 705, 48, 48)};
    EXPECT_EQ(AppResolver::resolve({10, 750}, kOwnPID, d.platform()),
              AppResolver::Result::of({"org.gnome.Terminal", "Terminal", QRectF(5, 705, 48, 48)}));
    // The frame is optional: the app is still found, only without a rectangle.
    d.dock->item->rect.reset();
    EXPECT_EQ(AppResolver::resolve({10, 750}, kOwnPID, d.platform()).found.rect, std::nullopt);

    // Nothing found there (a separator, the trash): the dock is passed over.
    d.dock->item.reset();
    EXPECT_EQ(AppResolver::resolve({10, 750}, kOwnPID, d.platform()).found.bundleID, "org.gnome.Nautilus");

    // The default probe finds nothing.
    auto platform = d.platform();
    platform.dock = std::make_shared<NullDockProbe>();
    // With no window behind and accessibility still on, passing over the dock leaves nothing, not
    // the accessibility hint.
    d.windows = {dock};
    EXPECT_EQ(AppResolver::resolve({10, 750}, kOwnPID, platform), AppResolver::Result::nothing());
}
