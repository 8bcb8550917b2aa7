// The real sorvane, with its system sources, in a mount namespace of its own that holds
// a FUSE mount whose server never answers: every statvfs or stat of it waits for ever.

#include "core/socket/CommandClient.h"
#include "tests/testkit/SorvaneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using SorvaneRun::executable;

std::string findProgram(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Opens /dev/fuse on descriptor 3 (inherited by sorvane, which never reads it, so the
// mount's requests are never answered), mounts it, and starts sorvane. Exits 77 where
// the mount is not allowed (no /dev/fuse, not root, no mount namespace).
const char* const kScript = R"(exec 3<>/dev/fuse || exit 77
mount -t fuse.stuck -o fd=3,rootmode=40000,user_id=0,group_id=0 stuck "$1" || exit 77
echo "sorvane-test: stuck mount ready" >&2
exec "$2"
)";

} // namespace

using HungMountTest = SorvaneTest;

TEST_F(HungMountTest, PingsAreAnsweredWhileAMountNeverAnswers)
{
    const std::string unshare = findProgram("unshare");
    if (unshare.empty() || findProgram("mount").empty())
        GTEST_SKIP() << "needs unshare and mount (util-linux, mount)";
    const std::string stuck = dir / "stuck";
    std::filesystem::create_directories(stuck);
    // With its system sources, whose disk check reaches the mount.
    Process sorvane(unshare, {"-m", "--propagation", "private", "sh", "-c", kScript, "sh", stuck, executable()},
                    SorvaneRun::changed(SorvaneRun::environment(dir, home), {{"SORVANE_COPY_FOLDERS", stuck}}));
    ASSERT_TRUE(sorvane.isStarted());
    if (!sorvane.waitForOutput("sorvane-test: stuck mount ready\n", 10s)) {
        const auto code = sorvane.waitForExit(10s);
        if (code == 77)
            GTEST_SKIP() << "a FUSE mount is not allowed here: " << sorvane.output();
        FAIL() << sorvane.output();
    }
    ASSERT_TRUE(sorvane.waitForOutput(SorvaneRun::listeningLine(socket))) << sorvane.output();

    // The disk check at start is stuck on the mount, off the main thread; the
    // socket's lines, handled on the main thread, are all answered.
    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(CommandClient::send(socket, R"({"op":"ping"})", 10.0), "pong") << sorvane.output();
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("ping while a FUSE mount hangs: median %.2f ms, worst %.2f ms of %zu\n", latencies[latencies.size() / 2],
                latencies.back(), latencies.size());
    EXPECT_EQ(sorvane.output().find("sorvane: disk"), std::string::npos); // its read still waits

    // Quitting does not wait for the stuck call either.
    EXPECT_EQ(CommandClient::send(socket, R"({"op":"quit"})", 10.0), "ok") << sorvane.output();
    EXPECT_EQ(sorvane.waitForExit(), 0) << sorvane.output();
}
