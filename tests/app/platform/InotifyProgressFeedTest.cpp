/*
 * Drives the progress feed with real files in a temporary folder and a fake clock. File operations
 * queue inotify events in the kernel, readEvents() turns them into published and withdrawn
 * signals, and sample() gives the state of an operation in between. The tests therefore change
 * files first, call readEvents() and then look at what the fixture recorded. Timeouts depend on
 * the fake clock alone, while the source lookup runs on a worker and needs the event loop.
 */
#include "app/platform/InotifyProgressFeed.h"

#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The inotify watches this process holds, as the kernel lists them.
std::size_t kernelWatches()
{
    std::size_t count = 0;
    // The kernel describes each open descriptor in a file here; that of an inotify descriptor has
    // one line starting with "inotify wd:" for each watch. Other descriptors add nothing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);)
            count += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return count;
}

class InotifyProgressFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one application object per process, so an existing one is used. Its argc and
        // argv must stay valid as long as it lives, hence the statics.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        feed = std::make_unique<InotifyProgressFeed>(time);
        // A skip in SetUp() also keeps the test body from running, so the tests can use the feed
        // without asking again.
        if (!feed->isReady())
            GTEST_SKIP() << "inotify is not available";
        m_published = feed->published.connect([this](const std::string& id, const std::string& folder) {
            published.push_back(id + "@" + folder);
        });
        m_withdrawn = feed->withdrawn.connect([this](const std::string& id) {
            // Sampled inside the handler because the operation can still be read while the signal
            // is sent and no longer afterwards. Each entry in lastSamples thus has the same index
            // as its id in withdrawn.
            const auto last = feed->sample(id);
            withdrawn.push_back(id);
            lastSamples.push_back(last);
        });
        // Has to exist before the call below, since watching a missing folder adds no watch.
        std::filesystem::create_directory(folder.path() / "Downloads");
        feed->watch({folder / "Downloads"});
    }

    // Appends bytes to an open file.
    static void grow(int fd, std::size_t bytes)
    {
        const std::string chunk(bytes, 'x');
        ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }

    std::string path(const std::string& name) { return folder / ("Downloads/" + name); }

    std::unique_ptr<QCoreApplication> m_app;
    // Declared before the feed that is built on it, and so destroyed after it.
    FakeTimeSource time;
    TempFolder folder;
    std::unique_ptr<InotifyProgressFeed> feed;
    // Entries have the form id@folder, such as copy-1@Downloads.
    std::vector<std::string> published;
    std::vector<std::string> withdrawn;
    std::vector<std::optional<FileProgressSnapshot>> lastSamples;
    Connection m_published;
    Connection m_withdrawn;
};

} // namespace

