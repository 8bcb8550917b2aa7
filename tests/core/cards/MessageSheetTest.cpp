/*
 * Checks what a message sheet shows and where its rows stand. An app ID is chosen first, then
 * looked up among the watched apps and note groups to give the title, the empty text and the
 * entries. placedRows() takes the row heights, scroll offset and overscroll stretch, and returns
 * only the rows visible enough to draw.
 */
#include "core/cards/MessageSheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MessageSheetTest, ClosingSheetKeepsShowingItsApp)
{
    const std::optional<std::string> a = "a", b = "b", none;
    // With true the second argument is used even when it is empty. With false the third fills in
    // if the second is empty, so the content doesn't vanish during closing.
    EXPECT_EQ(MessageSheet::appID(true, a, b), a);
    EXPECT_EQ(MessageSheet::appID(true, none, b), none);
    EXPECT_EQ(MessageSheet::appID(false, a, b), a);
    EXPECT_EQ(MessageSheet::appID(false, none, b), b);
    EXPECT_EQ(MessageSheet::appID(false, none, none), none);
}

TEST(MessageSheetTest, AppAndEntriesMatchExactly)
{
    const std::vector<WatchedApp> watched{{"org.Chat", "Chat"}, {"org.Mail", "Mail"}};
    EXPECT_EQ(MessageSheet::appOf("org.Mail", watched)->name, "Mail");
    // The comparison is case-sensitive, and no match gives an empty result.
    EXPECT_FALSE(MessageSheet::appOf("org.mail", watched));
    EXPECT_FALSE(MessageSheet::appOf(std::nullopt, watched));

    NoteGroup g{"org.Chat", "Chat", {{AppNotification{.id = "1", .app = "org.Chat"}, 2}}};
    const std::vector<NoteGroup> groups{g};
    EXPECT_EQ(MessageSheet::entriesOf("org.Chat", groups).size(), 1u);
    EXPECT_TRUE(MessageSheet::entriesOf("org.chat", groups).empty());
    EXPECT_TRUE(MessageSheet::entriesOf(std::nullopt, groups).empty());
}

TEST(MessageSheetTest, TitleAndEmptyText)
{
    const WatchedApp chat{"org.Chat", "Chat"};
    EXPECT_EQ(MessageSheet::title(chat), "Chat");
    EXPECT_EQ(MessageSheet::title(std::nullopt), "Messages");
    EXPECT_EQ(MessageSheet::emptyText(chat), "Nothing yet.\nWhat Chat says will gather here.");
    EXPECT_EQ(MessageSheet::emptyText(std::nullopt), "Nothing yet.\nWhat it says will gather here.");
}

TEST(MessageSheetTest, RowsOnTheCurve)
{
    const std::vector<double> heights{38, 47};
    const auto rows = MessageSheet::placedRows(heights, 0, 0);
    ASSERT_EQ(rows.size(), 2u);
    // Centres 49 and 97.5 in content space: dy = centre + 46 - 120.
    EXPECT_DOUBLE_EQ(rows[0].row.dy, -25);
    // The content starts 30 down, so this centre is 30 + 38 + 6 + 23.5 = 97.5. A stretch is simply
    // added to dy, as the -15 below shows.
    EXPECT_DOUBLE_EQ(rows[1].row.dy, 23.5);
    const auto stretched = MessageSheet::placedRows(heights, 0, 10);
    EXPECT_DOUBLE_EQ(stretched[0].row.dy, -15);
}

TEST(MessageSheetTest, FadedRowsAreNotBuilt)
{
    // Twenty rows of 38: the later ones lie beyond 118 below the centre.
    const std::vector<double> heights(20, 38);
    // Rows repeat every 38 + 6 = 44, so row 3 has dy 107 but row 4 already 151, past the 118
    // limit.
    const auto rows = MessageSheet::placedRows(heights, 0, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), heights.size());
    for (const auto& r : rows)
        EXPECT_GT(r.row.opacity, MessageSheet::kHiddenOpacity);
    // Scrolled far down, the first rows are gone above.
    const auto scrolled = MessageSheet::placedRows(heights, 500, 0);
    ASSERT_FALSE(scrolled.empty());
    // Each placed row carries its index in the full list, because its position in the result no
    // longer matches once earlier rows are dropped.
    EXPECT_GT(scrolled.front().index, 0u);
}

} // namespace
