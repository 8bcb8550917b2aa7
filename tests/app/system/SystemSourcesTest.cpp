/*
 * Drives SystemSources through hand-operated fakes and reads the result from the widget store and
 * the captured error output. The fixture's start() makes the fakes, lets the test fill them, then
 * builds and starts the sources, so the first readings are already in when it returns. After that
 * a test changes a fake or advances the fake clock and looks cards up by id, such as "usb-7" or
 * "disk-uuid-Data". Repeats, minute checks and copy polls come due only when the clock is
 * advanced, which is why the tests can state exact seconds.
 */
#include "app/system/SystemSources.h"

#include "tests/app/system/SystemFakes.h"
#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::int64_t kGB = 1'000'000'000;

// Describes a 100 GB volume by its used share, turning it into the bytes left: 0.85 used leaves
// about 15 GB. The "uuid-" prefix on the name is what later shows up in card ids like
// "disk-uuid-Data".
VolumeUsage volume(std::string name, double used, bool internal = true)
{
    return VolumeUsage {"uuid-" + name, name, 100 * kGB, static_cast<std::int64_t>((1 - used) * 100 * kGB), internal};
}

class SystemSourcesTest : public ::testing::Test {
protected:
    // Builds and starts the sources with what the fakes hold at that moment.
    void start(std::function<void()> before = {})
    {
        // The platform has to exist before the callback runs, because it creates the fakes the
        // callback fills through the machine's pointers.
        auto platform = machine.platform();
        if (before)
            before();
        sources = std::make_unique<SystemSources>(store, time, std::move(platform));
        sources->start();
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto& w : store.widgets())
            out.push_back(w.id);
        return out;
    }

    // Counts occurrences anywhere in the output, not only at line starts, so the prefix must be
    // text that appears once per line.
    std::size_t countLines(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (std::size_t pos = 0; (pos = machine.standardError.find(prefix, pos)) != std::string::npos; ++pos)
            ++n;
        return n;
    }

    WidgetStore store;
    FakeTimeSource time;
    FakeMachine machine;
    // Declared last so that it is destroyed first, while the store, clock and machine it works
    // with are still alive.
    std::unique_ptr<SystemSources> sources;
};

} // namespace

TEST_F(SystemSourcesTest, BatteryChargesDropsLowAndFills)
{
    start([&] { machine.power->battery = PowerReading {50, false, false}; });
    EXPECT_EQ(sources->hostSymbol(), "laptopcomputer");
    EXPECT_NE(machine.standardError.find("sorvane: power PowerReading(percent: 50, onAC: false, charging: false, "
                                         "minutesToFull: nil, minutesToEmpty: nil)\n"),
              std::string::npos);
    EXPECT_TRUE(store.widgets().empty());

    machine.power->change(PowerReading {50, true, true, 90});
    ASSERT_NE(store.widget("power-charge"), nullptr);
    EXPECT_EQ(store.widget("power-charge")->title, "Charging");

    // Time passes and the store is pruned by hand before the battery fills; the step from 99
    // charging to 100 not charging then leaves the full card and no charge card.
    time.advance(9);
    store.prune(time.wallTime());
    machine.power->change(PowerReading {99, true, true});
    machine.power->change(PowerReading {100, true, false});
    EXPECT_EQ(store.widget("power-charge"), nullptr);
    ASSERT_NE(store.widget("power-full"), nullptr);

    // The fourth value is skipped with nullopt to reach the fifth, the minutes to empty. One jump
    // from 100 to 19 is enough for the low card, and plugging in at the same 19 takes it away.
    machine.power->change(PowerReading {19, false, false, std::nullopt, 40});
    ASSERT_NE(store.widget("power-low"), nullptr);
    EXPECT_EQ(store.widget("power-low")->title, "Battery at 19%");
    machine.power->change(PowerReading {19, true, true});
    EXPECT_EQ(store.widget("power-low"), nullptr);
    // One line per reading, changes or not.
    EXPECT_EQ(countLines("sorvane: power "), 6u); // the start reading and five changes
}

