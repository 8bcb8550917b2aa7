/*
 * Drives a real setup window through its states and compares what is drawn with the card the view
 * holds. A test sets the fixture's flags or records a new state, then checkState lets the fades
 * finish, grabs the view into an image, saves it and checks the labels, buttons and backdrop. The
 * window must be shown first, because the visibility checks depend on it. The last test paints a
 * lone button instead and reads its colours and alpha.
 */
#include "app/setup/SetupView.h"

#include "app/setup/MiniOrb.h"
#include "app/setup/PillButton.h"
#include "app/setup/SetupRow.h"
#include "app/setup/SetupWindow.h"
#include "tests/app/setup/SetupTestKit.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

using SetupTest::Fixture;

// Every state of the card, grabbed to an image in the build folder and checked: each
// text is present, laid out inside the card's padding, tall enough for its wrapped
// lines, and drawn (ink where its words are).
class SetupViewTest : public Fixture {
protected:
    // Whether the label's rectangle in the image holds pixels darker than the card.
    static bool hasInk(const QImage& image, const QRect& r)
    {
        // The bounds are inclusive because QRect's bottom and right are the last pixels inside it.
        // One dark pixel is enough.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 170)
                    return true;
        return false;
    }

    // A failed ASSERT here leaves only this helper; checkState goes on with the other labels.
    void checkLabel(const QImage& image, const QLabel& label, const std::string& expectedText)
    {
        SCOPED_TRACE(expectedText);
        ASSERT_TRUE(label.isVisible());
        EXPECT_EQ(label.text().toStdString(), expectedText);
        // Mapped to the window, since a label's own position is relative to its parent and the
        // image covers the whole view.
        const QRect r(label.mapTo(label.window(), QPoint(0, 0)), label.size());
        EXPECT_GE(r.left(), SetupView::kPadding);
        EXPECT_LE(r.right(), SetupView::kWidth - SetupView::kPadding);
        EXPECT_GE(label.height(), label.heightForWidth(label.width())) << "wrapped lines cut off";
        // The longest word fits the width: wrapping never has to cut one.
        QString longest;
        for (const QString& word : label.text().split(' '))
            if (word.size() > longest.size())
                longest = word;
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(longest), label.width());
        EXPECT_TRUE(hasInk(image, r));
    }

    void checkButton(const QImage& image, const PillButton& button, const std::string& expectedText)
    {
        SCOPED_TRACE(expectedText);
        ASSERT_TRUE(button.isVisible());
        EXPECT_EQ(button.text().toStdString(), expectedText);
        // Narrower than its size hint, the button would have too little room for its text.
        EXPECT_GE(button.width(), button.sizeHint().width());
        const QRect r(button.mapTo(button.window(), QPoint(0, 0)), button.size());
        EXPECT_LE(r.right(), SetupView::kWidth - SetupView::kPadding);
        EXPECT_LE(r.bottom(), SetupView::kHeight - SetupView::kPadding);
        // The padding checks above bound only the right and bottom; this one catches a button that
        // starts left of or above the image.
        EXPECT_TRUE(image.rect().contains(r));
    }

    void checkState(const std::string& name)
    {
        SCOPED_TRACE(name);
        auto& view = window->view();
        // This also runs the window's poll, so each call uses up a second of any pending close.
        time->advance(1); // fades and cross-fades are over
        const QImage image = view.grab().toImage();
        ASSERT_EQ(image.size(), QSize(480, 640) * image.devicePixelRatio());
        const std::string file = std::string(SORVANE_BINARY_DIR) + "/setup-" + name + ".png";
        EXPECT_TRUE(image.save(QString::fromStdString(file)));

        // The expected texts come from the view's own card, so this proves that the widgets show
        // the card; the wording itself is not judged here.
        const auto& card = view.card();
        checkLabel(image, *view.titleLabel(), card.title);
        checkLabel(image, *view.subtitleLabel(), card.subtitle);
        // Carries the lowest edge so far down the card: the subtitle first, then each row, and at
        // the end the bar button must lie below it.
        int bottom = view.subtitleLabel()->geometry().bottom();
        for (std::size_t i = 0; i < card.rows.size(); ++i) {
            const SetupRow& row = *view.row(i);
            ASSERT_TRUE(row.isVisible());
            EXPECT_GT(row.geometry().top(), bottom); // rows follow each other without overlap
            bottom = row.geometry().bottom();
            checkLabel(image, *row.nameLabel(), card.rows[i].name);
            checkLabel(image, *row.detailLabel(), card.rows[i].detail);
            if (!card.rows[i].button.empty())
                checkButton(image, *row.button(), card.rows[i].button);
            else
                EXPECT_FALSE(row.button()->isVisible());
        }
        EXPECT_LT(bottom, view.barButton()->geometry().top());
        checkButton(image, *view.barButton(), card.barButton);

        // The background gradient, the orb and a row's white card are where they belong.
        const QColor corner = image.pixelColor(2, 2);
        EXPECT_GT(corner.blue(), corner.red());
        const QPoint orb = view.orb()->geometry().center();
        // Taken left of and below the orb's centre.
        const QColor water = image.pixelColor(orb + QPoint(-10, 8));
        EXPECT_GT(water.blue(), 180);
        EXPECT_LT(water.red(), 120);
        const QRect row0 = view.row(0)->geometry();
        EXPECT_GT(qGray(image.pixel(row0.right() - 20, row0.center().y())), 240);
    }
};

