/*
 * Checks the limits on how many cards a store holds at once. Ordinary cards and system cards are
 * counted separately, and a post with a new id past its limit is answered with an error and leaves
 * the list as it was. Updates of live ids still pass, and a place is freed by a removal, a
 * dismissal or an expiry. The tests first fill a store to the limit and then probe it with single
 * posts.
 */
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/ReplyText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HUDWidget status(const std::string& id, std::optional<std::string> app = std::nullopt)
{
    return HUDWidget {.id = id, .kind = WidgetKind::status, .app = std::move(app)};
}

std::string post(WidgetStore& store, const HUDWidget& widget, double now = 0)
{
    return replyText(store.apply(Command::post(widget), now));
}

// Both parts are needed: a refusal for another reason also begins with the error prefix and must
// not pass for a full store.
bool isRefusal(const std::string& reply)
{
    return reply.starts_with("error: ") && reply.find("too many") != std::string::npos;
}

// Posts ids made of the prefix and 0 to count - 1. A failed assertion ends this helper but not the
// test that called it.
void fill(WidgetStore& store, const std::string& prefix, std::size_t count, std::optional<std::string> app = {})
{
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(post(store, status(prefix + std::to_string(i), app)), "ok") << i;
}

TEST(WidgetStoreBoundTest, ANewIdPastTheBoundIsRefusedAndNothingChanges)
{
    WidgetStore store;
    fill(store, "card", WidgetStore::kMaxCards);
    int announced = 0;
    // Connected after the fill, so the counter sees nothing but what follows the refused post.
    auto connection = store.widgetsChanged.connect([&](const std::vector<HUDWidget>&) { ++announced; });
    // A copy, not a reference; otherwise the later comparison would set the list against itself.
    const auto before = store.widgets();

    const std::string reply = post(store, status("one-more"), 5);
    EXPECT_TRUE(isRefusal(reply)) << reply;
    EXPECT_EQ(store.widgets(), before);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(store.widget("one-more"), nullptr);

    // A live id still updates, in place.
    HUDWidget update = status("card7");
    update.title = "Updated";
    EXPECT_EQ(post(store, update, 6), "ok");
    ASSERT_NE(store.widget("card7"), nullptr);
    EXPECT_EQ(store.widget("card7")->title, "Updated");
    EXPECT_EQ(store.widgets().size(), WidgetStore::kMaxCards);

    // A removal makes room for exactly one more.
    EXPECT_EQ(replyText(store.apply(Command::remove("card0"), 7)), "ok");
    EXPECT_EQ(post(store, status("one-more"), 8), "ok");
    EXPECT_TRUE(isRefusal(post(store, status("two-more"), 9)));

    // So does a card running out: the bound counts live cards only.
    EXPECT_EQ(post(store, HUDWidget {.id = "card1", .kind = WidgetKind::status, .ttl = 1.0}, 10), "ok");
    // The card was posted again at 10 with a ttl of 1, so it is due at exactly 11 and this prune
    // frees its place.
    store.prune(11);
    EXPECT_EQ(post(store, status("two-more"), 12), "ok");
}

TEST(WidgetStoreBoundTest, TheSystemsOwnCardsAreNotCrowdedOut)
{
    WidgetStore store;
    fill(store, "card", WidgetStore::kMaxCards);

    // Either the app or the id can qualify a card. The last four have no app, so their ids must do
    // it; copy-1 needs its app, since copy-2 without one is refused below.
    const HUDWidget systemCards[] = {
        status("copy-1", "system"),
        status("anything", "system"),
        status("claude-session", "claude"),
        status("disk-root"),
        status("power-low"),
        status("usb-12"),
        status("usb-gone-12"),
    };
    for (const auto& widget : systemCards) {
        SCOPED_TRACE(widget.id);
        EXPECT_TRUE(WidgetStore::isSystemCard(widget));
        EXPECT_EQ(post(store, widget), "ok");
    }
    // Names that only look alike are ordinary cards.
    for (const auto& widget : {status("diskette"), status("copy-2"), status("x", "System"), status("y", "claude.ai")}) {
        SCOPED_TRACE(widget.id);
        // The match is exact: diskette lacks the hyphen of the disk ids, System differs in case,
        // and claude.ai is longer than the known app name.
        EXPECT_FALSE(WidgetStore::isSystemCard(widget));
        EXPECT_TRUE(isRefusal(post(store, widget)));
    }
}

TEST(WidgetStoreBoundTest, CardsPostedUnderSystemNamesHaveABoundOfTheirOwn)
{
    // A poster cannot get round the bound by posting under the system's names, and
    // filling the system's bound leaves the ordinary one alone.
    WidgetStore store;
    fill(store, "disk-", WidgetStore::kMaxSystemCards);
    EXPECT_TRUE(isRefusal(post(store, status("disk-more"))));
    // Cards that qualify by app share one bound with those that qualify by id, so the disk cards
    // have used up this place too.
    EXPECT_TRUE(isRefusal(post(store, status("other", "system"))));
    EXPECT_EQ(post(store, status("disk-5", "system")), "ok"); // an update
    EXPECT_EQ(post(store, status("ordinary")), "ok");
    EXPECT_EQ(store.widgets().size(), WidgetStore::kMaxSystemCards + 1);

    // Frees a place under the system's bound. The next post uses another id, as disk-3 itself
    // would be refused for a while after its dismissal.
    store.dismiss("disk-3", 20);
    EXPECT_EQ(post(store, status("disk-more"), 21), "ok");
}

} // namespace