TEST_F(SystemSourcesTest, NoBatteryMeansDesktopAndNoPowerLines)
{
    // The fresh fake holds no battery reading, so read() gives nullopt.
    start();
    EXPECT_EQ(sources->hostSymbol(), "desktopcomputer");
    EXPECT_EQ(countLines("sorvane: power"), 0u);
    machine.usb->send({"add", "/d/1-1", 731, "Magic Mouse"});
    ASSERT_NE(store.widget("usb-731"), nullptr);
    // The far end of the card shows the host's symbol, and the near end one picked for the device.
    EXPECT_EQ(store.widget("usb-731")->to->symbol, "desktopcomputer");
    EXPECT_EQ(store.widget("usb-731")->from->symbol, "computermouse");
}

TEST_F(SystemSourcesTest, DevicePulledWithinTheRepeat)
{
    start();
    machine.usb->send({"add", "/d/1-2", 7, "SanDisk Extreme"});
    EXPECT_EQ(ids(), std::vector<std::string> {"usb-7"});
    time.advance(1);
    // The removal record carries no name, so the title checked below has to come from what the add
    // record said.
    machine.usb->send({"remove", "/d/1-2", 7, std::nullopt});
    EXPECT_EQ(ids(), std::vector<std::string> {"usb-gone-7"});
    EXPECT_EQ(store.widget("usb-gone-7")->title, "SanDisk Extreme");
    // One second plus these two makes three since the add, by which time the repeat has posted
    // even though the device is gone.
    time.advance(2); // the second post comes all the same
    ASSERT_NE(store.widget("usb-7"), nullptr);
    EXPECT_EQ(store.widget("usb-7")->title, "Connected");
}

TEST_F(SystemSourcesTest, AHungVolumeReadDoesNotHoldUsbCardsBack)
{
    start();
    // Set after start(), so the reads made while starting were answered at once and only those for
    // the device are held.
    machine.volumes->hold = true;
    machine.volumes->volumes = {volume("SanDisk", 0.5, false)};
    machine.usb->send({"add", "/d/1-4", 9, "SanDisk Extreme"});
    EXPECT_EQ(store.widget("usb-9"), nullptr); // waiting for the volumes
    time.advance(SystemSources::kVolumeWait);
    ASSERT_NE(store.widget("usb-9"), nullptr);
    EXPECT_EQ(store.widget("usb-9")->value, std::nullopt); // as for an unreadable list
    // The answer that comes at last posts nothing more.
    const std::size_t updates = store.widgets().size();
    // The exchange empties `held` before the loop, so an answer that leads to another read adds to
    // a fresh vector instead of the one being walked.
    for (auto& done : std::exchange(machine.volumes->held, {}))
        done(machine.volumes->volumes);
    EXPECT_EQ(store.widget("usb-9")->value, std::nullopt);
    EXPECT_EQ(store.widgets().size(), updates);
}

TEST_F(SystemSourcesTest, DeviceRepeatFindsItsNewVolume)
{
    start();
    machine.usb->send({"add", "/d/1-3", 8, "SanDisk Extreme"});
    EXPECT_FALSE(store.widget("usb-8")->value.has_value());
    // The volume appears only after the first post and differs in case from the device name, yet
    // the repeat three seconds after the add matches them. Its 60 GB left of 100 give the value
    // 0.4.
    machine.volumes->volumes = {volume("SANDISK", 0.4, false)};
    time.advance(3);
    ASSERT_TRUE(store.widget("usb-8")->value.has_value());
    EXPECT_NEAR(*store.widget("usb-8")->value, 0.4, 1e-9);
    // Removed after the repeat.
    time.advance(1);
    machine.usb->send({"remove", "/d/1-3", 8, std::nullopt});
    EXPECT_EQ(ids(), std::vector<std::string> {"usb-gone-8"});
    // With the repeat already delivered, the removal leaves nothing scheduled.
    EXPECT_EQ(sources->pendingUsbRepeats(), 0u);
}

