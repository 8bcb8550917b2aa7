/*
 * Checks when two notifications count as the same and how a Bubble presents them. Accepted
 * notifications are grouped by app, and within a group those with the same texts collapse into one
 * entry with a count. The second test feeds a bubble seven notifications and follows them through
 * groups, entries and totals.
 */
#include "core/notifications/NoteGroup.h"

#include "core/notifications/Bubble.h"

#include <gtest/gtest.h>

namespace {

// The date is the same for all of them, so the order in a bubble can only come from the order of
// the accept() calls.
AppNotification note(std::string id, std::string app, std::optional<std::string> title = std::nullopt)
{
    return AppNotification { .id = std::move(id), .app = std::move(app), .title = std::move(title), .date = 1000 };
}

TEST(NoteGroupTest, SameContent)
{
    using Text = std::optional<std::string>;
    struct Case {
        const char* name;
        Text title1, subtitle1, body1, title2, subtitle2, body2;
        bool same;
    };
    // An absent text differs from an empty one, and case matters. The last row compares "e" plus a
    // combining accent with the single composed letter: different bytes, but canonically
    // equivalent in Unicode and therefore the same.
    const Case kCases[] = {
        { "all absent", {}, {}, {}, {}, {}, {}, true },
        { "all equal", "t", "s", "b", "t", "s", "b", true },
        { "absent and empty title", {}, {}, {}, "", {}, {}, false },
        { "different subtitle", "t", "s", {}, "t", "S", {}, false },
        { "different body", "t", {}, "b", "t", {}, "c", false },
        { "canonically equal body", {}, {}, "e\xCC\x81", {}, {}, "\xC3\xA9", true },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The ids and apps differ in every row, so a result of true also shows that neither is
        // compared.
        auto a = note("1", "x");
        a.title = c.title1;
        a.subtitle = c.subtitle1;
        a.body = c.body1;
        auto b = note("2", "y");
        b.title = c.title2;
        b.subtitle = c.subtitle2;
        b.body = c.body2;
        EXPECT_EQ(NoteGroup::sameContent(a, b), c.same);
    }
}

TEST(NoteGroupTest, BubbleGroupsCollapseIdenticalNotifications)
{
    Bubble bubble;
    bubble.load({ { "com.example.mail", "Mail" }, { "org.example.chat", "Chat" } });
    auto a1 = note("a1", "com.example.mail", "Hi");
    a1.body = "Lunch?";
    auto b1 = note("b1", "org.example.chat", "Ping");
    auto a2 = a1;
    a2.id = "a2";
    auto a3 = note("a3", "com.example.mail", "");        // an empty title is not an absent one
    auto a4 = note("a4", "com.example.mail");
    auto a5 = note("a5", "com.example.mail", "Caf\xC3\xA9"); // the same text, composed
    auto a6 = note("a6", "com.example.mail", "Cafe\xCC\x81"); // and decomposed
    // A newly accepted item goes to the front, so the list is fed from oldest to newest.
    for (const auto* n : { &a6, &a5, &a4, &a3, &a2, &b1, &a1 })
        ASSERT_TRUE(bubble.accept(*n, false));
    // items, newest first: a1, b1, a2, a3, a4, a5, a6

    const auto groups = bubble.groups();
    // The mail group comes first because a1 is the newest item. b1 lies between a1 and a2 but does
    // not keep them from collapsing, since grouping by app happens across the whole list.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].app, "com.example.mail");
    EXPECT_EQ(groups[0].appName, "Mail");
    ASSERT_EQ(groups[0].entries.size(), 4u);
    // The newest of the identical notifications stands for the entry: a1 for a1 and a2, a5 for a5
    // and a6.
    EXPECT_EQ(groups[0].entries[0].note.id, "a1");
    EXPECT_EQ(groups[0].entries[0].count, 2);
    EXPECT_EQ(groups[0].entries[1].note.id, "a3");
    EXPECT_EQ(groups[0].entries[2].note.id, "a4");
    EXPECT_EQ(groups[0].entries[3].note.id, "a5");
    EXPECT_EQ(groups[0].entries[3].count, 2);
    EXPECT_EQ(groups[0].latest().note.id, "a1");
    EXPECT_EQ(groups[0].earlier().size(), 3u);
    // total() counts notifications, 2 + 1 + 1 + 2 = 6, while earlier() counts the entries after
    // the latest, 4 - 1 = 3.
    EXPECT_EQ(groups[0].total(), 6);
    EXPECT_EQ(groups[1].app, "org.example.chat");
    EXPECT_EQ(groups[1].entries.size(), 1u);
    EXPECT_EQ(groups[1].total(), 1);
}

} // namespace
