// The system rules' commands applied to the real widget store at given times:
// the transitions where a rule and the store's own rules (lifetimes, merges,
// dismissal grace) meet.
#include "core/system/DeviceWidgets.h"
#include "core/system/DiskPolicy.h"
#include "core/system/DiskThreshold.h"
#include "core/system/PowerPolicy.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/ReplyText.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> ids(const WidgetStore& store)
{
    std::vector<std::string> out;
    for (const auto& w : store.widgets())
        out.push_back(w.id);
    return out;
}

std::vector<std::string> applyAll(WidgetStore& store, const std::vector<Command>& commands, double now)
{
    std::vector<std::string> replies;
    for (const auto& c : commands)
        replies.push_back(replyText(store.apply(c, now)));
    return replies;
}

} // namespace

TEST(SystemCardsInStoreTest, DeviceThatComesAndGoesWithinTheRepeat)
{
    WidgetStore store;
    const std::string name = "Magic Keyboard";
    applyAll(store, DeviceWidgets::onConnected(9, name, "laptopcomputer", {}), 0);
    applyAll(store, DeviceWidgets::onDisconnected(9, name), 1);
    EXPECT_EQ(ids(store), std::vector<std::string> {"usb-gone-9"});

    // The delayed second post still comes and shows "Connected" for its linger.
    applyAll(store, DeviceWidgets::onConnected(9, name, "laptopcomputer", {}), DeviceWidgets::kRepeatDelay);
    EXPECT_EQ(store.widgets().size(), 2u);
    ASSERT_NE(store.widget("usb-9"), nullptr);
    EXPECT_EQ(store.widget("usb-9")->title, "Connected");

    store.prune(4.9);
    EXPECT_EQ(store.widgets().size(), 2u);
    store.prune(5.0); // the "Disconnected" card lives 4 s
    EXPECT_EQ(ids(store), std::vector<std::string> {"usb-9"});
    store.prune(9.9);
    EXPECT_EQ(ids(store), std::vector<std::string> {"usb-9"});
    store.prune(10.0); // 7 s after the second post
    EXPECT_TRUE(store.widgets().empty());
}

TEST(SystemCardsInStoreTest, ChargingCardPostsAllEndTogether)
{
    WidgetStore store;
    PowerPolicy policy;
    const double t = 100;
    applyAll(store, policy.observe(PowerReading {.percent = 50, .onAC = false}, t - 10), t - 10);
    applyAll(store, policy.observe(PowerReading {.percent = 50, .onAC = true, .charging = true}, t), t);
    applyAll(store, policy.observe(PowerReading {.percent = 51, .onAC = true, .charging = true}, t + 3), t + 3);
    ASSERT_NE(store.widget("power-charge"), nullptr);
    EXPECT_EQ(store.widget("power-charge")->detail, "51%");
    store.prune(t + 7.9);
    EXPECT_NE(store.widget("power-charge"), nullptr);
    store.prune(t + 8.0);
    EXPECT_EQ(store.widget("power-charge"), nullptr);
}

// The store's dismissal reaches the disk rule; the store refuses re-posts of the
// closed id for its grace time, and the rule counts a refused post as shown, so
// the card returns with the next change of its percentage after the grace.
TEST(SystemCardsInStoreTest, DiskCardTheUserClosed)
{
    WidgetStore store;
    DiskPolicy policy(DiskThreshold::kDefault, DiskPolicy::kDefaultHysteresis, DiskPolicy::kDefaultReopenStep);
    const Connection connection = store.dismissed.connect([&](const std::string& id) { policy.closed(id); });
    const auto volume = [](double used) {
        const std::int64_t total = 1'000'000;
        return std::vector<VolumeUsage> {{.id = "U", .name = "Data", .total = total,
                                          .available = total - static_cast<std::int64_t>(used * total)}};
    };

    applyAll(store, policy.observe(volume(0.85)), 0);
    ASSERT_NE(store.widget("disk-U"), nullptr);
    store.dismiss("disk-U", 10);
    EXPECT_TRUE(policy.observe(volume(0.86)).empty());

    // Far enough to come back, but still within the store's grace.
    EXPECT_EQ(applyAll(store, policy.observe(volume(0.90)), 70), std::vector<std::string> {"ok (closed by user)"});
    EXPECT_EQ(store.widget("disk-U"), nullptr);
    EXPECT_TRUE(policy.observe(volume(0.90)).empty()); // same title: believed shown

    EXPECT_EQ(applyAll(store, policy.observe(volume(0.91)), 700), std::vector<std::string> {"ok"});
    ASSERT_NE(store.widget("disk-U"), nullptr);
    EXPECT_EQ(store.widget("disk-U")->title, "Data is 91% full");

    // Closing a card of another source leaves the disk rule alone.
    applyAll(store, DeviceWidgets::onConnected(1, "Mouse", "laptopcomputer", {}), 701);
    store.dismiss("usb-1", 702);
    EXPECT_EQ(applyAll(store, policy.observe(volume(0.70)), 760), std::vector<std::string> {"ok"});
    EXPECT_EQ(store.widget("disk-U"), nullptr);
}
