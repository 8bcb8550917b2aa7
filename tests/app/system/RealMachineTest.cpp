// The sources against this machine: a small file system mounted through a loop
// device and filled past the threshold, and a file growing in a watched folder.

#include "app/platform/InotifyProgressFeed.h"
#include "app/platform/MountTableReader.h"
#include "app/platform/MountWatcher.h"
#include "app/platform/VolumeProbe.h"
#include "app/system/CopySource.h"
#include "app/system/DiskSource.h"

#include "tests/app/system/SystemFakes.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The application is created once and left alive for the tests that follow. QCoreApplication keeps
// a reference to argc and uses argv for its whole life, so both have to be static.
void ensureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until `done` holds or 10 s have passed: waits for the
// kernel's mount event, not for a timer.
template <typename Predicate>
bool processUntil(Predicate done)
{
    // Real time, because the fake clock moves only when a test advances it and could not end this
    // wait.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met in the last pass still counts. The
    // predicate may therefore run again after it has held.
    return done();
}

// Returns the program's exit code, or -1 when it does not start, takes longer than 30 s or
// crashes. Error text is merged into the output, which stays untouched if the wait fails.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Needs root, the mount tools and a machine that permits loop mounts; without them the test is
// skipped, not failed. Mounts and volumes are real, while the time the sources see is fake.
TEST(RealMachineTest, LoopMountedVolumeFilledPastTheThreshold)
{
    ensureApp();
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), {"/usr/sbin", "/sbin", "/usr/bin"});
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"), {"/usr/bin", "/bin", "/usr/sbin"});
    const QString umount = QStandardPaths::findExecutable(QStringLiteral("umount"), {"/usr/bin", "/bin", "/usr/sbin"});
    if (mkfs.isEmpty() || mount.isEmpty() || umount.isEmpty())
        GTEST_SKIP() << "mkfs.ext4, mount or umount missing";
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    TempFolder folder;
    const QString image = QString::fromStdString(folder / "disk.img");
    const QString point = QString::fromStdString(folder / "Sorvane Test Disk");
    std::filesystem::create_directory(point.toStdString());
    {
        const int fd = ::open(image.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Gives the image its size, 16 MiB or 16,777,216 bytes, without writing any data.
        ASSERT_EQ(::ftruncate(fd, 16 << 20), 0);
        ::close(fd);
    }
    QString output;
    // -F makes mkfs accept a regular file, and -m 0 reserves no blocks for root, which would
    // otherwise be missing from the available space measured below.
    ASSERT_EQ(run(mkfs, {"-q", "-F", "-L", "SVTEST", "-m", "0", image}, &output), 0) << output.toStdString();

    WidgetStore store;
    FakeTimeSource time;
    VolumeProbe volumes(std::make_shared<MountTableReader>());
    MountWatcher mounts(time);
    if (!mounts.isWatching())
        GTEST_SKIP() << "the mount table cannot be watched";
    std::string lines;
    auto disk = std::make_shared<DiskSource>(
        DiskPolicy(0.8, 0.02, 0.05), volumes, mounts, time,
        [&](const std::vector<Command>& commands) {
            for (const auto& c : commands)
                (void)store.apply(c, time.wallTime());
        },
        [&](std::string_view line) { lines += line; });
    disk->start();
    // The machine's own volumes may have cards too, so a full-disk title is not enough: the id or
    // the title must also name the test volume, by its label or its mount point.
    auto cardOfTheDisk = [&]() -> const HUDWidget* {
        for (const auto& w : store.widgets())
            if (w.title && w.title->find("% full") != std::string::npos
                && (w.id.find("Sorvane Test Disk") != std::string::npos || w.title->starts_with("SVTEST")
                    || w.title->starts_with("Sorvane Test Disk")))
                return &w;
        return nullptr;
    };
    EXPECT_EQ(cardOfTheDisk(), nullptr);

    if (run(mount, {"-o", "loop", image, point}, &output) != 0)
        GTEST_SKIP() << "mounting is not allowed here: " << output.toStdString();
    // Unmounts on every way out from here, a failed ASSERT included, and before the temporary
    // folder is removed because it is declared later. The lazy -l detaches the volume even while a
    // file on it is open. After the explicit unmount at the end this one simply fails, and its
    // result is ignored.
    struct Unmount {
        QString umount, point;
        ~Unmount() { run(umount, {"-l", point}); }
    } unmountAtEnd {umount, point};

    // Fill it to about 90 % while it is mounted; the minute check sees it.
    {
        const std::string file = (std::filesystem::path(point.toStdString()) / "fill").string();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Measured on the mounted file system, since its own structures take part of the 16 MiB.
        const auto space = MountTableReader::statvfsSpace(point.toStdString());
        ASSERT_TRUE(space);
        const auto total = static_cast<std::int64_t>(space->blocks * space->fragmentSize);
        const auto free = static_cast<std::int64_t>(space->availableBlocks * space->fragmentSize);
        // Leaves a tenth of the total free: with a total of 15,000,000 and 14,000,000 available,
        // 12,500,000 bytes are written. Whole 64 KiB chunks can overshoot that by less than one
        // chunk.
        const std::int64_t want = free - total / 10;
        const std::string chunk(1 << 16, 'z');
        for (std::int64_t written = 0; written < want; written += static_cast<std::int64_t>(chunk.size()))
            ASSERT_GT(::write(fd, chunk.data(), chunk.size()), 0);
        ::fsync(fd);
        ::close(fd);
    }
    // Mount events settle on the fake clock, stepped as the loop turns; the volumes
    // come back from the probe's thread through the loop.
    const auto settled = [&](auto done) {
        // Each poll first moves the fake clock on by one settle period, then asks. `done` is
        // captured by value because the returned lambda outlives this call.
        return [&time, done] {
            time.advance(MountWatcher::kSettleSeconds);
            return done();
        };
    };
    ASSERT_TRUE(processUntil(settled([&] { return cardOfTheDisk() != nullptr; }))) << lines;
    const HUDWidget* card = cardOfTheDisk();
    // A disk image is not an internal drive; its name is its label where udevd
    // knows it, else its mount point's last component.
    EXPECT_EQ(card->symbol, "externaldrive") << card->id;
    EXPECT_TRUE(card->title->starts_with("SVTEST is ") || card->title->starts_with("Sorvane Test Disk is "))
        << *card->title;
    EXPECT_TRUE(lines.find("\"Sorvane Test Disk ") != std::string::npos || lines.find("\"SVTEST ") != std::string::npos)
        << lines;

    // Unmounting removes the card through the mount event, without the minute check.
    ASSERT_EQ(run(umount, {point}, &output), 0) << output.toStdString();
    EXPECT_TRUE(processUntil(settled([&] { return cardOfTheDisk() == nullptr; }))) << lines;
}

