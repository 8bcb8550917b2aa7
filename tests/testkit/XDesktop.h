/*
 * Spawns the processes of a virtual screen as children and checks on them through short-lived xcb
 * connections. The constructor brings them up in order; after the server, each step spawns a tool,
 * records its pid in `m_children` and polls a condition on the server through `waitFor`. The
 * server must come first, because the display number it reports is what `spawn` puts in the
 * environment of later children and what `waitFor` connects to. A failed step sets `m_problem` and
 * ends construction early, leaving the children started so far to the destructor.
 */
#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; `spawn` copies the environment from it.
extern char** environ;

// A real X desktop for the x11 tests: Xvfb on a display it picks itself (-displayfd), the
// openbox window manager and the picom compositor, each waited for until it is ready
// (the display answers; the manager's _NET_SUPPORTING_WM_CHECK; the compositor's
// _NET_WM_CM_S0). The destructor stops them, newest first.
//
// Where a tool is missing or does not come up, `isRunning()` is false and `problem()`
// says why, so the test skips with that message. Tests name the display through
// `display()` (":93"); the compositor can be stopped and started again to test the
// fallbacks.
class XDesktop final {
public:
    // Clearing a flag skips both the check for that tool and its start, so a bare server needs
    // only Xvfb.
    struct Options {
        int width = 1280;
        int height = 800;
        bool windowManager = true;
        bool compositor = true;
    };

    // A separate overload, because a default argument `Options {}` would need the member
    // initialisers of the nested struct before the enclosing class is complete.
    XDesktop()
        : XDesktop(Options {})
    {
    }

    explicit XDesktop(Options options)
    {
        // Every needed tool is looked up before anything is spawned, so a missing one leaves no
        // process to stop.
        for (const char* tool : {"Xvfb", "openbox", "picom"}) {
            if ((std::string(tool) == "openbox" && !options.windowManager)
                || (std::string(tool) == "picom" && !options.compositor))
                continue;
            if (!hasTool(tool)) {
                m_problem = std::string("missing ") + tool + " (scripts/deps --test installs it)";
                return;
            }
        }
        // These returns end the constructor normally, so the destructor still runs and stops
        // whatever had started.
        if (!startServer(options))
            return;
        if (options.windowManager && !startWindowManager())
            return;
        if (options.compositor && !startCompositor())
            return;
        m_running = true;
    }

    ~XDesktop()
    {
        // Reverse order stops the clients before the server they are connected to. A compositor
        // started again sits at the end of the list.
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            stopChild(*it);
    }

    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Tells how construction ended; stopping or restarting the compositor later does not change
    // it.
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const std::string& problem() const { return m_problem; }
    [[nodiscard]] const std::string& display() const { return m_display; }
    // The X server's process, for tests that freeze it (SIGSTOP) and let it go again.
    [[nodiscard]] pid_t serverPid() const { return m_server; }

    // Walks PATH as a shell does. With "/usr/bin:/bin" (13 characters) the first colon is at 8,
    // giving "/usr/bin"; the next search finds none, so `end` is 13, giving "/bin", and `start`
    // becomes 14, which ends the loop. An empty entry yields the bare name, looked up in the
    // current folder.
    [[nodiscard]] static bool hasTool(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        std::string paths = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= paths.size()) {
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            const std::filesystem::path candidate = std::filesystem::path(paths.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    // Runs a tool on this display to its end; answers its exit status (-1 when it did
    // not start or outlived the deadline, in which case it is killed).
    int run(const std::vector<std::string>& command,
            std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        const pid_t pid = spawn(command);
        if (pid <= 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Polls with WNOHANG because a blocking wait could not keep the deadline. A tool ended by
        // a signal also answers -1, and a killed one is waited for so that no zombie stays.
        while (true) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (r < 0 || std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            ::poll(nullptr, 0, 5);
        }
    }

    // The whole screen as a PNG (ImageMagick's import); false when that is missing.
    bool screenshot(const std::filesystem::path& file) const
    {
        return hasTool("import") && run({"import", "-window", "root", file.string()}) == 0;
    }

    bool stopCompositor()
    {
        if (m_compositor <= 0)
            return true;
        stopChild(m_compositor);
        // The pid has been reaped and the system may reuse it, so it must leave the list before
        // the destructor signals what is there.
        std::erase(m_children, m_compositor);
        m_compositor = -1;
        // The server drops the selection once it sees the closed connection, which can come
        // slightly after the process has ended.
        return waitFor([this](xcb_connection_t* c) { return !selectionOwned(c, "_NET_WM_CM_S0"); });
    }

    // `extra` adds picom options, for example "-c" for shadows as many users configure them.
    bool startCompositor(const std::vector<std::string>& extra = {})
    {
        // With a compositor already recorded, `extra` has no effect; stop it first to change its
        // options.
        if (m_compositor > 0)
            return true;
        // The empty config file keeps the user's own picom settings from changing what the tests
        // see.
        std::vector<std::string> command {"picom", "--backend", "xrender", "--config", "/dev/null"};
        command.insert(command.end(), extra.begin(), extra.end());
        m_compositor = spawn(command);
        if (m_compositor <= 0) {
            m_problem = "picom did not start";
            return false;
        }
        // Recorded before the wait, so a compositor that never takes the selection is still
        // stopped at the end.
        m_children.push_back(m_compositor);
        if (!waitFor([](xcb_connection_t* c) { return selectionOwned(c, "_NET_WM_CM_S0"); })) {
            m_problem = "picom did not take the compositor selection";
            return false;
        }
        return true;
    }

private:
    bool startServer(const Options& options)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            m_problem = "no pipe for Xvfb";
            return false;
        }
        // The write end must not be descriptor 3 already: dup2 onto itself would keep close-on-exec.
        const int writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        ::close(fds[1]);
        fds[1] = writeEnd;
        const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
        // Without -noreset the server would reset whenever its last client leaves, as happens
        // after the brief connections of `waitFor`.
        const pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
                                fds[1]);
        ::close(fds[1]);
        if (pid <= 0) {
            ::close(fds[0]);
            m_problem = "Xvfb did not start";
            return false;
        }
        m_children.push_back(pid);
        m_server = pid;
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Reads until the newline because the number may arrive in pieces. The parent has closed
        // its write end, so if Xvfb dies early the read meets end of stream and the loop ends
        // without using up the 20 seconds.
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p {fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, std::size_t(n));
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (number.empty()) {
            m_problem = "Xvfb did not report a display";
            return false;
        }
        // For example, "93\n" is trimmed to "93" and becomes ":93".
        m_display = ":" + number;
        return true;
    }

