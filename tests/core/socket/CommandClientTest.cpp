/*
 * Runs the client against a scripted listener on a real Unix socket in a temporary folder, and
 * checks the reply or the exact failure text. The listener is bound before its thread starts, then
 * serves a single client while the test's own thread sends. What it read is handed back only after
 * that thread is joined. Failures that need no listener are provoked by the path or the time-out
 * alone.
 */
#include "core/socket/CommandClient.h"

#include "core/socket/SocketError.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A one-shot listener that does what a test tells it with the first client.
class FakeServer final {
public:
    // Listening starts here, so a client can connect and queue before the serving thread reaches
    // accept.
    explicit FakeServer(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddress(path);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
    }
    ~FakeServer()
    {
        // The thread uses the descriptor and the members, so it must end before they go. Once
        // serveOnce has run, a client has to connect, or this join waits in accept.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }

    // Serves one client: reads its line, writes `reply` unless it is absent, and
    // closes at once or, with `holdOpen`, only once the client has closed.
    void serveOnce(std::optional<std::string> reply, bool holdOpen = false)
    {
        // The reply is captured by value because the thread outlives this call. Call this once per
        // object: assigning over a joinable thread terminates the process.
        m_thread = std::thread([this, reply, holdOpen] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[1024];
            std::string got;
            // A stream may deliver the line in pieces, so reading goes on until a newline, the end
            // of the stream or an error.
            while (got.find('\n') == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            m_received = got;
            // MSG_NOSIGNAL turns a client that has already gone into a failed send instead of a
            // SIGPIPE that would end the test process.
            if (reply)
                (void)::send(client, reply->data(), reply->size(), MSG_NOSIGNAL);
            // The read returns 0 once the client closes, which ends the wait.
            while (holdOpen && ::read(client, buffer, sizeof buffer) > 0) {
            }
            ::close(client);
        });
    }

    // Joining first makes the text complete and readable without a lock.
    [[nodiscard]] std::string received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    int m_fd = -1;
    std::thread m_thread;
    std::string m_received;
};

std::string failureOf(const std::string& path, const std::string& line, double timeout)
{
    try {
        (void)CommandClient::send(path, line, timeout);
    } catch (const SocketError& e) {
        return e.description();
    }
    // No real message looks like this, so a send that succeeds unexpectedly fails the caller's
    // comparison.
    return "<no failure>";
}

TEST(CommandClientTest, SendsOneLineAndReturnsTheTrimmedReply)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
    };
    // The byte FF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"plain", "pong\n", "pong"},
        {"blanks and CRLF", "  ok \r\n", "ok"},
        {"no newline before close", "ok (not watched)", "ok (not watched)"},
        {"invalid UTF-8", "a\xFF\n", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir / "hud.sock";
        FakeServer server(path);
        server.serveOnce(c.reply);
        EXPECT_EQ(CommandClient::send(path, R"({"op":"ping"})", 5.0), c.expected);
        EXPECT_EQ(server.received(), "{\"op\":\"ping\"}\n");
    }
}

TEST(CommandClientTest, ReportsEachFailureWithItsMessage)
{
    TempFolder dir;

    // A file where nobody listens.
    const std::string stale = dir / "stale.sock";
    dir.write("stale.sock", "");
    EXPECT_EQ(failureOf(stale, "{}", 1.0), "cannot reach Sorvane at " + stale + ": Connection refused");

    // Nothing at all at the path.
    const std::string absent = dir / "absent.sock";
    EXPECT_EQ(failureOf(absent, "{}", 1.0),
              "cannot reach Sorvane at " + absent + ": No such file or directory");

    // A path whose address would not fit.
    const std::string longPath = dir.path().string() + "/" + std::string(104 - dir.path().string().size() - 1, 'x');
    // With a folder path of 20 bytes, the slash and 83 fillers make 104. The folder path may take
    // at most 103 bytes, or the subtraction wraps. The message counts one byte more than the path
    // has.
    ASSERT_EQ(longPath.size(), 104u);
    EXPECT_EQ(failureOf(longPath, "{}", 1.0), "socket path too long (105 bytes): " + longPath);

    // A time-out that cannot be used.
    EXPECT_EQ(failureOf(stale, "{}", -1.0), "time-out must be finite and not negative");
}

TEST(CommandClientTest, NoReplyWhenTheServerClosesOrStaysSilent)
{
    {
        TempFolder dir;
        FakeServer server(dir / "hud.sock");
        server.serveOnce(std::nullopt);
        EXPECT_EQ(failureOf(dir / "hud.sock", R"({"op":"ping"})", 5.0), "no reply from Sorvane");
    }
    {
        TempFolder dir;
        FakeServer server(dir / "hud.sock");
        server.serveOnce(std::nullopt, /*holdOpen=*/true);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf(dir / "hud.sock", R"({"op":"ping"})", 0.2), "no reply from Sorvane");
        // The server keeps the connection open, so only the time-out of 200 ms can end the wait;
        // 50 ms are left as slack.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    }
}

TEST(CommandClientTest, RefusesASocketInAFolderOthersCanWrite)
{
    TempFolder dir;
    const auto shared = dir.path() / "shared";
    // The umask can strip bits from a new folder's mode, so the chmod afterwards sets 0777
    // exactly.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const std::string path = (shared / "hud.sock").string();
    // Nothing listens at this path, yet the message is about the folder: it is judged before a
    // missing socket is reported.
    EXPECT_EQ(failureOf(path, "{}", 1.0),
              shared.string() + " is not a folder only this user can write in: not talking to a socket there");
}

} // namespace
