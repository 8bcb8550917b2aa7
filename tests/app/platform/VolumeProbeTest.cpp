#include "app/platform/VolumeProbe.h"

#include "app/system/DiskSource.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>

namespace {

class NoMountEvents final : public MountEvents {
public:
    void listen(std::function<void()>) override {}
};

// A mount whose server stopped answering: statvfs of /mnt/hung waits until the test
// lets it go. The state is shared, so a probe thread left behind stays safe.
struct HungMount {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls = 0;
};

std::shared_ptr<MountTableReader> readerWithHungMount(const TempFolder& folder, std::shared_ptr<HungMount> hung)
{
    folder.write("mountinfo", "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                              "40 28 254:1 / /mnt/hung rw - fuse.stuck stuck rw\n");
    return std::make_shared<MountTableReader>(
        folder / "mountinfo",
        [hung](const std::string& path) -> std::optional<VolumeResources::Space> {
            if (path == "/mnt/hung") {
                if (hung->calls++ == 0)
                    hung->entered.set_value();
                hung->released.wait();
            }
            return VolumeResources::Space {1000, 100, 4096, false};
        },
        [](const MountInfo::Entry&) { return VolumeResources::Device {.removable = false}; });
}

// Runs the loop until `done` holds, at most 10 s: waits for the probe's thread.
template <typename Predicate>
bool processUntil(Predicate done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(VolumeProbeTest, HungMountNeverStallsTheMainThread)
{
    (void)qtTestApp();
    TempFolder folder;
    auto hung = std::make_shared<HungMount>();
    VolumeProbe probe(readerWithHungMount(folder, hung));
    FakeTimeSource time;
    NoMountEvents mounts;
    std::vector<std::string> lines;
    auto disk = std::make_shared<DiskSource>(
        DiskPolicy(0.8, 0.02, 0.05), probe, mounts, time, [](const std::vector<Command>&) {},
        [&](std::string_view line) { lines.emplace_back(line); });

    disk->start(); // returns while statvfs of the hung mount waits on the probe's thread
    hung->entered.get_future().wait();
    EXPECT_TRUE(lines.empty());

    // The loop keeps turning: posted calls (as a ping's reply would be) run while the
    // probe is stuck. Latencies are reported, not asserted.
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const auto posted = std::chrono::steady_clock::now();
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&] {
            ran = true;
            latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
        }, Qt::QueuedConnection);
        ASSERT_TRUE(processUntil([&] { return ran; }));
        // Checks asked for meanwhile (the minute timer, mount events) wait for the one running.
        time.advance(DiskSource::kInterval);
        disk->check();
    }
    double worst = 0;
    for (const double l : latencies)
        worst = std::max(worst, l);
    std::printf("main-thread turn while a mount hangs: worst %.2f ms of %zu\n", worst, latencies.size());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(hung->calls, 1); // one read waits, however often it was asked for

    // The server answers again: the check that waited, then one more for the checks asked meanwhile.
    hung->release.set_value();
    ASSERT_TRUE(processUntil([&] { return lines.size() >= 2; }));
    EXPECT_EQ(lines[0], "sorvane: disk [\"/ 90%\", \"hung 90%\"]\n");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(hung->calls, 2);
}

TEST(VolumeProbeTest, QuitsWhileAMountHangs)
{
    (void)qtTestApp();
    TempFolder folder;
    auto hung = std::make_shared<HungMount>();
    bool answered = false;
    {
        VolumeProbe probe(readerWithHungMount(folder, hung));
        probe.read([&](std::vector<VolumeUsage>) { answered = true; });
        hung->entered.get_future().wait();
    } // must not wait for the stuck call
    hung->release.set_value();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