TEST_F(SetupViewTest, EveryStateIsDrawnWithAllItsTextsInsideTheCard)
{
    auto& w = make();
    w.show();
    checkState("no-session-bus");

    // A long reason makes the detail wrap, which puts the label height and longest word checks to
    // work.
    record(RecordingState::busRefused("Rejected send message, 2 matched rules; type=\"method_call\", "
                                      "interface=\"org.freedesktop.DBus.Monitoring\" member=\"BecomeMonitor\""));
    checkState("bus-refused");

    record(RecordingState());
    checkState("connecting");

    // Accessibility is still off, so the card is not complete and the window does not start its
    // closing delay.
    record(RecordingState::recording());
    checkState("notifications-on");

    accessibility = true;
    // Nothing announces the changed flag; the next poll finds it. Completion closes the window
    // after three seconds, and this second plus the one in checkState stay within that.
    time->advance(1);
    ASSERT_EQ(window->view().card().title, "All set");
    checkState("all-set");
}

TEST_F(SetupViewTest, ASandboxedRunIsDrawnWithOneRow)
{
    sandboxed = true;
    auto& w = make();
    w.show();
    checkState("sandboxed");
    // The second row's widget still exists in a sandboxed run and is only hidden.
    EXPECT_FALSE(w.view().row(1)->isVisible());
}

TEST_F(SetupViewTest, PillButtonPaintsItsCapsuleAndDimsWhilePressed)
{
    // No window is made here, so make() has not created the application that a widget needs.
    SetupTest::application();
    PillButton button;
    button.setText("Choose the folder");
    // Set after the text, which the hint depends on; no layout sizes a button that stands alone.
    button.resize(button.sizeHint());
    // Drawn on a clear image, without a window background behind it.
    auto draw = [&button] {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the alpha checks below need a clear start.
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage up = draw();
    // Near the left end at half height: inside the capsule.
    const QPoint inside(6, button.height() / 2);
    const QColor blue = up.pixelColor(inside);
    // The button is prominent without being told so. The tolerance of 0.02 is about five steps of
    // an 8-bit channel.
    EXPECT_NEAR(blue.redF(), 0.12, 0.02);
    EXPECT_NEAR(blue.greenF(), 0.45, 0.02);
    EXPECT_NEAR(blue.blueF(), 1.0, 0.02);
    EXPECT_EQ(up.pixelColor(0, 0).alpha(), 0); // the capsule's corner is clear
    // Sets the pressed look directly, without a click.
    button.setDown(true);
    const QImage down = draw();
    EXPECT_NEAR(down.pixelColor(inside).alphaF(), 0.7, 0.02);

    button.setProminent(false);
    // Released before the grey is measured: dimmed as well, 0.1 would become 0.07 and miss the
    // lower bound of 0.08.
    button.setDown(false);
    const QColor grey = draw().pixelColor(inside);
    EXPECT_NEAR(grey.alphaF(), 0.1, 0.02);
}

} // namespace
