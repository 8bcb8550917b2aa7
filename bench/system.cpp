// Costs of the system sources on this machine: one disk check over a mount table of
// 50 volumes (parse, statvfs, udev, the disk rule), and the copy feed's cost per
// inotify event while 10,000 files are written into a watched folder.
#include "app/platform/InotifyProgressFeed.h"
#include "app/platform/MountTableReader.h"
#include "app/time/QtTimeSource.h"
#include "core/system/DiskPolicy.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::filesystem::path freshFolder(const char* name)
{
    const auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// 50 local volumes, each mounted on a folder of its own (statvfs answers for the
// temporary folder's file system), with block device numbers udev is asked about.
void DiskCheckWith50Mounts(benchmark::State& state)
{
    const auto folder = freshFolder("sorvane-bench-mounts");
    std::string table = "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    for (int i = 0; i < 49; ++i) {
        const auto point = folder / ("Volume " + std::to_string(i));
        std::filesystem::create_directory(point);
        std::string escaped = point.string();
        escaped.replace(escaped.find(' '), 1, "\\040");
        table += std::to_string(100 + i) + " 28 8:" + std::to_string(i + 1) + " / " + escaped
            + " rw,relatime - ext4 /dev/sd" + std::to_string(i) + " rw\n";
    }
    std::ofstream(folder / "mountinfo") << table;
    MountTableReader reader((folder / "mountinfo").string());
    DiskPolicy policy(0.8, 0.02, 0.05);
    std::size_t volumes = 0;
    for (auto _ : state) {
        const auto list = reader.read();
        volumes = list.size();
        benchmark::DoNotOptimize(policy.observe(list));
        benchmark::DoNotOptimize(VolumeUsage::listText(list));
    }
    state.counters["volumes"] = static_cast<double>(volumes);
    std::filesystem::remove_all(folder);
}
BENCHMARK(DiskCheckWith50Mounts)->Unit(benchmark::kMicrosecond);

// Writes 10,000 small files into a watched folder (create, write, close: three
// events each), reading the events as the main loop would, in batches.
void InotifyCostPerEvent(benchmark::State& state)
{
    app();
    QtTimeSource time;
    const auto folder = freshFolder("sorvane-bench-inotify");
    double eventsTotal = 0;
    double handlingTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        InotifyProgressFeed feed(time);
        const Connection published = feed.published.connect([](const std::string&, const std::string&) {});
        const Connection withdrawn = feed.withdrawn.connect([](const std::string&) {});
        feed.watch({folder.string()});
        double handling = 0;
        for (int i = 0; i < 10000; ++i) {
            const std::string path = (folder / ("file" + std::to_string(i) + ".bin")).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            [[maybe_unused]] const auto n = ::write(fd, "data", 4);
            ::close(fd);
            if (i % 1000 == 999) {
                const auto start = std::chrono::steady_clock::now();
                feed.readEvents();
                handling += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        state.SetIterationTime(handling);
        handlingTotal += handling;
        eventsTotal += 30000;
        state.ResumeTiming();
    }
    state.counters["ns_per_event"] = handlingTotal / eventsTotal * 1e9;
    std::filesystem::remove_all(folder);
}
BENCHMARK(InotifyCostPerEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
