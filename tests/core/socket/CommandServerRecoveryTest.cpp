// The server under pressure from outside: a line at the size bound whatever its
// reads, descriptors running out, a flood of clients, a second instance meeting a busy
// first one, and files in the way of the socket.

#include "core/socket/CommandServer.h"

#include "core/socket/CommandClient.h"
#include "core/socket/SocketError.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixAddress.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

CommandServer::Handler echo()
{
    return [](const std::string& line) { return "r:" + line; };
}

std::string startFailure(CommandServer& server)
{
    try {
        server.start();
    } catch (const SocketError& e) {
        return e.description();
    }
    return "<started>";
}

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CommandServerRecoveryTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string path = dir / "hud.sock";
};

TEST_F(CommandServerRecoveryTest, ALineOfOneMebibyteIsTheBoundWhateverItsReads)
{
    constexpr std::size_t kMax = CommandServer::kMaxRestBytes;
    struct Case {
        const char* name;
        std::vector<std::string> writes; // each written whole, pausing for the server between
        bool answered;
    };
    const Case kCases[] = {
        {"1 MiB and its newline in one write", {std::string(kMax, 'a') + "\n"}, true},
        {"1 MiB, then its newline", {std::string(kMax, 'a'), "\n"}, true},
        {"1 MiB + 1 and its newline in one write", {std::string(kMax + 1, 'b') + "\n"}, false},
        {"1 MiB, then the last byte with the newline", {std::string(kMax, 'b'), "b\n"}, false},
        {"1 MiB - 10, then 11 bytes with the newline", {std::string(kMax - 10, 'b'), std::string(11, 'b') + "\n"},
         false},
        {"1 MiB + 1, then its newline", {std::string(kMax + 1, 'b'), "\n"}, false},
    };
    CommandServer server(path, echo());
    server.start();
    const auto dropped = [](const CommandServer::Load& load) { return load.clients == 0; };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.waitForLoad(dropped, 10s)); // the client of the case before is gone
        UnixClient client(path);
        ASSERT_TRUE(client.write("first\n"));
        ASSERT_EQ(client.readLine(), "r:first");
        std::size_t written = 0;
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            client.write(c.writes[i]); // fails once the server has closed: that is the point
            written += c.writes[i].size();
            // Before the next write, the server has read this one (its rest holds it) or
            // has dropped the client: the next write is a read of its own.
            if (i + 1 < c.writes.size()) {
                EXPECT_TRUE(server.waitForLoad(
                    [&](const CommandServer::Load& load) { return load.bytes >= written || dropped(load); }, 10s));
            }
        }
        if (c.answered) {
            const auto reply = client.readLine();
            ASSERT_TRUE(reply.has_value());
            EXPECT_EQ(reply->size(), 2 + kMax);
        } else {
            EXPECT_TRUE(client.closedByPeer()) << client.pending().size();
            EXPECT_TRUE(client.pending().empty()) << client.pending().size();
        }
    }
    server.stop();
}