TEST_F(SystemSourcesTest, DevicePresentAtStartThenRemovedAndRootHubs)
{
    start([&] {
        // Devices present at start post no card but are remembered. The trailing true marks a root
        // hub, which shows no card on arrival or removal either.
        machine.usb->present = {{"", "/d/usb1", 1, "xHCI Host Controller", true}, {"", "/d/1-4", 12, "USB Keyboard"}};
    });
    EXPECT_TRUE(store.widgets().empty());
    machine.usb->send({"add", "/d/usb2", 1, "xHCI Host Controller", true});
    machine.usb->send({"remove", "/d/usb1", 1, std::nullopt, true});
    EXPECT_TRUE(store.widgets().empty());
    machine.usb->send({"remove", "/d/1-4", 12, std::nullopt});
    EXPECT_EQ(ids(), std::vector<std::string> {"usb-gone-12"});
    // The removal had no name, so this one was kept from the list read at start.
    EXPECT_EQ(store.widget("usb-gone-12")->title, "USB Keyboard");
    // Hubs and nameless devices never show.
    machine.usb->send({"add", "/d/1-5", 13, "4-Port USB 3.0 Hub"});
    machine.usb->send({"add", "/d/1-6", 14, std::nullopt});
    // The one card is still "usb-gone-12"; neither the hub nor the nameless device added to it.
    EXPECT_EQ(store.widgets().size(), 1u);
}

TEST_F(SystemSourcesTest, DiskCardAcrossTheThresholdWithTheMinuteCheck)
{
    start([&] { machine.volumes->volumes = {volume("Data", 0.5)}; });
    EXPECT_NE(machine.standardError.find("sorvane: disk [\"Data 50%\"]\n"), std::string::npos);
    EXPECT_TRUE(store.widgets().empty());

    machine.volumes->volumes = {volume("Data", 0.85)};
    // The new figure is not noticed until the check at 60 seconds: nothing at 59, the card one
    // second later.
    time.advance(59);
    EXPECT_TRUE(store.widgets().empty());
    time.advance(1);
    ASSERT_NE(store.widget("disk-uuid-Data"), nullptr);
    EXPECT_EQ(store.widget("disk-uuid-Data")->title, "Data is 85% full");

    // Held while a menu is open, checked once when it closes.
    machine.volumes->volumes = {volume("Data", 0.7)};
    time.setModal(true);
    // Two minute checks fall due in this span but are held, so the card stays although the volume
    // is down to 70%. Leaving the modal state runs one check within setModal(false), and the card
    // goes without the clock moving.
    time.advance(120);
    EXPECT_NE(store.widget("disk-uuid-Data"), nullptr);
    time.setModal(false);
    EXPECT_EQ(store.widget("disk-uuid-Data"), nullptr);
}

TEST_F(SystemSourcesTest, MountsAppearingAndVanishing)
{
    start();
    // Starting the sources may read the volumes too, so the count is compared with this one rather
    // than with zero.
    const int before = machine.volumes->reads;
    machine.volumes->volumes = {volume("Backup", 0.95, false)};
    machine.mounts->change();
    EXPECT_GT(machine.volumes->reads, before);
    ASSERT_NE(store.widget("disk-uuid-Backup"), nullptr);
    EXPECT_EQ(store.widget("disk-uuid-Backup")->symbol, "externaldrive");
    // A volume that is gone from the list takes its card with it, just as one that has dropped
    // below the threshold does.
    machine.volumes->volumes.clear();
    machine.mounts->change();
    EXPECT_EQ(store.widget("disk-uuid-Backup"), nullptr);
    EXPECT_NE(machine.standardError.find("sorvane: disk []\n"), std::string::npos);
}

