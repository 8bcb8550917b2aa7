#include "core/socket/CommandServer.h"

#include "core/socket/CommandClient.h"
#include "core/socket/SocketError.h"
#include "core/support/Executor.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixAddress.h"
#include "core/support/ThreadExecutor.h"
#include "tests/testkit/UnixClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iterator>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Records every line the server hands over and answers "r:" + line.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> lines;

    CommandServer::Handler handler()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            return "r:" + line;
        };
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

std::string startFailure(CommandServer& server)
{
    try {
        server.start();
    } catch (const SocketError& e) {
        return e.description();
    }
    return "<started>";
}

class CommandServerTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string path = dir / "hud.sock";
    Recorder recorder;
};

TEST_F(CommandServerTest, CutsLinesAndAnswersEachInOrder)
{
    CommandServer server(path, recorder.handler());
    server.start();
    UnixClient client(path);
    ASSERT_TRUE(client.isConnected());

    // Two lines in one write, then one line over three writes.
    client.write("one\ntwo\n");
    EXPECT_EQ(client.readLine(), "r:one");
    EXPECT_EQ(client.readLine(), "r:two");
    client.write("thr");
    client.write("e");
    client.write("e\n");
    EXPECT_EQ(client.readLine(), "r:three");

    // Blank lines get nothing; blanks are trimmed; a carriage return stays; bad UTF-8
    // arrives repaired. The next reply shows nothing was answered in between.
    client.write("\n   \n\t\n x \t\na\r\nb\xFF" "c\n\xC2\xA0" "end\xE3\x80\x80\n");
    EXPECT_EQ(client.readLine(), "r:x");
    EXPECT_EQ(client.readLine(), "r:a\r");
    EXPECT_EQ(client.readLine(), "r:b\xEF\xBF\xBD" "c");
    EXPECT_EQ(client.readLine(), "r:end");
    EXPECT_EQ(recorder.taken(),
              (std::vector<std::string> {"one", "two", "three", "x", "a\r", "b\xEF\xBF\xBD" "c", "end"}));
    server.stop();
}

TEST_F(CommandServerTest, AnswersTheRestAtEndOfStream)
{
    CommandServer server(path, recorder.handler());
    server.start();
    UnixClient client(path);
    client.write(R"({"op":"ping"})");
    client.shutdownWrite();
    EXPECT_EQ(client.readLine(), R"(r:{"op":"ping"})");
    EXPECT_TRUE(client.closedByPeer());
    server.stop();
}

TEST_F(CommandServerTest, AHandlerThatThrowsStillAnswers)
{
    CommandServer server(path, [](const std::string& line) -> std::string {
        if (line == "bad")
            throw std::runtime_error("broken");
        return "fine";
    });
    server.start();
    UnixClient client(path);
    client.write("bad\ngood\n");
    EXPECT_EQ(client.readLine(), "error: broken");
    EXPECT_EQ(client.readLine(), "fine");
    server.stop();
}

TEST_F(CommandServerTest, ClosesAClientWhoseUnterminatedRestPassesOneMebibyte)
{
    CommandServer server(path, recorder.handler());
    server.start();

    // Exactly 1 MiB without a newline keeps the connection; the newline then ends it.
    UnixClient exact(path);
    ASSERT_TRUE(exact.write(std::string(CommandServer::kMaxRestBytes, 'a')));
    ASSERT_TRUE(exact.write("\n"));
    const auto reply = exact.readLine();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 2 + CommandServer::kMaxRestBytes);

    // One byte more closes it without a reply; the rest never reaches the handler.
    UnixClient over(path);
    ASSERT_TRUE(over.write("ok\n" + std::string(CommandServer::kMaxRestBytes + 1, 'b')));
    EXPECT_EQ(over.readLine(), "r:ok");
    EXPECT_TRUE(over.closedByPeer());
    EXPECT_EQ(recorder.taken().size(), 2u);
    server.stop();
}

