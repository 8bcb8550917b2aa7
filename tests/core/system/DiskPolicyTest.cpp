/*
 * Steps a DiskPolicy through lists of volumes and checks which cards each observe call posts or
 * removes. The policy remembers what it has shown for a volume and whether the user closed that
 * card, so the outcome of a step depends on the steps before it. A card appears above the
 * threshold, is posted again when its title changes, and goes away below a lower limit. closed
 * does not post or remove anything in these tests; its effect shows at the next observe.
 */
#include "core/system/DiskPolicy.h"

#include "tests/core/system/SystemTestSupport.h"
#include "core/system/DiskThreshold.h"

#include <gtest/gtest.h>

using SystemTestSupport::sameCommands;

namespace {

constexpr std::int64_t kTotal = 100'000'000'000; // 100 GB, so fractions are exact to 1e-11

VolumeUsage mac(double used)
{
    // Rounded rather than cut off, because a product such as 0.95 * kTotal may land just under the
    // whole number and move a boundary case to the wrong side.
    const auto usedBytes = static_cast<std::int64_t>(std::llround(used * kTotal));
    return VolumeUsage {.id = "UUID-MAC", .name = "Macintosh HD", .total = kTotal,
                        .available = kTotal - usedBytes, .isInternal = true};
}

VolumeUsage backup(double used)
{
    const auto usedBytes = static_cast<std::int64_t>(std::llround(used * kTotal));
    return VolumeUsage {.id = "/media/Backup", .name = "Backup", .total = kTotal, .available = kTotal - usedBytes,
                        .isInternal = false};
}

// The free space is written out by the caller instead of being computed, so the formatting of the
// amount is tested along with the percentage.
Command macCard(int percent, Tone tone, const std::string& free)
{
    return Command::post(HUDWidget {.id = "disk-UUID-MAC", .kind = WidgetKind::status, .app = "system",
                                    .title = "Macintosh HD is " + std::to_string(percent) + "% full",
                                    .detail = free + " free", .symbol = "internaldrive", .tone = tone});
}

const Command kRemoveMac = Command::remove("disk-UUID-MAC");

// The rows run with these defaults rely on a threshold of 0.80, a hysteresis of 0.02 and a reopen
// step of 0.05; changing one of them moves the boundaries they test.
DiskPolicy defaults()
{
    return DiskPolicy(DiskThreshold::kDefault, DiskPolicy::kDefaultHysteresis, DiskPolicy::kDefaultReopenStep);
}

// closeAfter takes effect once the step's commands have been compared, so it first shows in the
// following step.
struct Step {
    std::vector<VolumeUsage> volumes;
    std::vector<Command> expected;
    const char* closeAfter = nullptr; // the user closes this card after the step
};

// The policy is taken by value: each run has its own state, shared by the steps within it.
void run(DiskPolicy policy, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + " " + VolumeUsage::listText(steps[i].volumes));
        EXPECT_TRUE(sameCommands(policy.observe(steps[i].volumes), steps[i].expected));
        if (steps[i].closeAfter)
            policy.closed(steps[i].closeAfter);
    }
}

} // namespace

TEST(DiskPolicyTest, ThresholdAndHysteresis)
{
    // A shown card is posted again when its title changes, and the title holds the rounded
    // percentage: 0.806 and 0.81 both read 81%. The lower limit is 0.80 - 0.02 = 0.78. Exactly
    // 0.78 keeps the card and 0.7799 removes it. The gap between the two limits stops a volume
    // that hovers around 0.80 from making its card come and go.
    run(defaults(), {
        {{mac(0.80)}, {}},                                                 // not above the threshold
        {{mac(0.806)}, {macCard(81, Tone::warning, "19.4 GB")}},
        {{mac(0.81)}, {}},                                                 // same title: no re-post
        {{mac(0.816)}, {macCard(82, Tone::warning, "18.4 GB")}},
        // Shown until below 0.78, and re-posted as its percentage falls.
        {{mac(0.79)}, {macCard(79, Tone::warning, "21.0 GB")}},
        {{mac(0.78)}, {macCard(78, Tone::warning, "22.0 GB")}},
        {{mac(0.7849)}, {}},
        {{mac(0.7799)}, {kRemoveMac}},
        {{mac(0.79)}, {}},                                                 // must pass the threshold again
        {{mac(0.8001)}, {macCard(80, Tone::warning, "20.0 GB")}},
    });
}

TEST(DiskPolicyTest, ToneTurnsToErrorAtNinetyFivePercent)
{
    // The tone follows the unrounded fraction, so 0.9499 is still a warning although its title
    // says 95%. The fresh policy in the next run has no earlier title to compare with, and 0.95
    // gives an error there.
    run(defaults(), {
        {{mac(0.9499)}, {macCard(95, Tone::warning, "5.0 GB")}},
        {{mac(0.95)}, {}}, // same title, so no re-post even though the tone would differ
    });
    run(defaults(), {{{mac(0.95)}, {macCard(95, Tone::error, "5.0 GB")}}});
    run(defaults(), {{{mac(1.0)}, {macCard(100, Tone::error, "0 bytes")}}});
}