TEST_F(SystemSourcesTest, ClosedDiskCardStaysAwayUntilItFillsMore)
{
    start([&] { machine.volumes->volumes = {volume("Data", 0.85)}; });
    ASSERT_NE(store.widget("disk-uuid-Data"), nullptr);
    // Closing at 85% sets the mark for coming back: 89% is four points more and stays away, 90% is
    // five and shows again.
    store.dismiss("disk-uuid-Data", time.wallTime());
    store.dismiss("usb-1", time.wallTime()); // another kind passes through
    EXPECT_EQ(store.widget("disk-uuid-Data"), nullptr);

    machine.volumes->volumes = {volume("Data", 0.89)};
    // Goes past the store's own grace time and at least one minute check, so it is the five-point
    // rule and not the grace that keeps the card away.
    time.advance(store.graceSeconds() + 60);
    store.prune(time.wallTime());
    EXPECT_EQ(store.widget("disk-uuid-Data"), nullptr); // not 5 points above the closing yet
    machine.volumes->volumes = {volume("Data", 0.90)};
    time.advance(60);
    ASSERT_NE(store.widget("disk-uuid-Data"), nullptr);
    EXPECT_EQ(store.widget("disk-uuid-Data")->title, "Data is 90% full");
}

// The store outlives the sources: a card closed after they have gone reaches nothing.
TEST_F(SystemSourcesTest, ACardClosedAfterTheSourcesHaveGoneReachesNothing)
{
    start([&] { machine.volumes->volumes = {volume("Data", 0.85)}; });
    ASSERT_NE(store.widget("disk-uuid-Data"), nullptr);
    // The platform was moved into the sources, so the machine's pointers must not be used after
    // this; only the store and the clock are touched.
    sources.reset();
    store.dismiss("disk-uuid-Data", time.wallTime());
    EXPECT_EQ(store.widget("disk-uuid-Data"), nullptr);
}

TEST_F(SystemSourcesTest, ThresholdFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> value;
        double used;
        bool card;
    };
    // The default lies between the two bare cases: 0.79 used shows no card and 0.81 does. Text
    // that is no number and an empty value both fall back to it. So does " 0.5": had the leading
    // space been accepted, 0.6 used would have shown a card.
    const Case kCases[] = {
        {"0.9", 0.85, false}, {"0.5", 0.55, true}, {"abc", 0.81, true}, {"", 0.81, true},
        {std::nullopt, 0.79, false}, {" 0.5", 0.6, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value.value_or("(missing)"));
        // A new store and machine for each case keep cards and variables from carrying over; only
        // the clock is shared.
        WidgetStore fresh;
        FakeMachine m;
        if (c.value)
            m.environment["SORVANE_DISK_THRESHOLD"] = *c.value;
        auto platform = m.platform();
        m.volumes->volumes = {volume("Data", c.used)};
        SystemSources s(fresh, time, std::move(platform));
        s.start();
        EXPECT_EQ(fresh.widget("disk-uuid-Data") != nullptr, c.card);
    }
}

TEST_F(SystemSourcesTest, NothingOnANetworkOrFuseMountIsLookedAtForCopies)
{
    // A server gone quiet would hang the directory test and the watch: the folders
    // under such a mount are left out before either.
    auto platform = machine.platform();
    machine.volumes->unreliable = {"/net/share", "/home/a/Music"};
    std::vector<std::string> asked;
    // One folder under the mount, one that merely begins with the same letters, and the mount
    // itself. "/home/a/Music" is covered by the home folder the fake platform sets.
    platform.copies.extra = {"/net/share/in", "/net/shared", "/net/share"};
    // Replaces the fake's test that accepts everything, recording which paths are asked about,
    // since asking is what could hang.
    platform.copies.isDirectory = [&](const std::string& path) {
        asked.push_back(path);
        return true;
    };
    sources = std::make_unique<SystemSources>(store, time, std::move(platform));
    sources->start();
    for (const char* path : {"/net/share/in", "/net/share", "/home/a/Music"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), path), 0);
        EXPECT_EQ(std::count(machine.files->watched.begin(), machine.files->watched.end(), path), 0);
    }
    // The extra folders come after the standard ones, so the one that is kept stands last.
    EXPECT_EQ(machine.files->watched.back(), "/net/shared"); // only a longer name, not under it
    EXPECT_EQ(std::count(machine.files->watched.begin(), machine.files->watched.end(), "/home/a/Downloads"), 1);
}