TEST_F(CommandServerTest, AnEndlessLineIsCutWhileOthersGoOn)
{
    CommandServer server(path, recorder.handler());
    server.start();

    UnixClient endless(path);
    std::atomic<bool> cut {false};
    std::thread flood([&] {
        const std::string chunk(65536, 'z');
        while (endless.write(chunk)) {
        }
        cut = true;
    });

    std::vector<std::thread> others;
    std::atomic<int> answered {0};
    for (int i = 0; i < 4; ++i) {
        others.emplace_back([&, i] {
            UnixClient c(path);
            for (int n = 0; n < 200; ++n) {
                const std::string line = "c" + std::to_string(i) + "-" + std::to_string(n);
                if (c.write(line + "\n") && c.readLine() == "r:" + line)
                    ++answered;
            }
        });
    }
    for (auto& t : others)
        t.join();
    flood.join();
    EXPECT_TRUE(cut);
    EXPECT_EQ(answered, 4 * 200);
    EXPECT_FALSE(endless.readLine(1s).has_value());
    server.stop();
}

// 64 clients at once, each writing thousands of lines without waiting for replies
// while reading on another thread: every reply arrives, in its client's order.
TEST_F(CommandServerTest, ManyPipeliningClientsGetEveryReplyInOrder)
{
    CommandServer server(path, [](const std::string& line) { return "r:" + line; });
    server.start();

    constexpr int kClients = 64;
    constexpr int kLines = 3000;
    std::atomic<int> good {0};
    std::latch ready(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            UnixClient c(path);
            ready.arrive_and_wait();
            std::thread writer([&] {
                std::string batch;
                for (int n = 0; n < kLines; ++n)
                    batch += R"({"op":"post","id":")" + std::to_string(i) + "-" + std::to_string(n) + "\"}\n";
                c.write(batch);
            });
            int inOrder = 0;
            for (int n = 0; n < kLines; ++n) {
                const auto reply = c.readLine();
                if (reply != R"(r:{"op":"post","id":")" + std::to_string(i) + "-" + std::to_string(n) + "\"}")
                    break;
                ++inOrder;
            }
            writer.join();
            if (inOrder == kLines)
                ++good;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, kClients);
    server.stop();
}

// A client that writes a long batch and reads nothing until it is done: replies the
// socket cannot take at once wait for the reader instead of being lost.
TEST_F(CommandServerTest, ASlowReaderLosesNoReply)
{
    CommandServer server(path, [](const std::string& line) { return "reply to " + line; });
    server.start();
    UnixClient c(path);
    constexpr int kLines = 20000;
    std::string batch;
    for (int n = 0; n < kLines; ++n)
        batch += std::to_string(n) + "\n";
    std::thread writer([&] { c.write(batch); });
    writer.join(); // every line is in the server's hands before the first read
    for (int n = 0; n < kLines; ++n) {
        const auto reply = c.readLine();
        ASSERT_EQ(reply, "reply to " + std::to_string(n));
    }
    server.stop();
}

TEST_F(CommandServerTest, SocketFileIsPrivateAndStopRemovesOnlyItsOwnFile)
{
    {
        CommandServer server(path, recorder.handler());
        server.start();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        server.stop();
        EXPECT_FALSE(fs::exists(path));
        server.stop(); // twice is harmless
    }
    {
        CommandServer server(path, recorder.handler());
        server.start();
        fs::remove(path);
        dir.write("hud.sock", "someone else's");
        server.stop();
        EXPECT_EQ(dir.read("hud.sock"), "someone else's");
    }
    {
        CommandServer never(path, recorder.handler());
        never.stop();
        EXPECT_EQ(dir.read("hud.sock"), "someone else's");
    }
}

TEST_F(CommandServerTest, RefusesASecondInstanceAndReplacesAStaleFile)
{
    CommandServer first(path, [](const std::string&) { return "pong"; });
    first.start();

    CommandServer second(path, recorder.handler());
    EXPECT_EQ(startFailure(second), "another Sorvane is already listening on " + path);
    EXPECT_EQ(CommandClient::send(path, R"({"op":"ping"})", 2.0), "pong");
    first.stop();

    // A leftover socket file that nothing answers, as a killed run leaves it, is
    // removed and served over.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    CommandServer third(path, recorder.handler());
    third.start();
    EXPECT_EQ(CommandClient::send(path, "hello", 2.0), "r:hello");
    third.stop();
}

