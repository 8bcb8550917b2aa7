#include "core/notifications/Bubble.h"

#include <gtest/gtest.h>

#include <system_error>

namespace {

using Watched = std::vector<WatchedApp>;
using Change = Bubble::Change;
using Reason = Refusal::Reason;
using Kept = Result<void, AtomicFile::Failure>;

AppNotification note(std::string id, std::string app, std::optional<std::string> title = std::nullopt)
{
    return AppNotification { .id = std::move(id), .app = std::move(app), .title = std::move(title), .date = 1000 };
}

std::vector<std::string> idsOf(const Bubble& bubble)
{
    std::vector<std::string> ids;
    for (const auto& n : bubble.items())
        ids.push_back(n.id);
    return ids;
}

class BubbleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bubble.load({ { "com.example.mail", "Mail" }, { "org.example.chat", "Chat" } });
        bubble.onWatchChange = [this](const Watched& list) -> Kept {
            told.push_back(list);
            return {};
        };
    }
    Bubble bubble;
    std::vector<Watched> told;
};

TEST(BubbleLoadTest, LoadKeepsTheListAsGivenAndTellsNoOne)
{
    Bubble bubble;
    int calls = 0;
    bubble.onWatchChange = [&](const Watched&) -> Kept {
        ++calls;
        return {};
    };
    const Watched list { { "a", "A" }, { "a", "A" }, { "B", "b" } };
    bubble.load(list);
    EXPECT_EQ(bubble.watched(), list);
    EXPECT_EQ(calls, 0);
}

TEST_F(BubbleTest, WatchIgnoresCaseAndKeepsTheFirstSpelling)
{
    EXPECT_EQ(*bubble.watch("COM.Example.Mail", "Other"), Change::nothing);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(bubble.watched().size(), 2u);
    EXPECT_TRUE(bubble.isWatching("com.EXAMPLE.mail"));
    EXPECT_FALSE(bubble.isWatching("com.example"));

    EXPECT_EQ(*bubble.watch("Net.Example.News", "News"), Change::made);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].back(), (WatchedApp { "Net.Example.News", "News" }));
    EXPECT_EQ(bubble.watched(), told[0]);
}

TEST_F(BubbleTest, UnwatchRemovesTheAppUnderItsStoredSpelling)
{
    ASSERT_TRUE(bubble.accept(note("m1", "com.example.mail"), false));
    ASSERT_TRUE(bubble.accept(note("c1", "org.example.chat"), false));
    ASSERT_TRUE(bubble.accept(note("m2", "com.example.mail"), false));

    EXPECT_EQ(*bubble.unwatch("COM.EXAMPLE.MAIL"), Change::made);
    EXPECT_EQ(bubble.watched(), (Watched { { "org.example.chat", "Chat" } }));
    EXPECT_EQ(idsOf(bubble), std::vector<std::string> { "c1" });
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 0);
    EXPECT_EQ(bubble.unreadCount("org.example.chat"), 1);
    ASSERT_EQ(told.size(), 1u);

    EXPECT_EQ(*bubble.unwatch("never.watched"), Change::nothing); // told anyway, with the unchanged list
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], bubble.watched());
}

TEST_F(BubbleTest, AcceptStoresWatchedNotificationsNewestFirst)
{
    struct Case {
        const char* name;
        AppNotification note;
        bool open;
        bool accepted;
    };
    auto named = note("n3", "org.example.chat");
    named.appName = "Chat Beta";
    const Case kCases[] = {
        { "watched", note("n1", "com.example.mail"), false, true },
        { "another spelling", note("n2", "COM.Example.Mail"), false, true },
        { "unwatched", note("x", "com.example.other"), false, false },
        { "id already held", note("n1", "org.example.chat"), false, false },
        { "sheet open on the app", named, true, true },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bubble.accept(c.note, c.open), c.accepted);
    }
    EXPECT_EQ(idsOf(bubble), (std::vector<std::string> { "n3", "n2", "n1" }));
    // Stored under the watched spelling, named after the watched app unless named.
    EXPECT_EQ(bubble.items()[1].app, "com.example.mail");
    EXPECT_EQ(bubble.items()[1].appName, "Mail");
    EXPECT_EQ(bubble.items()[0].appName, "Chat Beta");
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 2);
    EXPECT_EQ(bubble.unreadCount("COM.Example.Mail"), 0) << "counts are kept under the stored key only";
    EXPECT_EQ(bubble.unreadCount("org.example.chat"), 0) << "read at once while the sheet shows it";
    EXPECT_EQ(bubble.unread(), 1);
    EXPECT_EQ(bubble.unreadApps(), std::set<std::string> { "com.example.mail" });
}

