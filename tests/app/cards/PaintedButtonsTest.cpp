#include "app/cards/PaintedButtons.h"

#include "app/cards/BubbleCard.h"
#include "app/cards/MessagesBubble.h"
#include "app/orb/BubbleController.h"
#include "core/cards/CardLayout.h"
#include "core/model/Command.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/app/cards/CardsTestSupport.h"
#include "tests/app/cards/ControllerSheetHost.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ReplyText.h"

#include <QAccessible>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The interface's children that are buttons, by name.
QAccessibleInterface* buttonNamed(QWidget& widget, const QString& name)
{
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&widget);
    if (!root)
        return nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child && child->role() == QAccessible::Button && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

void press(QAccessibleInterface& button)
{
    ASSERT_TRUE(button.actionInterface());
    EXPECT_EQ(button.actionInterface()->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    button.actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// A card's painted close button is a button named "Close" where it is drawn, and
// pressing it closes the card as a click does.
TEST(PaintedButtonsTest, TheCardsCloseButtonIsNamedPlacedAndPressable)
{
    CardsTest::app();
    FakeTimeSource time;
    WidgetStore store;
    FrameClock clock {time};
    ASSERT_EQ(replyText(store.apply(Command::post({.id = "a", .title = "Copying"}), time.wallTime())), "ok");
    BubbleCard card(*store.widget("a"), store, time, clock);
    card.show();

    QAccessibleInterface* close = buttonNamed(card, QStringLiteral("Close"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isValid());
    EXPECT_EQ(close->parent(), QAccessible::queryAccessibleInterface(&card));
    EXPECT_EQ(close->parent()->indexOfChild(close), close->parent()->childCount() - 1);
    const QRect local(card.mapFromGlobal(close->rect().topLeft()), close->rect().size());
    EXPECT_EQ(local.size(), QSize(18, 18));
    // Where a click closes the card, too.
    const QPointF mid = QRectF(local).center();
    EXPECT_TRUE(CardLayout::onCloseButton({mid.x(), mid.y()}, card.width()));
    const QPoint centre = close->rect().center();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->childAt(centre.x(), centre.y()), close);

    press(*close);
    EXPECT_EQ(store.widget("a"), nullptr);
}

// The message sheet's title closes the open sheet and is named "Close " and the app's
// name; while the sheet is closed it is not shown and pressing it does nothing.
TEST(PaintedButtonsTest, TheSheetsTitleIsNamedAfterItsAppAndClosesTheOpenSheet)
{
    CardsTest::app();
    FakeOrb::Rig rig;
    FrameClock frames {rig.time};
    WidgetStore store;
    Bubble bubble;
    bubble.load({{"org.Mail", "Mail"}});
    MessagesScroll scroll;
    BubbleController ui(bubble, store, rig.time, frames, rig.platform());
    ControllerSheetHost host(ui);
    MessagesBubble sheet(bubble, ui.sheet(), host, scroll, rig.time, frames);
    ui.select("org.Mail");
    sheet.show();
    sheet.frame();
    rig.time.advance(1);

    QAccessibleInterface* title = buttonNamed(sheet, QStringLiteral("Close Mail"));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->state().invisible);
    const QRect local(sheet.mapFromGlobal(title->rect().topLeft()), title->rect().size());
    const QRectF drawn = sheet.titleRect().translated(48, 48);
    EXPECT_LE((QRectF(local).center() - drawn.center()).manhattanLength(), 2);

    press(*title);
    EXPECT_FALSE(ui.isOpen());
    rig.time.advance(2);
    sheet.frame();
    EXPECT_TRUE(title->state().invisible);
    press(*title); // closed: nothing happens, nothing breaks
    EXPECT_FALSE(ui.isOpen());
}

// Widgets without painted buttons keep Qt's own description; describing a widget again
// replaces its buttons, and everything goes with the widget.
TEST(PaintedButtonsTest, OtherWidgetsAreUntouchedAndADescriptionGoesWithItsWidget)
{
    CardsTest::app();
    QPushButton plain(QStringLiteral("Plain"));
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->role(), QAccessible::Button);
    EXPECT_EQ(own->text(QAccessible::Name), QStringLiteral("Plain"));

    int presses = 0;
    auto widget = std::make_unique<QWidget>();
    PaintedButtons::describe(*widget, {{[] { return QStringLiteral("One"); }, [] { return QRect(1, 1, 5, 5); },
                                        [&] { ++presses; }}});
    // Described again: the new buttons replace the old ones.
    PaintedButtons::describe(*widget, {{[] { return QStringLiteral("Two"); }, [] { return QRect(); }, [&] {
                                            presses += 10;
                                        }}});
    EXPECT_FALSE(buttonNamed(*widget, QStringLiteral("One")));
    QAccessibleInterface* two = buttonNamed(*widget, QStringLiteral("Two"));
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->state().invisible);
    press(*two);
    EXPECT_EQ(presses, 10);
    widget.reset();
}

} // namespace