TEST_F(CommandServerTest, RefusesFoldersOthersCanWriteAndPathsTooLong)
{
    // 0777 folder.
    const auto open = dir.path() / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    CommandServer shared((open / "hud.sock").string(), recorder.handler());
    EXPECT_EQ(startFailure(shared),
              open.string() + " is not a folder only this user can write in: the socket is not put there");
    EXPECT_FALSE(fs::exists(open / "hud.sock"));

    // A folder owned by another user.
    if (::getuid() == 0) {
        const auto foreign = dir.path() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        CommandServer other((foreign / "hud.sock").string(), recorder.handler());
        EXPECT_EQ(startFailure(other),
                  foreign.string() + " is not a folder only this user can write in: the socket is not put there");
    }

    // 104 bytes fail counting 105; 103 bytes bind.
    const std::string base = dir.path().string() + "/";
    const std::string tooLong = base + std::string(104 - base.size(), 'x');
    CommandServer longer(tooLong, recorder.handler());
    EXPECT_EQ(startFailure(longer), "socket path too long (105 bytes): " + tooLong);
    EXPECT_FALSE(fs::exists(tooLong));

    const std::string fits = base + std::string(103 - base.size(), 'y');
    CommandServer fitting(fits, recorder.handler());
    fitting.start();
    EXPECT_EQ(CommandClient::send(fits, "hi", 2.0), "r:hi");
    fitting.stop();
}

// Another user's link on the way lets them re-point it at a folder where they listen,
// and take the lines of this user's clients: neither the server nor the client goes
// through it, nor through a link of ours in a folder of theirs.
TEST_F(CommandServerTest, RefusesASocketPathThroughAnotherUsersLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder and a link to another user";
    constexpr uid_t kOther = 4242;
    // The folder itself is never a link (a link there is refused on its own); the link
    // is one step up.
    const auto mine = dir.path() / "mine";
    fs::create_directories(mine / "sorvane");
    const auto theirs = dir.path() / "theirs";
    fs::create_directory(theirs);
    fs::create_directory_symlink(mine, theirs / "link");
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    fs::create_directory_symlink(mine, dir.path() / "their-link");
    ASSERT_EQ(::lchown((dir.path() / "their-link").c_str(), kOther, kOther), 0);

    struct Case {
        std::string folder;
        std::string fault;
    };
    const Case kCases[] = {
        {(theirs / "link").string(), theirs.string() + " is a folder another user owns"},
        {(dir.path() / "their-link").string(), (dir.path() / "their-link").string() + " is a link of another user's"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.folder);
        const std::string through = c.folder + "/sorvane/hud.sock";
        CommandServer server(through, recorder.handler());
        EXPECT_EQ(startFailure(server), c.folder + "/sorvane is not a folder only this user can write in (" + c.fault
                                            + "): the socket is not put there");
        EXPECT_FALSE(fs::exists(mine / "sorvane" / "hud.sock"));

        // With this user's server listening where the link leads, a client still
        // refuses the way there.
        CommandServer real((mine / "sorvane" / "hud.sock").string(), recorder.handler());
        real.start();
        try {
            (void)CommandClient::send(through, R"({"op":"ping"})", 2.0);
            ADD_FAILURE() << "reached a socket through another user's entry";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.description(), c.folder + "/sorvane is not a folder only this user can write in (" + c.fault
                                           + "): not talking to a socket there");
        }
        real.stop();
    }
    EXPECT_TRUE(recorder.taken().empty());
}