TEST_F(InotifyProgressFeedTest, GrowingFileIsPublishedSampledAndCompletedOnClose)
{
    EXPECT_EQ(feed->watchedCount(), 1u);
    const int fd = ::open(path("movie.mkv").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    feed->readEvents();
    EXPECT_TRUE(published.empty()); // created, not grown yet
    grow(fd, 1000);
    feed->readEvents();
    ASSERT_EQ(published, std::vector<std::string> {"copy-1@Downloads"});
    grow(fd, 500);
    // The last 500 bytes were written without a readEvents() since, yet the sample counts them:
    // 1000 + 500 = 1500. The size is looked up when asked for, not summed from events.
    const auto s = feed->sample("copy-1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, "NSProgressFileOperationKindCopying");
    EXPECT_EQ(s->fileName, "movie.mkv");
    EXPECT_EQ(s->completedBytes, 1500);
    EXPECT_EQ(s->totalBytes, std::nullopt);
    EXPECT_EQ(s->folderName, "Downloads");
    ::close(fd);
    // Closing an ordinary file that was written to ends the copy, unlike the partial download in
    // the next test.
    feed->readEvents();
    ASSERT_EQ(withdrawn, std::vector<std::string> {"copy-1"});
    ASSERT_TRUE(lastSamples[0]);
    EXPECT_EQ(lastSamples[0]->totalBytes, 1500); // complete: the total is its size
    EXPECT_EQ(feed->sample("copy-1"), std::nullopt);
    EXPECT_EQ(feed->followedCount(), 0u);
}

TEST_F(InotifyProgressFeedTest, PartialDownloadRenamedOrDeleted)
{
    const int fd = ::open(path("big.iso.part").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    feed->readEvents();
    ASSERT_EQ(published.size(), 1u); // a partial download counts at once
    const auto s = feed->sample("copy-1");
    EXPECT_EQ(s->kind, "NSProgressFileOperationKindDownloading");
    EXPECT_EQ(s->fileName, "big.iso");
    grow(fd, 100);
    ::close(fd);
    feed->readEvents();
    EXPECT_TRUE(withdrawn.empty()); // a download may close and reopen its partial file
    // Losing the partial suffix is what marks a download as finished, so the last sample has its
    // 100 bytes as the total.
    std::filesystem::rename(path("big.iso.part"), path("big.iso"));
    feed->readEvents();
    ASSERT_EQ(withdrawn.size(), 1u);
    EXPECT_EQ(lastSamples[0]->totalBytes, 100);

    const int fd2 = ::open(path("other.crdownload").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    grow(fd2, 10);
    ::close(fd2);
    // Creation, growth and close are read in one go here; the download is still followed
    // afterwards, as its removal below withdraws it.
    feed->readEvents();
    std::filesystem::remove(path("other.crdownload"));
    feed->readEvents();
    ASSERT_EQ(withdrawn.size(), 2u);
    EXPECT_EQ(lastSamples[1]->totalBytes, std::nullopt); // cancelled: no total
}

TEST_F(InotifyProgressFeedTest, RenamedDownloadIsFollowedUnderItsNewName)
{
    // A browser starts under a placeholder name, renames the partial file once it
    // knows the real name, and gives it its final name when done.
    const int fd = ::open(path("Unconfirmed 1234.crdownload").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    grow(fd, 100);
    feed->readEvents();
    ASSERT_EQ(published, std::vector<std::string> {"copy-1@Downloads"});
    EXPECT_EQ(feed->sample("copy-1")->fileName, "Unconfirmed 1234");

    // From one partial name to another: the operation keeps its id and only the shown name
    // changes.
    std::filesystem::rename(path("Unconfirmed 1234.crdownload"), path("report.pdf.crdownload"));
    feed->readEvents();
    EXPECT_TRUE(withdrawn.empty()); // still downloading
    grow(fd, 200);
    feed->readEvents();
    auto s = feed->sample("copy-1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fileName, "report.pdf");
    EXPECT_EQ(s->kind, "NSProgressFileOperationKindDownloading");
    // 100 bytes before the rename and 200 after it, written through the same descriptor.
    EXPECT_EQ(s->completedBytes, 300);
    EXPECT_EQ(published.size(), 1u); // the same operation, not a new one

    ::close(fd);
    std::filesystem::rename(path("report.pdf.crdownload"), path("report.pdf"));
    // The close and the final rename are read together; the close alone would not have ended the
    // download.
    feed->readEvents();
    ASSERT_EQ(withdrawn, std::vector<std::string> {"copy-1"});
    ASSERT_TRUE(lastSamples[0]);
    EXPECT_EQ(lastSamples[0]->fileName, "report.pdf");
    EXPECT_EQ(lastSamples[0]->totalBytes, 300); // finished
    EXPECT_EQ(feed->followedCount(), 0u);
}

TEST_F(InotifyProgressFeedTest, RenamedCopyGoesOnAndMovedAwayEnds)
{
    const int fd = ::open(path("a.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    grow(fd, 100);
    feed->readEvents();
    ASSERT_EQ(published.size(), 1u);
    std::filesystem::rename(path("a.bin"), path("b.bin"));
    // The descriptor stays with the file through the rename, so this growth already belongs to
    // b.bin when both events are read.
    grow(fd, 100);
    feed->readEvents();
    EXPECT_TRUE(withdrawn.empty());
    EXPECT_EQ(feed->sample("copy-1")->fileName, "b.bin");
    EXPECT_EQ(feed->sample("copy-1")->completedBytes, 200);
    ::close(fd);
    feed->readEvents();
    ASSERT_EQ(withdrawn, std::vector<std::string> {"copy-1"}); // closed under its new name
    EXPECT_EQ(lastSamples[0]->totalBytes, 200);

    // Moved out of the watched folders: no pair comes; a copy stops there.
    const int fd2 = ::open(path("c.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd2, 0);
    grow(fd2, 100);
    feed->readEvents();
    ASSERT_EQ(published.size(), 2u);
    // The target lies in the parent folder, which is not watched, so only the departure is
    // reported. Where the file went is unknown, and the copy ends without a total.
    std::filesystem::rename(path("c.bin"), folder / "elsewhere.bin");
    feed->readEvents();
    EXPECT_EQ(withdrawn.size(), 2u);
    EXPECT_EQ(lastSamples[1]->totalBytes, std::nullopt);
    ::close(fd2);
}

TEST_F(InotifyProgressFeedTest, SourceLookupAnswersLater)
{
    // The copy's source, held open as a copying program does.
    folder.write("src/disk.img", std::string(5000, 's'));
    // Same file name as the copy and open for reading; its 5000 bytes are the total expected in
    // the end.
    const int source = ::open((folder / "src/disk.img").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    const int fd = ::open(path("disk.img").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    grow(fd, 1000);
    feed->readEvents();
    ASSERT_EQ(published.size(), 1u);
    // The lookup is started by a sample only once this much time has passed, so the clock moves
    // before the next one.
    time.advance(InotifyProgressFeed::kSourceLookupAfter);
    // The walk of /proc runs on the worker: the sample that starts it does not wait.
    EXPECT_EQ(feed->sample("copy-1")->totalBytes, std::nullopt);
    EXPECT_EQ(feed->pendingLookups(), 1u);
    QElapsedTimer clock; // waits for the worker's answer, at most 10 s
    clock.start();
    // Measured in real time, as the worker does not follow the fake clock. Events have to run for
    // its answer to arrive; if the wait runs out, the check of the total fails.
    while (feed->pendingLookups() > 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(feed->sample("copy-1")->totalBytes, 5000);
    ::close(fd);
    ::close(source);
}

TEST_F(InotifyProgressFeedTest, StopsGrowingForFiveSeconds)
{
    const int fd = ::open(path("stall.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    grow(fd, 10);
    feed->readEvents();
    ASSERT_EQ(published.size(), 1u);
    time.advance(3);
    // No readEvents() follows, so the feed has to notice this growth in its own timed check while
    // the clock advances. It happens at 3 s: at 6 s the pause is still under five seconds, at 9 s
    // it is over.
    grow(fd, 10);
    time.advance(3);
    EXPECT_TRUE(withdrawn.empty()); // it grew two seconds ago
    time.advance(3);
    EXPECT_EQ(withdrawn.size(), 1u);
    ::close(fd);
    EXPECT_EQ(time.activeTimerCount(), 0u); // nothing followed, nothing checked
}

TEST_F(InotifyProgressFeedTest, HiddenFilesAndFoldersAreNotCopies)
{
    const int fd = ::open(path(".hidden").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Growth would publish a file with an ordinary name, so it is the leading dot that keeps this
    // one out.
    grow(fd, 10);
    ::close(fd);
    std::filesystem::create_directory(path("sub"));
    feed->readEvents();
    EXPECT_TRUE(published.empty());
}

TEST_F(InotifyProgressFeedTest, WatchedFolderDeletedWhileFollowed)
{
    const int fd = ::open(path("a.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    grow(fd, 10);
    feed->readEvents();
    ASSERT_EQ(published.size(), 1u);
    ::close(fd);
    // Ends the first copy by its close, so that one of the two withdrawals expected below is
    // already recorded.
    feed->readEvents();
    const int fd2 = ::open(path("b.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    grow(fd2, 10);
    feed->readEvents();
    ASSERT_EQ(published.size(), 2u);
    ::close(fd2);
    // The close of b.bin is still unread, so its event and those of the vanishing folder are
    // handled in the same pass, and b.bin must be withdrawn exactly once.
    std::filesystem::remove_all(folder / "Downloads");
    feed->readEvents();
    EXPECT_EQ(feed->watchedCount(), 0u);
    EXPECT_EQ(feed->followedCount(), 0u);
    EXPECT_EQ(withdrawn.size(), 2u);
    // Watching it again while it is gone is harmless.
    feed->watch({folder / "Downloads"});
    EXPECT_EQ(feed->watchedCount(), 0u);
}

TEST_F(InotifyProgressFeedTest, AFolderListedAgainUnderAnotherSpellingStaysWatched)
{
    // Watched as "Downloads" so far; now only through a link to it.
    std::filesystem::create_directory_symlink(folder / "Downloads", folder / "Link");
    // inotify gives one watch per folder, not per path, so both spellings share a descriptor.
    // Dropping the old spelling must not remove the watch that the new one relies on.
    feed->watch({folder / "Link"});
    EXPECT_EQ(feed->watchedCount(), 1u);
    const int fd = ::open(path("big.iso.part").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    feed->readEvents();
    EXPECT_EQ(published.size(), 1u);
}

TEST_F(InotifyProgressFeedTest, AMovedFolderLeavesNoWatchBehind)
{
    // Compared as a difference, so watches held elsewhere in the process do not matter. A watch
    // follows the folder itself through a rename, so the kernel keeps it until the feed removes
    // it.
    const std::size_t before = kernelWatches();
    std::filesystem::rename(folder / "Downloads", folder / "Moved");
    feed->readEvents();
    EXPECT_EQ(feed->watchedCount(), 0u);
    EXPECT_EQ(kernelWatches(), before - 1);
}

TEST_F(InotifyProgressFeedTest, TenThousandFilesAtOnceStayBounded)
{
    std::vector<int> open;
    for (int i = 0; i < 10000; ++i) {
        const int fd = ::open(path("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // One file in ten grows, 1000 in all; the rest are merely created, which fills the
        // candidates and not the followed files.
        if (i % 10 == 0)
            grow(fd, 1);
        // The first 200 files stay open, so their operations cannot end by a close until the loop
        // below; the others are closed at once.
        if (open.size() < 200)
            open.push_back(fd);
        else
            ::close(fd);
        // Drains the queue every 500 files, which at a few events per file stays far below its
        // limit, so that no events are lost to an overflow.
        if (i % 500 == 0)
            feed->readEvents(); // the queue holds 16384 events by default
    }
    feed->readEvents();
    EXPECT_LE(feed->followedCount(), InotifyProgressFeed::kMaxFollowed);
    EXPECT_LE(feed->candidateCount(), InotifyProgressFeed::kMaxCandidates);
    for (int fd : open)
        ::close(fd);
    feed->readEvents();
    // Past the five seconds without growth, so whatever no close has ended is given up as stalled.
    // Each publication must then have its withdrawal.
    time.advance(10);
    EXPECT_EQ(feed->followedCount(), 0u);
    EXPECT_EQ(published.size(), withdrawn.size());
}

TEST(InotifyProgressFeedNames, PartialsAndIds)
{
    EXPECT_TRUE(InotifyProgressFeed::isPartialDownload("a.zip.part"));
    EXPECT_TRUE(InotifyProgressFeed::isPartialDownload("Unconfirmed 1.crdownload"));
    // Nothing stands before the suffix, so there would be no name left to show.
    EXPECT_FALSE(InotifyProgressFeed::isPartialDownload(".part"));
    EXPECT_EQ(InotifyProgressFeed::shownName("a.zip.part"), "a.zip");
    EXPECT_EQ(InotifyProgressFeed::shownName("a.zip"), "a.zip");
    // The number is written in base 36 with the digits 0-9 and then a-z: 35 is the last single
    // digit, z, and 36 = 1 * 36 + 0 becomes 10.
    EXPECT_EQ(InotifyProgressFeed::cardID(0), "copy-0");
    EXPECT_EQ(InotifyProgressFeed::cardID(35), "copy-z");
    EXPECT_EQ(InotifyProgressFeed::cardID(36), "copy-10");
}
