#include "app/orb/OrbDrop.h"

#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeEffects.h"
#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

// The drop on its own: it knows the orb only through the watched apps and the centre it
// was handed, and says that a drop landed through the completion of each letGo.
namespace {

const QPointF kCentre(556.1, 156.1); // bottom-left space
const QPointF kOnTheEditor(250, 380);

class OrbDropTest : public ::testing::Test {
protected:
    OrbDrop& make()
    {
        OrbDrop::Platform p;
        p.droplet = std::make_unique<FakeEffects::Droplet>(&fx);
        p.carry = std::make_unique<FakeEffects::Carry>(&fx);
        p.absorb = std::make_unique<FakeEffects::Absorb>(&fx);
        p.resolve = [](QPointF) {
            return AppResolver::Result::of({"org.example.Editor", "Editor", QRectF(100, 200, 300, 400)});
        };
        p.space = [] { return PlacementSpace(QRect(0, 0, 1920, 1080)); };
        drop.emplace(bubble, store, time, [this] { return centre; }, std::move(p));
        return *drop;
    }

    // Lets go of the drop on the editor; what landed, once the overlays played to the end.
    std::optional<std::pair<std::string, std::string>> letGoOnTheEditor()
    {
        std::optional<std::pair<std::string, std::string>> landed;
        drop->letGo(kOnTheEditor, [&](const std::string& id, const std::string& name) { landed.emplace(id, name); });
        if (fx.launch)
            fx.launch();
        if (fx.flyThen)
            fx.flyThen();
        return landed;
    }

    FakeEffects::Log fx;
    Bubble bubble;
    WidgetStore store;
    FakeTimeSource time;
    QPointF centre = kCentre;
    std::optional<OrbDrop> drop; // last: its overlays hold callbacks into the members above
};

TEST_F(OrbDropTest, ADropOnAnAppFliesToTheCentreOfThisMomentAndSaysWhereItLanded)
{
    make();
    centre = kCentre + QPointF(40, -10); // the orb moved since the drop was made
    const auto landed = letGoOnTheEditor();
    ASSERT_TRUE(landed);
    EXPECT_EQ(*landed, (std::pair<std::string, std::string> {"org.example.Editor", "Editor"}));
    EXPECT_EQ(fx.flyTo, centre);
    EXPECT_FALSE(fx.called("dry"));
    EXPECT_TRUE(store.widgets().empty());
}

TEST_F(OrbDropTest, AtTheWatchBoundOnlyAWatchedAppTakesTheDrop)
{
    std::vector<WatchedApp> full;
    for (std::size_t n = 0; n < Bubble::kWatchCap; ++n)
        full.push_back({"org.example.app" + std::to_string(n), "App"});
    bubble.load(full);
    make();

    EXPECT_FALSE(letGoOnTheEditor()) << "a drop that would watch nothing never lands";
    EXPECT_TRUE(fx.called("dry"));
    EXPECT_FALSE(fx.called("absorb"));
    ASSERT_NE(store.widget("drop-hint"), nullptr);
    EXPECT_EQ(store.widget("drop-hint")->title, "Sorvane watches at most 32 apps");

    full.back() = {"ORG.example.editor", "Editor"}; // watched already, under another spelling
    bubble.load(full);
    fx.calls.clear();
    EXPECT_TRUE(letGoOnTheEditor());
    EXPECT_FALSE(fx.called("dry"));
}

TEST_F(OrbDropTest, ThePreviewLandsAtTheCentreWithoutAnApp)
{
    int landed = 0;
    OrbDrop::Platform p;
    p.droplet = std::make_unique<FakeEffects::Droplet>(&fx);
    p.absorb = std::make_unique<FakeEffects::Absorb>(&fx);
    p.mainScreen = [] { return std::optional<QRectF>(QRectF(0, 0, 1920, 1080)); };
    drop.emplace(bubble, store, time, [this] { return centre; }, std::move(p));
    drop->preview([&] { ++landed; });
    ASSERT_TRUE(fx.launch);
    fx.launch();
    ASSERT_TRUE(fx.flyThen);
    EXPECT_EQ(fx.flyTo, kCentre);
    fx.flyThen();
    EXPECT_EQ(landed, 1);
    EXPECT_TRUE(bubble.watched().empty());
}

} // namespace
