/*
 * Checks when the message sheet's window appears and disappears as its controller opens and closes
 * it. Selecting an app opens the sheet, placing the panel shows it, and a refresh after closing
 * starts a fade that hides it later. Time moves only when a test advances the rig's clock, so the
 * delay is exact.
 */
#include "app/cards/SheetPanel.h"

#include "app/orb/BubbleController.h"

#include "app/cards/MessagesBubble.h"
#include "app/cards/SheetHost.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/app/cards/CardsTestSupport.h"
#include "tests/app/cards/ControllerSheetHost.h"
#include "tests/testkit/FakeOrbPlatform.h"

#include <gtest/gtest.h>

namespace {

class SheetPanelTest : public testing::Test {
protected:
    SheetPanelTest()
    {
        CardsTest::app();
        bubble.load({{"org.Chat", "Chat"}});
        ui = std::make_unique<BubbleController>(bubble, store, rig.time, frames, rig.platform());
        host = std::make_unique<ControllerSheetHost>(*ui);
        sheet = std::make_unique<MessagesBubble>(bubble, ui->sheet(), *host, scroll, rig.time, frames);
        panel = std::make_unique<SheetPanel>(*sheet, ui->sheet(), rig.time);
    }

    // Declaration order matters: the clock is built from the rig's time, and destruction runs in
    // reverse, so the panel goes before the sheet, host and controller it was built on.
    FakeOrb::Rig rig;
    FrameClock frames{rig.time};
    WidgetStore store;
    Bubble bubble;
    MessagesScroll scroll;
    std::unique_ptr<BubbleController> ui;
    std::unique_ptr<ControllerSheetHost> host;
    std::unique_ptr<MessagesBubble> sheet;
    std::unique_ptr<SheetPanel> panel;
};

TEST_F(SheetPanelTest, ShownWhereThePlacedOpenSheetGoesAndOrderedOutAfterClosing)
{
    panel->placed({100, 200});
    EXPECT_FALSE(sheet->isVisible()) << "a closed sheet is not placed";
    ui->select("org.Chat");
    panel->placed({100, 200});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->placementFrame(), QRectF(100, 200, 336, 336));
    panel->refresh();
    EXPECT_FALSE(panel->isFading());

    ui->closeSheet();
    panel->refresh();
    EXPECT_TRUE(panel->isFading());
    rig.time.advance(0.5);
    EXPECT_TRUE(sheet->isVisible()) << "the closing spring plays first";
    // Now 0.6 s after closing; with the check at 0.5 s, this pins the hiding between the two.
    rig.time.advance(0.1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isFrameClockRunning());
}

TEST_F(SheetPanelTest, ReopeningWithinTheDelayKeepsTheWindow)
{
    ui->select("org.Chat");
    panel->placed({0, 0});
    ui->closeSheet();
    panel->refresh();
    rig.time.advance(0.3);
    ui->select("org.Chat");
    panel->placed({0, 0});
    EXPECT_FALSE(panel->isFading());
    // Reaches 1.3 s after the close, well past the 0.6 s by which an uninterrupted fade has hidden
    // the sheet, so a leftover hide would show here.
    rig.time.advance(1);
    EXPECT_TRUE(sheet->isVisible());
}

} // namespace
