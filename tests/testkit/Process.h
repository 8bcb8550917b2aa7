#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A child process for end-to-end tests: started with the test's environment plus
// changes, its standard error captured through a pipe, waited for with deadlines so
// a stuck child fails the test instead of hanging it. The destructor kills a child
// that is still running.
class Process final {
public:
    using Environment = std::map<std::string, std::optional<std::string>>; // nullopt removes

    Process(const std::string& exe, const std::vector<std::string>& args, const Environment& changes = {})
    {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos)
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, value] : changes) {
            if (value)
                env[name] = *value;
            else
                env.erase(name);
        }
        std::vector<std::string> envStrings;
        for (const auto& [name, value] : env)
            envStrings.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> argStrings {exe};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        int pipeFDs[2];
        if (::pipe2(pipeFDs, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The child starts with no signal blocked, whatever this test thread has.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        if (::posix_spawn(&m_pid, exe.c_str(), &actions, &attr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(pipeFDs[1]);
        m_stderr = pipeFDs[0];
    }

    ~Process()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_stderr >= 0)
            ::close(m_stderr);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    [[nodiscard]] bool isStarted() const { return m_pid > 0; }
    [[nodiscard]] pid_t pid() const { return m_pid; }

    void signal(int sig) { ::kill(m_pid, sig); }

    // Reads standard error until it holds `text`; false at end of stream or deadline.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_output.find(text) == std::string::npos) {
            if (!readSome(deadline))
                return false;
        }
        return true;
    }

    // Waits for the exit and returns the exit status (128 + n for a signal n), or
    // nothing at the deadline. Everything written to standard error is read.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (readSome(deadline)) {
        }
        if (m_status)
            return m_status;
        // End of stream on the pipe: the child is gone or is about to be.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            if (r < 0)
                return std::nullopt;
            pollfd none {-1, 0, 0};
            ::poll(&none, 0, 5);
        }
        return std::nullopt;
    }

    [[nodiscard]] const std::string& output() const { return m_output; }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline)
    {
        if (m_stderr < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p {m_stderr, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            return true;
        if (r <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_stderr, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            ::close(m_stderr);
            m_stderr = -1;
            return false;
        }
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
    std::optional<int> m_status;
};