// Plays a copying program by hand: eight writes of 500,000 bytes into the watched folder, with the
// source file open beside it. The card is checked midway and after the close.
TEST(RealMachineTest, GrowingFileInAWatchedFolderMakesACopyCard)
{
    ensureApp();
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "in");
    WidgetStore store;
    FakeTimeSource time;
    InotifyProgressFeed feed(time);
    if (!feed.isReady())
        GTEST_SKIP() << "inotify is not available";
    FakeVolumes volumes;
    FakeMounts mounts;
    CopySource::Settings settings;
    // A home that does not exist adds no folders, so the user's own are left out and only "in" is
    // watched.
    settings.home = folder / "home-that-does-not-exist";
    settings.extra = {folder / "in"};
    auto copies = std::make_shared<CopySource>(store, feed, volumes, mounts, time, settings);
    copies->start();
    ASSERT_EQ(copies->folders(), std::vector<std::string> {folder / "in"});

    // The copy's source, held open like a copying program does: it gives the total.
    folder.write("src/Holiday.mov", std::string(4'000'000, 's'));
    const int source = ::open((folder / "src/Holiday.mov").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    const int fd = ::open((folder / "in/Holiday.mov").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(500'000, 'x');
    // One round of the copy: write, let the pending lookup finish, read the inotify events, then
    // move the clock half a second. The lookup needs the real event loop, which the fake clock
    // does not drive.
    auto step = [&] {
        ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        processUntil([&] { return feed.pendingLookups() == 0; }); // the source lookup's answer
        feed.readEvents();
        time.advance(0.5);
    };
    step();
    EXPECT_EQ(copies->followingCount(), 1u);
    step();
    step();
    // Yields an empty string when there is no copy card; the assertion after it protects the
    // lookups below, which dereference the result.
    const auto cardID = [&]() -> std::string {
        for (const auto& w : store.widgets())
            if (w.id.starts_with("copy-"))
                return w.id;
        return {};
    }();
    ASSERT_FALSE(cardID.empty());
    const double first = store.widget(cardID)->value.value_or(-1);
    EXPECT_EQ(store.widget(cardID)->title, "Copying “Holiday.mov”");
    // Three steps have written 3 × 500,000 = 1,500,000 bytes of 4,000,000, shown in decimal
    // megabytes. The final "in" is the folder's name.
    EXPECT_EQ(store.widget(cardID)->detail, "1.5 MB of 4.0 MB · to in");
    step();
    step();
    EXPECT_GT(store.widget(cardID)->value.value_or(-1), first); // it advances
    // Brings the count to eight steps, 8 × 500,000 = 4,000,000 bytes, exactly the size of the
    // source.
    for (int i = 0; i < 3; ++i)
        step();
    ::close(fd);
    ::close(source);
    // The clock is not advanced after the close, so the finish has to come from the events read
    // here. The card stays in the store as done, while following and polling end.
    feed.readEvents();
    ASSERT_NE(store.widget(cardID), nullptr);
    EXPECT_EQ(store.widget(cardID)->detail, "Done · 4.0 MB");
    EXPECT_EQ(store.widget(cardID)->value, 1.0);
    EXPECT_EQ(copies->followingCount(), 0u);
    EXPECT_FALSE(copies->isPolling());
}