    bool startWindowManager()
    {
        const pid_t pid = spawn({"openbox", "--sm-disable"});
        if (pid <= 0) {
            m_problem = "openbox did not start";
            return false;
        }
        m_children.push_back(pid);
        if (!waitFor([](xcb_connection_t* c) { return hasRootProperty(c, "_NET_SUPPORTING_WM_CHECK"); })) {
            m_problem = "openbox did not come up";
            return false;
        }
        // The check window comes before the manager handles maps: a window mapped in
        // between can stay unmapped. Ready means a probe window gets framed and shown.
        if (!waitFor([](xcb_connection_t* c) { return probeIsManaged(c); })) {
            m_problem = "openbox does not manage windows";
            return false;
        }
        return true;
    }

    // Maps a small window and watches for the manager to move it into a frame, which changes its
    // parent from the root. An attempt gives up after 2 seconds and `waitFor` tries again with a
    // new window, since one mapped too early may never be picked up.
    static bool probeIsManaged(xcb_connection_t* c)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        // The value mask is 0, so override-redirect stays off; with it on, the manager would not
        // be asked to handle the map.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        bool managed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!managed && std::chrono::steady_clock::now() < deadline) {
            auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
            auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            managed = tree && tree->parent != screen->root && attributes
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(tree);
            std::free(attributes);
            if (!managed)
                ::poll(nullptr, 0, 20);
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        return managed;
    }

    // Calls `ready` on one connection until it answers true, 20 seconds pass or the connection
    // fails. The deadline is checked only between calls, so a probe begun at 19 seconds can
    // stretch the wait to about 21.
    template <typename Ready> bool waitFor(Ready ready) const
    {
        xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
        bool ok = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < deadline) {
            if (ready(c)) {
                ok = true;
                break;
            }
            ::poll(nullptr, 0, 20);
        }
        xcb_disconnect(c);
        return ok;
    }

    // The 0 asks the server to create a missing name, so a query made before the tool is up gets a
    // valid atom that simply has no owner or value yet.
    static xcb_atom_t atom(xcb_connection_t* c, const char* name)
    {
        auto cookie = xcb_intern_atom(c, 0, uint16_t(std::char_traits<char>::length(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    static bool selectionOwned(xcb_connection_t* c, const char* name)
    {
        auto cookie = xcb_get_selection_owner(c, atom(c, name));
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, cookie, nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    static bool hasRootProperty(xcb_connection_t* c, const char* name)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto cookie = xcb_get_property(c, 0, root, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        // The server answers a request for an absent property with type None, not with an error.
        const bool present = reply && reply->type != XCB_NONE;
        std::free(reply);
        return present;
    }

    // Starts a tool with DISPLAY set to this desktop, its output discarded; `fd3` becomes
    // the child's descriptor 3 when given.
    pid_t spawn(const std::vector<std::string>& command, int fd3 = -1) const
    {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            // `rfind` from position 0 matches only at the start: "DISPLAY=:0" is dropped,
            // "WAYLAND_DISPLAY=..." is kept. Children thus cannot inherit the caller's X display,
            // and Xvfb itself gets none.
            if (std::string(*e).rfind("DISPLAY=", 0) != 0)
                envStrings.emplace_back(*e);
        }
        if (!m_display.empty())
            envStrings.push_back("DISPLAY=" + m_display);
        // The pointers are taken only once `envStrings` is complete, because growing the vector
        // could move the strings they point into.
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = command;
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (fd3 >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The child would inherit the caller's signal mask; a blocked SIGTERM would make
        // `stopChild` wait and then kill it.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        // Failure comes back as the return value; `pid` is then reset, since callers take any
        // value of 0 or below as not started.
        if (::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return pid;
    }

    // Asks with SIGTERM, checks 100 times at 10 ms intervals, about a second, then kills. A
    // nonzero `waitpid` means reaped or no such child, and both end the wait.
    static void stopChild(pid_t pid)
    {
        // `kill` with 0 would signal the whole process group, and with -1 every process it may
        // signal.
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != 0)
                return;
            ::poll(nullptr, 0, 10);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    // Empty until Xvfb reports its number; `spawn` then sets no DISPLAY.
    std::string m_display;
    std::string m_problem;
    bool m_running = false;
    pid_t m_server = -1;
    // Also held in `m_children` while set; -1 when there is none.
    pid_t m_compositor = -1;
    std::vector<pid_t> m_children;
};