TEST_F(SystemSourcesTest, CopiesFollowedPolledAndFinished)
{
    // Mount points are watched as well and come at the end of the list, where the checks look for
    // this one.
    start([&] { machine.volumes->points = {"/media/a/Stick"}; });
    machine.environment.clear();
    EXPECT_EQ(machine.files->watched.back(), "/media/a/Stick");

    FileProgressSnapshot s;
    s.kind = "NSProgressFileOperationKindCopying";
    s.fileName = "Holiday.mov";
    s.completedBytes = 1'500'000;
    s.totalBytes = 3'000'000;
    s.folderName = "Desktop";
    machine.files->publish("copy-1", s);
    EXPECT_EQ(sources->copies()->followingCount(), 1u);
    EXPECT_TRUE(sources->copies()->isPolling());
    // The copy is followed and polled from the moment it is published, but its card waits: none
    // after half a second, one after a full second.
    time.advance(0.5);
    EXPECT_TRUE(store.widgets().empty());
    time.advance(0.5);
    ASSERT_NE(store.widget("copy-1"), nullptr);
    EXPECT_EQ(store.widget("copy-1")->title, "Copying “Holiday.mov”");
    s.completedBytes = 3'000'000;
    // Changes the operation without publishing it again; withdraw() signals before erasing, so the
    // finished state can still be sampled.
    machine.files->operations["copy-1"] = s;
    machine.files->withdraw("copy-1");
    ASSERT_NE(store.widget("copy-1"), nullptr);
    EXPECT_EQ(store.widget("copy-1")->detail, "Done · 3.0 MB");
    EXPECT_FALSE(sources->copies()->isPolling());

    // Short operations leave no card; a mount change refreshes the folders.
    machine.files->publish("copy-2", s);
    // 0.6 seconds is short of the full second at which the first copy had its card, so this one
    // ends unseen.
    time.advance(0.6);
    machine.files->withdraw("copy-2");
    EXPECT_EQ(store.widget("copy-2"), nullptr);
    machine.volumes->points = {};
    // Runs the mount listeners, which fetch the mount points again; the stick is no longer among
    // them and drops out of the watched folders.
    machine.mounts->change();
    EXPECT_NE(machine.files->watched.back(), "/media/a/Stick");
}

TEST(SystemSourcesCopyTest, ReportLineAndExtraFolders)
{
    HUDWidget w;
    w.symbol = "doc.on.doc";
    w.value = 0.42;
    w.detail = "1.2 GB of 3.0 GB";
    EXPECT_EQ(CopySource::reportLine(w), "copy card: doc.on.doc 42% [1.2 GB of 3.0 GB]");
    // An empty widget still gives a complete line: a dash for the symbol, 0% for the value and
    // empty brackets for the detail.
    EXPECT_EQ(CopySource::reportLine(HUDWidget {}), "copy card: - 0% []");
    // The empty piece between the two colons is dropped. Null, as for an unset variable, and ""
    // both give no folders.
    EXPECT_EQ(CopySource::extraFolders("/tmp/in::/tmp/out"), (std::vector<std::string> {"/tmp/in", "/tmp/out"}));
    EXPECT_TRUE(CopySource::extraFolders(nullptr).empty());
    EXPECT_TRUE(CopySource::extraFolders("").empty());
}