// The server holds the folder it checked: a link of the path re-pointed after the start
// moves neither where it answers nor which file its stop removes.
TEST_F(CommandServerTest, KeepsToTheFolderItCheckedWhenALinkMoves)
{
    const auto first = dir.path() / "first";
    const auto second = dir.path() / "second";
    fs::create_directories(first / "sorvane");
    fs::create_directories(second / "sorvane");
    const auto link = dir.path() / "link";
    fs::create_directory_symlink(first, link);
    CommandServer server((link / "sorvane" / "hud.sock").string(), recorder.handler());
    server.start();
    ASSERT_TRUE(fs::exists(first / "sorvane" / "hud.sock"));

    fs::remove(link);
    fs::create_directory_symlink(second, link);
    dir.write("second/sorvane/hud.sock", "someone else's");
    EXPECT_EQ(CommandClient::send((first / "sorvane" / "hud.sock").string(), "hi", 2.0), "r:hi");
    server.stop();
    EXPECT_FALSE(fs::exists(first / "sorvane" / "hud.sock"));
    EXPECT_EQ(dir.read("second/sorvane/hud.sock"), "someone else's");
}

TEST_F(CommandServerTest, CreatesMissingFoldersPrivately)
{
    const std::string nested = dir / "a/b/hud.sock";
    CommandServer server(nested, recorder.handler());
    server.start();
    for (const char* folder : {"a", "a/b"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    server.stop();

    // A folder that cannot be made fails with the file system's error.
    dir.write("file", "");
    CommandServer blocked(dir / "file/sub/hud.sock", recorder.handler());
    EXPECT_THROW(blocked.start(), fs::filesystem_error);
}

TEST_F(CommandServerTest, RunsTheHandlerThroughTheExecutor)
{
    auto executor = std::make_shared<ThreadExecutor>();
    std::atomic<bool> onExecutor {true};
    CommandServer server(path, [&](const std::string& line) {
        if (std::this_thread::get_id() != executor->id())
            onExecutor = false;
        return "r:" + line;
    }, executor);
    server.start();
    UnixClient client(path);
    client.write("a\nb\n");
    EXPECT_EQ(client.readLine(), "r:a");
    EXPECT_EQ(client.readLine(), "r:b");
    EXPECT_TRUE(onExecutor);
    server.stop();
}

// The owner stops the server while a line waits for the owner's thread: stop does not
// wait, the waiting line is abandoned, and the server thread ends.
TEST_F(CommandServerTest, StopNeverWaitsForALinePendingOnTheOwner)
{
    // An executor that keeps its jobs until told, like a main thread busy elsewhere.
    struct HeldExecutor final : Executor {
        std::mutex mutex;
        std::vector<std::function<void()>> jobs;
        std::condition_variable posted;
        void post(std::function<void()> job) override
        {
            {
                std::lock_guard lock(mutex);
                jobs.push_back(std::move(job));
            }
            posted.notify_all();
        }
    };
    auto executor = std::make_shared<HeldExecutor>();
    std::atomic<int> calls {0};
    {
        CommandServer server(path, [&](const std::string&) {
            ++calls;
            return "ok";
        }, executor);
        server.start();
        UnixClient client(path);
        client.write("quit\nping\n");
        {
            std::unique_lock lock(executor->mutex);
            executor->posted.wait(lock, [&] { return !executor->jobs.empty(); });
        }
        server.stop(); // returns although the server thread waits on a held job
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(client.closedByPeer());
    } // the destructor joins a thread that has already let go

    // A job run late does not call the handler of a stopped server.
    std::vector<std::function<void()>> late;
    {
        std::lock_guard lock(executor->mutex);
        late.swap(executor->jobs);
    }
    for (auto& job : late)
        job();
    EXPECT_EQ(calls, 0);
}

// "quit" is answered, then the owner stops the server at once: the answer handed back
// just before the stop is still written, and the thread then ends by itself.
TEST_F(CommandServerTest, AnAnswerHandedBackBeforeTheStopIsWritten)
{
    struct HeldExecutor final : Executor {
        std::mutex mutex;
        std::condition_variable posted;
        std::function<void()> job;
        void post(std::function<void()> j) override
        {
            {
                std::lock_guard lock(mutex);
                job = std::move(j);
            }
            posted.notify_all();
        }
    };
    auto executor = std::make_shared<HeldExecutor>();
    CommandServer server(path, [](const std::string&) { return "ok"; }, executor);
    server.start();
    UnixClient client(path);
    client.write("quit\n");
    std::function<void()> job;
    {
        std::unique_lock lock(executor->mutex);
        executor->posted.wait(lock, [&] { return bool(executor->job); });
        job = std::move(executor->job);
    }
    job();         // the owner answers...
    server.stop(); // ...and terminates right after
    EXPECT_EQ(client.readLine(), "ok");
    EXPECT_TRUE(server.waitUntilFinished(10s));
    EXPECT_TRUE(client.closedByPeer());
}


// Gives a blocking client a send time-out, so a server that stops reading fails the
// test instead of hanging it.
void limitSendTime(const UnixClient& client, std::chrono::seconds limit)
{
    const timeval tv {static_cast<time_t>(limit.count()), 0};
    ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// An executor on a thread of its own that counts the jobs it was given: one job is one
// hop to the handler's thread.
struct CountingExecutor final : Executor {
    ThreadExecutor inner;
    std::atomic<int> posts {0};
    void post(std::function<void()> job) override
    {
        ++posts;
        inner.post(std::move(job));
    }
};

// An executor that keeps its jobs until the test runs them, like a main thread busy
// elsewhere.
struct HeldJobs final : Executor {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    void post(std::function<void()> job) override
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        posted.notify_all();
    }
    std::function<void()> next()
    {
        std::unique_lock lock(mutex);
        if (!posted.wait_for(lock, 20s, [&] { return !jobs.empty(); }))
            return [] { ADD_FAILURE() << "no job was posted"; };
        auto job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

std::string postLine(int n)
{
    return R"({"op":"post","id":"p)" + std::to_string(n) + R"(","kind":"progress","title":"Copying","value":0.5})";
}

// The fault this guards against: lines were handed over a whole read at a time, one
// client after another, so a ping behind a hundred busy clients waited for all their
// lines (over a second). Clients now take turns of a few lines each.
TEST_F(CommandServerTest, APingWaitsForATurnOfABusyClientNotForAllItsLines)
{
    auto jobs = std::make_shared<HeldJobs>();
    CommandServer server(path, recorder.handler(), jobs);
    server.start();
    UnixClient busy(path);
    UnixClient pinging(path);
    ASSERT_TRUE(server.waitForLoad([](const CommandServer::Load& l) { return l.clients == 2; }, 20s));

    constexpr int kLines = 1000;
    std::string lines;
    for (int n = 0; n < kLines; ++n)
        lines += "a" + std::to_string(1000 + n) + "\n"; // 6 bytes each: one read takes them all
    ASSERT_TRUE(busy.write(lines));
    auto first = jobs->next(); // the busy client's lines are with the handler's side
    ASSERT_TRUE(server.waitForLoad([&](const CommandServer::Load& l) { return l.bytes >= lines.size(); }, 20s));
    const std::size_t before = server.load().bytes;
    ASSERT_TRUE(pinging.write("ping\n"));
    // The ping is read and in line once the load counts its 5 bytes.
    ASSERT_TRUE(server.waitForLoad([&](const CommandServer::Load& l) { return l.bytes == before + 5; }, 20s));

    first();
    for (int n = 0; n < 100 && recorder.taken().size() < kLines + 1; ++n)
        jobs->next()();
    const auto taken = recorder.taken();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kLines + 1));
    const auto ping = std::find(taken.begin(), taken.end(), "ping");
    ASSERT_NE(ping, taken.end());
    EXPECT_LT(ping - taken.begin(), 100) << "the ping waited for most of the other client's lines";
    EXPECT_EQ(pinging.readLine(), "r:ping");
    // The busy client's lines and replies keep their order.
    std::vector<std::string> busyLines;
    std::copy_if(taken.begin(), taken.end(), std::back_inserter(busyLines), [](const auto& l) { return l != "ping"; });
    for (int n = 0; n < kLines; ++n) {
        ASSERT_EQ(busyLines[static_cast<std::size_t>(n)], "a" + std::to_string(1000 + n));
        ASSERT_EQ(busy.readLine(), "r:a" + std::to_string(1000 + n));
    }
    server.stop();
}

// The fault this guards against: a client that writes its whole batch before reading
// was no longer read once a few thousand replies waited, and both ends stalled.
TEST_F(CommandServerTest, AClientThatWritesEverythingBeforeReadingGetsEveryReplyInOrder)
{
    // Each reply names its line, so order and completeness show.
    CommandServer server(path, [](const std::string& line) {
        const auto at = line.find("\"id\":\"") + 6;
        return line.substr(at, line.find('"', at) - at);
    }, std::make_shared<ThreadExecutor>());
    server.start();
    UnixClient client(path);
    limitSendTime(client, 60s);

    constexpr int kLines = 100'000;
    std::string batch;
    for (int n = 0; n < kLines; ++n)
        batch += postLine(n) + "\n";
    ASSERT_TRUE(client.write(batch)); // one go, nothing read yet
    for (int n = 0; n < kLines; ++n) {
        const auto reply = client.readLine();
        ASSERT_EQ(reply, "p" + std::to_string(n));
    }
    client.shutdownWrite();
    EXPECT_TRUE(client.closedByPeer());
    server.stop();
}

// A client that writes and never reads is held once its waiting replies pass the
// bound, without holding up anyone else; its memory goes when it goes.
TEST_F(CommandServerTest, AClientThatNeverReadsIsHeldAtTheBoundWhileOthersAreServed)
{
    const std::string bigReply(1000, 'r');
    std::atomic<int> stalledLines {0};
    CommandServer server(path, [&](const std::string& line) {
        if (line.starts_with("s")) {
            ++stalledLines;
            return bigReply;
        }
        return "r:" + line;
    }, std::make_shared<ThreadExecutor>());
    server.start();

    // Far more replies than the bound: 50,000 lines of 1,001 reply bytes each.
    constexpr int kStalledLines = 50'000;
    UnixClient stalled(path);
    std::thread writer([&] {
        std::string lines;
        for (int n = 0; n < kStalledLines; ++n)
            lines += "s" + std::to_string(n) + "\n";
        stalled.write(lines); // blocks once the server stops reading; ends at shutdown
    });
    ASSERT_TRUE(server.waitForLoad([](const CommandServer::Load& l) { return l.heldClients == 1; }, 30s));
    const int handledWhenHeld = stalledLines;
    EXPECT_GT(static_cast<std::size_t>(handledWhenHeld) * 1001, CommandServer::kMaxWaitingBytes);
    EXPECT_LT(handledWhenHeld, kStalledLines);

    // Sixteen others, each with round trips and a pipelined batch, are served as usual.
    constexpr int kOthers = 16;
    std::atomic<int> served {0};
    std::vector<std::thread> others;
    for (int i = 0; i < kOthers; ++i) {
        others.emplace_back([&, i] {
            UnixClient c(path);
            bool good = c.isConnected();
            for (int n = 0; n < 20 && good; ++n) {
                const std::string line = "c" + std::to_string(i) + "-" + std::to_string(n);
                good = c.write(line + "\n") && c.readLine() == "r:" + line;
            }
            std::string batch;
            for (int n = 0; n < 500; ++n)
                batch += "b" + std::to_string(i) + "-" + std::to_string(n) + "\n";
            good = good && c.write(batch);
            for (int n = 0; n < 500 && good; ++n)
                good = c.readLine() == "r:b" + std::to_string(i) + "-" + std::to_string(n);
            if (good)
                ++served;
        });
    }
    for (auto& t : others)
        t.join();
    EXPECT_EQ(served, kOthers);
    EXPECT_EQ(stalledLines, handledWhenHeld) << "the held client was read again";
    const CommandServer::Load held = server.load();
    EXPECT_EQ(held.heldClients, 1u);
    EXPECT_GT(held.bytes, CommandServer::kMaxWaitingBytes);
    EXPECT_LT(held.bytes, 3 * CommandServer::kMaxWaitingBytes);

    // It goes: its replies are dropped, what it wrote is still handled, and every byte
    // the server held for it is returned.
    ::shutdown(stalled.fd(), SHUT_RDWR);
    writer.join();
    EXPECT_TRUE(server.waitForLoad([](const CommandServer::Load& l) { return l == CommandServer::Load {}; }, 30s))
        << server.load().clients << " clients, " << server.load().bytes << " bytes";
    server.stop();
}

// Whatever the writes, the replies are the same; the lines of one read cross to the
// handler's thread in one job.
TEST_F(CommandServerTest, LinesInOneWriteAndSplitAcrossWritesGetTheSameReplies)
{
    const std::string stream = "one\n\n two \nthr\xFF" "ee\n\t\nfour\r\nfive\n";
    const std::vector<std::string> expected {"r:one", "r:two", "r:thr\xEF\xBF\xBD" "ee", "r:four\r", "r:five"};
    auto executor = std::make_shared<CountingExecutor>();
    CommandServer server(path, recorder.handler(), executor);
    server.start();

    for (const std::size_t piece : {stream.size(), std::size_t {1}, std::size_t {2}, std::size_t {5}}) {
        SCOPED_TRACE(piece);
        UnixClient client(path);
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(client.write(stream.substr(at, piece)));
        for (const auto& reply : expected)
            EXPECT_EQ(client.readLine(), reply);
    }

    // A hundred lines in one write of less than one read: one hop for all of them, or
    // none when a job still taking turns takes them too.
    UnixClient client(path);
    std::string hundred;
    for (int n = 0; n < 100; ++n)
        hundred += "l" + std::to_string(n) + "\n";
    const int postsBefore = executor->posts;
    ASSERT_TRUE(client.write(hundred));
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(client.readLine(), "r:l" + std::to_string(n));
    EXPECT_LE(executor->posts - postsBefore, 1);
    server.stop();
}

// "quit" stops the server from inside the handler: it is answered, and no later line
// of its batch (nor of anyone else) is handled.
TEST_F(CommandServerTest, AQuitInTheMiddleOfABatchIsTheLastLineHandled)
{
    CommandServer* self = nullptr;
    CommandServer server(path, [&](const std::string& line) -> std::string {
        if (line == "quit") {
            self->stop();
            return "ok";
        }
        return recorder.handler()(line);
    }, std::make_shared<ThreadExecutor>());
    self = &server;
    server.start();
    UnixClient client(path);
    client.write("a\nquit\nb\nc\n");
    EXPECT_EQ(client.readLine(), "r:a");
    EXPECT_EQ(client.readLine(), "ok");
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_TRUE(server.waitUntilFinished(20s));
    EXPECT_EQ(recorder.taken(), std::vector<std::string> {"a"});
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(CommandServerTest, AHandlerThatThrowsMidBatchAnswersOnlyItsLine)
{
    CommandServer server(path, [](const std::string& line) -> std::string {
        if (line == "bad")
            throw std::runtime_error("broken");
        if (line == "worse")
            throw 42;
        return "fine " + line;
    }, std::make_shared<ThreadExecutor>());
    server.start();
    UnixClient client(path);
    client.write("a\nbad\nb\nworse\nc\n");
    for (const char* reply : {"fine a", "error: broken", "fine b", "error: the command failed", "fine c"})
        EXPECT_EQ(client.readLine(), reply);
    server.stop();
}

// The owner stops the server while a batch is half handled on the owner's thread:
// stop returns at once, the line being handled is still answered, the next is not.
TEST_F(CommandServerTest, StopWhileABatchRunsEndsItAfterTheCurrentLine)
{
    auto executor = std::make_shared<HeldJobs>();
    std::latch inFirst(1);
    std::latch stopped(1);
    std::atomic<int> calls {0};
    CommandServer server(path, [&](const std::string& line) {
        if (++calls == 1) {
            inFirst.count_down();
            stopped.wait();
        }
        return "r:" + line;
    }, executor);
    server.start();
    UnixClient client(path);
    client.write("first\nsecond\nthird\n");
    std::thread owner(executor->next()); // runs the batch, held inside "first"
    inFirst.wait();
    server.stop();
    stopped.count_down();
    owner.join();
    EXPECT_EQ(client.readLine(), "r:first");
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_TRUE(server.waitUntilFinished(20s));
    EXPECT_EQ(calls, 1);
}

} // namespace