// Holds every descriptor the process may still open, by lowering its soft limit to
// what it has open and filling what is left below it; gives everything back when it goes.
class DescriptorShortage final {
public:
    DescriptorShortage()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (;;) {
            const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                break;
            m_held.push_back(fd);
        }
    }
    ~DescriptorShortage() { release(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    void release()
    {
        for (const int fd : m_held)
            ::close(fd);
        m_held.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    rlimit m_saved {};
    std::vector<int> m_held;
};

TEST_F(CommandServerRecoveryTest, AcceptsAgainOnItsOwnAfterDescriptorsRanOut)
{
    CommandServer server(path, echo());
    server.start();
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);

    DescriptorShortage shortage;
    // Connecting takes no descriptor of the server's; accepting it would.
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(server.waitForLoad([](const CommandServer::Load& load) { return load.acceptWaiting; }, 10s));
    shortage.release();

    // No client comes or goes from here on: the server must take this one by itself.
    const auto freed = std::chrono::steady_clock::now();
    const std::string ping = "ping\n";
    ASSERT_EQ(::send(client, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
    std::string reply;
    char c = 0;
    pollfd p {client, POLLIN, 0};
    while (reply.find('\n') == std::string::npos && ::poll(&p, 1, 5000) == 1 && ::read(client, &c, 1) == 1)
        reply += c;
    EXPECT_EQ(reply, "r:ping\n");
    RecordProperty("answered_after_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - freed)
                                                           .count()));
    ::close(client);
    EXPECT_TRUE(server.waitForLoad([](const CommandServer::Load& load) { return !load.acceptWaiting; }, 10s));

    // It is the one instance on the path.
    CommandServer second(path, echo());
    EXPECT_EQ(startFailure(second), "another Sorvane is already listening on " + path);
    EXPECT_EQ(CommandClient::send(path, "still", 5.0), "r:still");
    server.stop();
}

TEST_F(CommandServerRecoveryTest, AFloodOfClientsLeavesTheProcessHalfItsDescriptors)
{
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::size_t most = CommandServer::mostClients();
    EXPECT_EQ(most, low.rlim_cur / 2);
    CommandServer server(path, echo());
    server.start();

    // The flood comes from another process, whose own descriptors do not count here;
    // its connects succeed whether or not the server takes them.
    const std::size_t flood = most + 40;
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const sockaddr_un address = unixAddress(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        for (std::size_t i = 0; i < flood; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(1);
        }
        char c = 1;
        [[maybe_unused]] const auto wrote = ::write(ready[1], &c, 1);
        [[maybe_unused]] const auto got = ::read(go[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    EXPECT_TRUE(server.waitForLoad([](const CommandServer::Load& load) { return load.full; }, 10s));
    EXPECT_EQ(server.load().clients, most);
    // The rest is the process's own: it still opens files.
    std::vector<int> opened;
    for (int i = 0; i < 16; ++i)
        opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    for (const int fd : opened) {
        EXPECT_GE(fd, 0);
        ::close(fd);
    }

    // Once the flood has gone, the others are served again.
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(CommandClient::send(path, "after", 5.0), "r:after");
    EXPECT_TRUE(server.waitForLoad([](const CommandServer::Load& load) { return !load.full; }, 10s));
    server.stop();
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(CommandServerRecoveryTest, ASecondInstanceNeverTakesOverABusyOne)
{
    // The first instance's only thread waits in its handler: connections queue, nothing
    // is answered in the probe's time.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CommandServer first(path, [released](const std::string& line) {
        if (line == "hold")
            released.wait();
        return "r:" + line;
    });
    first.start();
    const ino_t bound = inodeOf(path);
    UnixClient holder(path);
    ASSERT_TRUE(holder.write("hold\n"));
    ASSERT_TRUE(first.waitForLoad([](const CommandServer::Load& load) { return load.clients == 1; }, 10s));

    CommandServer second(path, echo());
    EXPECT_EQ(startFailure(second), "another Sorvane is already listening on " + path);
    EXPECT_EQ(inodeOf(path), bound);

    // Nor when its backlog is full and connects wait.
    std::vector<int> queued;
    for (int i = 0; i < 2 * CommandServer::backlog(); ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddress(path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    CommandServer third(path, echo());
    EXPECT_EQ(startFailure(third), "another Sorvane is already listening on " + path);
    EXPECT_EQ(inodeOf(path), bound);

    release.set_value();
    EXPECT_EQ(holder.readLine(), "r:hold");
    for (const int fd : queued)
        ::close(fd);
    EXPECT_EQ(CommandClient::send(path, "after", 5.0), "r:after");
    first.stop();
}

TEST_F(CommandServerRecoveryTest, LeavesAnythingButAStaleSocketOfItsOwnAlone)
{
    const std::string target = dir / "target";
    dir.write("target", "the user's own file");
    const std::string message = path + " is in the way: it is not a socket of this user's, so it is left alone";

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case kCases[] = {
        {"a regular file", [&] { dir.write("hud.sock", "precious"); }},
        {"an empty file", [&] { dir.write("hud.sock", ""); }},
        {"a folder", [&] { fs::create_directory(path); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a file", [&] { fs::create_symlink(target, path); }},
        {"a link to nothing", [&] { fs::create_symlink(dir / "missing", path); }},
        {"a link to a stale socket",
         [&] {
             const std::string stale = dir / "stale.sock";
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const sockaddr_un address = unixAddress(stale);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
             fs::create_symlink(stale, path);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const std::string content = fs::is_regular_file(fs::symlink_status(path)) ? dir.read("hud.sock") : "";

        CommandServer server(path, echo());
        EXPECT_EQ(startFailure(server), message);

        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(dir.read("hud.sock"), content);
        }
        EXPECT_EQ(dir.read("target"), "the user's own file");
        fs::remove(path);
    }

    // A socket file of another user's is not one a run of ours left behind.
    if (::getuid() == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = unixAddress(path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
        CommandServer server(path, echo());
        EXPECT_EQ(startFailure(server), message);
        EXPECT_TRUE(fs::is_socket(path));
    }
}

} // namespace