TEST(DiskPolicyTest, ClosedCardStaysAwayUntilTheVolumeFillsFurther)
{
    run(defaults(), {
        {{mac(0.85)}, {macCard(85, Tone::warning, "15.0 GB")}, "disk-UUID-MAC"},
        {{mac(0.85)}, {}},
        {{mac(0.8999)}, {}},
        {{mac(0.90)}, {macCard(90, Tone::warning, "10.0 GB")}},
        {{mac(0.91)}, {macCard(91, Tone::warning, "9.0 GB")}}, // shown again, updates as usual
    });
    // Falling below 0.78 clears the closure, so 0.81 only has to pass the threshold again and not
    // the mark of 0.90.
    run(defaults(), {
        {{mac(0.85)}, {macCard(85, Tone::warning, "15.0 GB")}, "disk-UUID-MAC"},
        {{mac(0.77)}, {}},                                      // closed card: nothing to remove; closure forgotten
        {{mac(0.81)}, {macCard(81, Tone::warning, "19.0 GB")}},
    });
    // Closed while shown below the threshold: the mark is the fraction at closing.
    run(defaults(), {
        {{mac(0.85)}, {macCard(85, Tone::warning, "15.0 GB")}},
        {{mac(0.79)}, {macCard(79, Tone::warning, "21.0 GB")}, "disk-UUID-MAC"},
        {{mac(0.80)}, {}},
        {{mac(0.84)}, {macCard(84, Tone::warning, "16.0 GB")}},
    });
}

TEST(DiskPolicyTest, ClosingOtherCardsChangesNothing)
{
    DiskPolicy policy = defaults();
    EXPECT_TRUE(sameCommands(policy.observe({mac(0.85)}), {macCard(85, Tone::warning, "15.0 GB")}));
    // None of these ids is that of the shown card, so it has to go on updating at 0.86 and be
    // removed at 0.70. A closure recorded by mistake would silence both.
    policy.closed("usb-731");
    policy.closed("power-low");
    policy.closed("disk-never-seen");
    policy.closed("UUID-MAC");  // the bare volume id is not a card id
    policy.closed("disk-");
    EXPECT_TRUE(sameCommands(policy.observe({mac(0.86)}), {macCard(86, Tone::warning, "14.0 GB")}));
    EXPECT_TRUE(sameCommands(policy.observe({mac(0.70)}), {kRemoveMac}));
}

TEST(DiskPolicyTest, VanishedVolumesLoseTheirCardAndClosure)
{
    const Command backupCard = Command::post(HUDWidget {
        .id = "disk-/media/Backup", .kind = WidgetKind::status, .app = "system", .title = "Backup is 92% full",
        .detail = "8.0 GB free", .symbol = "externaldrive", .tone = Tone::warning});
    // Posts follow the order of the list passed in, while removals of vanished volumes follow the
    // ids, where "/media/Backup" sorts before "UUID-MAC". In the second step the closed card is
    // back because 0.96 is past its reopen mark of 0.90. The backup card must then be removed even
    // though no volume in that list refers to it.
    run(defaults(), {
        {{mac(0.85), backup(0.92)}, {macCard(85, Tone::warning, "15.0 GB"), backupCard}, "disk-UUID-MAC"},
        // Removals of vanished volumes come before the per-volume commands.
        {{mac(0.96)}, {Command::remove("disk-/media/Backup"), macCard(96, Tone::error, "4.0 GB")}},
        {{}, {kRemoveMac}},
        {{backup(0.92), mac(0.86)}, {backupCard, macCard(86, Tone::warning, "14.0 GB")}}, // closure forgotten
        {{}, {Command::remove("disk-/media/Backup"), kRemoveMac}}, // in the order of the volume ids
    });
    // A closed card's volume that is unplugged and comes back starts afresh.
    run(defaults(), {
        {{mac(0.85)}, {macCard(85, Tone::warning, "15.0 GB")}, "disk-UUID-MAC"},
        {{}, {}}, // the closed card is not shown: nothing to remove
        {{mac(0.86)}, {macCard(86, Tone::warning, "14.0 GB")}},
    });
}

TEST(DiskPolicyTest, ThresholdFromTheEnvironment)
{
    struct Case {
        const char* value;
        double used;
        bool card;
    };
    // Text that is not a plain number, " 0.5" with its leading space included, falls back to the
    // default of 0.80, which is why 0.55 gives no card there. The comparison is strict: a
    // threshold of 1 gives no card even on a full volume, and 0 needs at least some use. A
    // negative threshold is accepted, so with -1 an unused volume gets a card.
    const Case cases[] = {
        {"0.9", 0.85, false}, {"0.5", 0.55, true}, {"abc", 0.81, true}, {"", 0.81, true},
        {nullptr, 0.79, false}, {" 0.5", 0.55, false}, {"0", 0.0, false}, {"0", 0.001, true},
        {"1", 1.0, false}, {"-1", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("threshold ") + (c.value ? c.value : "(missing)") + ", used "
                     + std::to_string(c.used));
        DiskPolicy policy(DiskThreshold::parse(c.value), DiskPolicy::kDefaultHysteresis,
                          DiskPolicy::kDefaultReopenStep);
        EXPECT_EQ(policy.observe({mac(c.used)}).size(), c.card ? 1u : 0u);
    }
}

TEST(DiskPolicyTest, CardIdentityAndFace)
{
    EXPECT_EQ(DiskPolicy::widgetID("/Volumes/No UUID"), "disk-/Volumes/No UUID");
    // DiskPolicy::widget is called here without a policy object, so it describes a volume whether
    // or not a threshold has been passed.
    const HUDWidget card = DiskPolicy::widget(VolumeUsage {.id = "/", .name = "/", .total = 1000,
                                                           .available = 125, .isInternal = false});
    EXPECT_EQ(card.id, "disk-/");
    EXPECT_EQ(card.title, "/ is 88% full"); // 87.5 rounds half away from zero
    EXPECT_EQ(card.detail, "125 bytes free");
    EXPECT_EQ(card.symbol, "externaldrive");
    // The percentage stands in the title alone. With no ttl set either, it is the removal from
    // observe that takes the card away.
    EXPECT_EQ(card.value, std::nullopt);
    EXPECT_EQ(card.ttl, std::nullopt);
}