TEST_F(BubbleTest, KeepsTheNewestHundred)
{
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE(bubble.accept(note("n" + std::to_string(i), "com.example.mail"), false));
    ASSERT_EQ(bubble.items().size(), Bubble::kItemCap);
    EXPECT_EQ(bubble.items().front().id, "n100");
    EXPECT_EQ(bubble.items().back().id, "n1");
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 101) << "dropping the oldest does not lower the count";
    // The dropped id is no longer held, so it is accepted again.
    EXPECT_TRUE(bubble.accept(note("n0", "com.example.mail"), false));
}

TEST_F(BubbleTest, MarkReadAndTake)
{
    ASSERT_TRUE(bubble.accept(note("m1", "com.example.mail"), false));
    ASSERT_TRUE(bubble.accept(note("m2", "com.example.mail"), false));
    ASSERT_TRUE(bubble.accept(note("m3", "com.example.mail"), true));
    ASSERT_TRUE(bubble.accept(note("c1", "org.example.chat"), false));
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 2);

    auto taken = bubble.take("m2");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, "m2");
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 1);
    EXPECT_FALSE(bubble.take("m2"));

    // The last notification of an app takes its count with it.
    EXPECT_TRUE(bubble.take("c1"));
    EXPECT_EQ(bubble.unreadCount("org.example.chat"), 0);
    EXPECT_TRUE(bubble.take("m1"));
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 0);
    EXPECT_EQ(idsOf(bubble), std::vector<std::string> { "m3" });

    ASSERT_TRUE(bubble.accept(note("m4", "com.example.mail"), false));
    ASSERT_TRUE(bubble.accept(note("c2", "org.example.chat"), false));
    bubble.markRead("COM.EXAMPLE.MAIL"); // exact key only
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 1);
    bubble.markRead("com.example.mail");
    EXPECT_EQ(bubble.unreadCount("com.example.mail"), 0);
    EXPECT_EQ(bubble.unread(), 1);
    bubble.markAllRead();
    EXPECT_EQ(bubble.unread(), 0);
    EXPECT_EQ(bubble.items().size(), 3u) << "reading removes nothing";
}

TEST_F(BubbleTest, AnnouncesEveryAssignmentAfterStoringIt)
{
    int changes = 0;
    std::vector<Watched> watchedSeen;
    const Connection changed = bubble.changed.connect([&] { ++changes; });
    const Connection watched = bubble.watchedChanged.connect([&](const Watched& list) {
        EXPECT_EQ(list, bubble.watched());
        watchedSeen.push_back(list);
    });

    EXPECT_TRUE(bubble.watch("a", "A"));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(watchedSeen.size(), 1u);
    EXPECT_EQ(watchedSeen[0].back().bundleID, "a");

    EXPECT_FALSE(bubble.accept(note("x", "nobody"), false));
    EXPECT_EQ(*bubble.watch("A", "A"), Change::nothing);
    EXPECT_EQ(changes, 1) << "refusals change nothing";

    EXPECT_TRUE(bubble.accept(note("a1", "a"), false));
    EXPECT_EQ(changes, 3) << "items, then the unread counts";

    changes = 0;
    EXPECT_EQ(*bubble.unwatch("zzz"), Change::nothing);
    EXPECT_EQ(changes, 3) << "an unwatch assigns all three, even when nothing matches";
    EXPECT_EQ(watchedSeen.size(), 2u);
}

} // namespace

