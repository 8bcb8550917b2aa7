#include "app/platform/WorkspaceLinux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

// Refusals only touch nothing; the one launch below runs a private desktop entry.
TEST(WorkspaceLinuxTest, RefusesWhatCannotBeOpened)
{
    WorkspaceLinux workspace;
    EXPECT_FALSE(workspace.openApp("org.sorvane.test.not-installed"));
    EXPECT_FALSE(workspace.openApp("../../etc/passwd"));
    EXPECT_FALSE(workspace.openApp(""));
    EXPECT_FALSE(workspace.openURL("not a url with spaces"));
    EXPECT_FALSE(workspace.openURL(""));
}

namespace {

constexpr int64_t kOwnPID = 100;

// Two installed apps, one also known by its window class.
AppResolver::Platform naming()
{
    AppResolver::Platform platform;
    platform.displayName = [](const std::string& id) -> std::optional<std::string> {
        if (id == "org.example.Term" || id == "org.example.Mail")
            return id;
        return std::nullopt;
    };
    platform.idForWindowClass = [](const std::string&, const std::string& className) -> std::optional<std::string> {
        if (className == "XTerm")
            return "org.example.Term";
        return std::nullopt;
    };
    return platform;
}

WindowInfo window(uint32_t id, std::string app, bool onCurrentDesktop = true)
{
    WindowInfo w;
    w.id = id;
    w.pid = 4000 + id;
    w.applicationID = std::move(app);
    w.onCurrentDesktop = onCurrentDesktop;
    return w;
}

} // namespace

// Which window of an app is brought forward: its frontmost, the current desktop's first.
TEST(WorkspaceLinuxTest, PicksTheFrontmostWindowOfTheAppOnTheCurrentDesktopFirst)
{
    WindowInfo minimised = window(1, "org.example.Term");
    minimised.hidden = true;
    WindowInfo ours = window(1, "org.example.Term");
    ours.pid = kOwnPID;
    WindowInfo dock = window(1, "org.example.Term");
    dock.type = WindowInfo::Type::Dock;
    WindowInfo dialog = window(1, "org.example.Term");
    dialog.type = WindowInfo::Type::Dialog;
    WindowInfo byClass = window(1, "");
    byClass.className = "XTerm";
    WindowInfo unnamed = window(2, "");
    unnamed.pid.reset();
    unnamed.className = "XTerm";
    struct Case {
        const char* name;
        std::vector<WindowInfo> frontToBack;
        std::optional<uint32_t> expected;
    };
    const Case kCases[] = {
        {"frontmost of two", {window(1, "org.example.Term"), window(2, "org.example.Term")}, 1},
        {"behind another app's", {window(1, "org.example.Mail"), window(2, "org.example.Term")}, 2},
        {"current desktop before a nearer one elsewhere",
         {window(1, "org.example.Term", false), window(2, "org.example.Term")}, 2},
        {"only elsewhere: the frontmost there",
         {window(1, "org.example.Term", false), window(2, "org.example.Term", false)}, 1},
        {"minimised counts", {minimised}, 1},
        {"a dialog counts", {dialog}, 1},
        {"by its window class", {byClass}, 1},
        {"by its class without a pid", {unnamed}, 2},
        {"own window skipped", {ours}, std::nullopt},
        {"dock skipped", {dock}, std::nullopt},
        {"only other apps", {window(1, "org.example.Mail")}, std::nullopt},
        {"no windows", {}, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceLinux::windowOf("org.example.Term", c.frontToBack, kOwnPID, naming()), c.expected);
    }
}