TEST(BubbleCapTest, WatchesAtMostTheBoundAndLoadKeepsTheFirstOnes)
{
    Bubble bubble;
    int saves = 0;
    bubble.onWatchChange = [&](const std::vector<WatchedApp>&) -> Kept {
        ++saves;
        return {};
    };
    for (std::size_t n = 0; n < Bubble::kWatchCap; ++n)
        ASSERT_TRUE(bubble.watch("app" + std::to_string(n), "App"));
    EXPECT_TRUE(bubble.isFull());
    const auto refused = bubble.watch("one.more", "More");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (Refusal {Reason::tooManyWatched,
                                         "cannot watch one.more: 32 apps are watched already, the most there can be"}));
    EXPECT_EQ(bubble.watched().size(), Bubble::kWatchCap);
    EXPECT_EQ(saves, static_cast<int>(Bubble::kWatchCap));
    EXPECT_TRUE(bubble.unwatch("app0"));
    EXPECT_FALSE(bubble.isFull());
    EXPECT_TRUE(bubble.watch("one.more", "More"));

    std::vector<WatchedApp> many;
    for (int n = 0; n < 40; ++n)
        many.push_back({"m" + std::to_string(n), "M"});
    bubble.load(many);
    ASSERT_EQ(bubble.watched().size(), Bubble::kWatchCap);
    EXPECT_EQ(bubble.watched().back().bundleID, "m31");
}

namespace {

// A stand-in for the watch file on a disk that can fill up: what it holds is what
// the next start reads.
struct Disk {
    Watched saved;
    bool full = false;
    int writes = 0;

    void attach(Bubble& bubble)
    {
        bubble.onWatchChange = [this](const Watched& list) -> Kept {
            ++writes;
            if (full)
                return AtomicFile::Failure {AtomicFile::Failure::Step::write,
                                            std::make_error_code(std::errc::no_space_on_device), "/x/watch.json",
                                            "the watched apps"};
            saved = list;
            return {};
        };
    }
};

} // namespace

TEST(BubbleSaveTest, AWatchTheFileCouldNotTakeIsNotMadeAndTheSameWatchSavesItLater)
{
    Bubble bubble;
    Disk disk;
    disk.attach(bubble);
    bubble.load({ { "a", "A" } });
    disk.saved = bubble.watched();
    int announced = 0;
    const Connection changed = bubble.changed.connect([&] { ++announced; });

    disk.full = true;
    const auto refused = bubble.watch("b", "B");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, Reason::notSaved);
    EXPECT_EQ(refused.error().message, "could not save the watched apps: /x/watch.json: "
                                           + std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_FALSE(bubble.isWatching("b"));
    EXPECT_EQ(bubble.watched(), disk.saved);
    EXPECT_EQ(announced, 0) << "nothing was shown that the file does not hold";

    disk.full = false;
    EXPECT_TRUE(bubble.watch("b", "B")) << "the same watch, once space returns";
    EXPECT_EQ(disk.saved, (Watched { { "a", "A" }, { "b", "B" } }));
    EXPECT_EQ(bubble.watched(), disk.saved);
}

TEST(BubbleSaveTest, AnUnwatchTheFileCouldNotTakeKeepsTheAppItsNotesAndCount)
{
    Bubble bubble;
    Disk disk;
    disk.attach(bubble);
    bubble.load({ { "a", "A" }, { "b", "B" } });
    disk.saved = bubble.watched();
    ASSERT_TRUE(bubble.accept(note("a1", "a"), false));

    disk.full = true;
    const auto refused = bubble.unwatch("A");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, Reason::notSaved);
    EXPECT_EQ(bubble.watched(), disk.saved) << "it would come back at the next start";
    EXPECT_EQ(idsOf(bubble), std::vector<std::string> { "a1" });
    EXPECT_EQ(bubble.unreadCount("a"), 1);

    disk.full = false;
    EXPECT_EQ(*bubble.unwatch("A"), Change::made);
    EXPECT_EQ(disk.saved, (Watched { { "b", "B" } }));
    EXPECT_EQ(bubble.watched(), disk.saved);
    EXPECT_TRUE(bubble.items().empty());
}

TEST(BubbleSaveTest, AnEmptyOrBlankAppIsNeitherWatchedNorSaved)
{
    Bubble bubble;
    Disk disk;
    disk.attach(bubble);
    for (const char* app : { "", " ", "\t\n", "\xE2\x80\x83" /* em space */ }) {
        SCOPED_TRACE(testing::PrintToString(app));
        const auto refused = bubble.watch(app, "Empty");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), (Refusal {Reason::blankApp, R"("app" must not be empty or blank)"}));
    }
    EXPECT_TRUE(bubble.watched().empty());
    EXPECT_EQ(disk.writes, 0);
}