// Bringing an app forward activates its window and launches nothing; only an app with no
// window, or whose window the window manager would not take, is launched.
TEST(WorkspaceLinuxTest, RaisesAnOpenWindowAndLaunchesOnlyWithoutOne)
{
    std::vector<WindowInfo> windows;
    std::vector<uint32_t> activated;
    bool activationTaken = true;
    std::vector<std::string> launched;
    WorkspaceLinux::Windows desktop;
    desktop.naming = naming();
    desktop.naming.windows = [&] { return windows; };
    desktop.activate = [&](uint32_t id) {
        activated.push_back(id);
        return activationTaken;
    };
    desktop.ownPID = kOwnPID;
    WorkspaceLinux workspace(std::move(desktop), [&](const std::string& id) {
        launched.push_back(id);
        return true;
    });

    windows = {window(7, "org.example.Mail"), window(9, "org.example.Term")};
    EXPECT_TRUE(workspace.raiseOrOpenApp("org.example.Term"));
    EXPECT_EQ(activated, std::vector<uint32_t> {9});
    EXPECT_TRUE(launched.empty());

    windows = {window(7, "org.example.Mail")};
    EXPECT_TRUE(workspace.raiseOrOpenApp("org.example.Term"));
    EXPECT_EQ(activated, std::vector<uint32_t> {9});
    EXPECT_EQ(launched, std::vector<std::string> {"org.example.Term"});

    windows = {window(9, "org.example.Term")};
    activationTaken = false;
    EXPECT_TRUE(workspace.raiseOrOpenApp("org.example.Term"));
    EXPECT_EQ(activated, (std::vector<uint32_t> {9, 9}));
    EXPECT_EQ(launched, (std::vector<std::string> {"org.example.Term", "org.example.Term"}));

    // Opening, as opposed to bringing forward, never looks at the windows.
    EXPECT_TRUE(workspace.openApp("org.example.Term"));
    EXPECT_EQ(activated.size(), 2u);
    EXPECT_EQ(launched.size(), 3u);
}

namespace {

// Children of this process that died and were never reaped.
int zombieChildren()
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    const std::string parent = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line;
        bool zombie = false;
        bool mine = false;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0)
                zombie = line.find('Z') != std::string::npos;
            else if (line.rfind("PPid:", 0) == 0)
                mine = line.substr(5).find_first_not_of(" \t") != std::string::npos
                    && std::stoi(line.substr(5)) == std::stoi(parent);
        }
        count += zombie && mine ? 1 : 0;
    }
    ::closedir(proc);
    return count;
}

} // namespace

// A launch starts the entry's command and leaves no unreaped child behind, with nothing
// iterating a GLib main loop (Qt may run its own event dispatcher instead). GIO reads
// the desktop-entry folders once per process, so the launch runs in a fresh run of this
// test program whose folders are only this test's.
TEST(WorkspaceLinuxTest, LaunchesADesktopEntryWithoutAGLibLoopAndLeavesNoZombie)
{
    if (const char* folder = std::getenv("SORVANE_TEST_LAUNCH_FOLDER")) {
        const std::filesystem::path marker = std::filesystem::path(folder) / "launched";
        WorkspaceLinux workspace;
        if (!workspace.openApp("org.sorvane.test.launch"))
            ::_exit(2);
        // The launched command is another process: its mark is waited for, with a bound.
        for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(marker))
            ::_exit(3);
        ::_exit(zombieChildren() == 0 ? 0 : 4);
    }

    char folderTemplate[] = "/tmp/sorvane-launch-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;
    std::filesystem::create_directories(folder / "data/applications");
    {
        std::ofstream entry(folder / "data/applications/org.sorvane.test.launch.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Launch test\nExec=touch " << (folder / "launched").string()
              << "\n";
    }
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::setenv("SORVANE_TEST_LAUNCH_FOLDER", folder.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "data").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "home").c_str(), 1);
        const std::string filter = "--gtest_filter=WorkspaceLinuxTest.LaunchesADesktopEntryWithoutAGLibLoopAndLeavesNoZombie";
        char* const arguments[] = {const_cast<char*>("test_app_platform"), const_cast<char*>(filter.c_str()), nullptr};
        ::execv("/proc/self/exe", arguments);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: not launched, 3: the command never ran, 4: a zombie child, 5: the test could not run itself";
}
