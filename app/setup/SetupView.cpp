/*
 * Draws the setup card and turns presses, Escape and close requests into signals, leaving every
 * decision to the listener. setCard() stores a card and, if the window shows, has applyCard() move
 * its texts into widgets that were built once in the constructor; otherwise they wait behind a
 * pending flag that setVisible() and the widget getters resolve. For a cross-fade the old look is
 * grabbed into the ghost before the widgets change, then frame ticks lower the ghost's opacity
 * until it hides.
 */
#include "app/setup/SetupView.h"

#include "app/setup/MiniOrb.h"
#include "app/setup/PillButton.h"
#include "app/setup/SetupRow.h"
#include "app/setup/SetupStyle.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QWindow>

// The old card, grabbed before a change and drawn over the new one while it fades.
class SetupView::Ghost final : public QWidget {
public:
    explicit Ghost(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through the fading picture, so the new card's buttons beneath it work during
        // the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void set(QPixmap pixmap)
    {
        m_pixmap = std::move(pixmap);
        m_opacity = 1;
        // Covers the whole parent, so the pixmap drawn at (0, 0) lines up with the card it was
        // grabbed from.
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        if (opacity <= 0) {
            // At zero the pixmap is released too, so no picture of the card is held between fades.
            hide();
            m_pixmap = QPixmap();
        } else {
            update();
        }
    }
    [[nodiscard]] double opacity() const { return isVisible() ? m_opacity : 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
    double m_opacity = 0;
};

SetupView::SetupView(TimeSource& time, FrameClock& frames, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint)
    , m_time(time)
    , m_frames(frames)
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QString());
    // The view has to survive closing, because its owner holds it in a unique_ptr and shows it
    // again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding + kTopExtra, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_orb = new MiniOrb(this);
    header->addWidget(m_orb, 0, Qt::AlignVCenter);
    m_title = SetupStyle::label(this, SetupStyle::font(22, QFont::Bold, -0.4), SetupStyle::kInk);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    stack->addLayout(header);

    m_subtitle = SetupStyle::label(this, SetupStyle::font(15), SetupStyle::kMuted);
    stack->addWidget(m_subtitle);

    // Every row widget exists from the start and is shown or hidden per card, so the signal
    // connections are made only once. Raising the number of rows means enlarging both m_rows and
    // m_rowsOpened.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i] = new SetupRow(this);
        m_rowsOpened[i] = m_rows[i]->opened.connect([this](SetupStep step) { opened.emit(step); });
        stack->addWidget(m_rows[i]);
    }
    // Takes the spare height, so the bar stays at the bottom when a row is hidden.
    stack->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    m_bar = new PillButton(this);
    bar->addWidget(m_bar);
    stack->addLayout(bar);
    connect(m_bar, &QAbstractButton::clicked, this, [this] { done.emit(); });

    m_ghost = new Ghost(this);
}

SetupView::~SetupView() = default;

void SetupView::setCard(const SetupTexts::Card& card, Transition transition)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (transition == Transition::crossFade && isVisible()) {
        // Hidden before the grab, or a change in mid-fade would capture the older card's remains.
        // A second card after 0.1 s thus starts a new fade from the first card at full opacity.
        // The grab must also precede applyCard(), which overwrites the widgets.
        m_ghost->hide();
        m_ghost->set(grab());
        m_crossFade.reset(1);
        m_crossFade.animateTo(0, kCrossFadeSeconds, Timing::EaseOut, m_time.mediaTime());
        m_ghost->setOpacity(1);
        m_crossFadeFrames = m_frames.subscribe([this](double now) { crossFadeFrame(now); });
    } else {
        // Ends a fade still under way, so an older picture cannot stay above a card that is meant
        // to appear at once.
        m_crossFadeFrames.reset();
        m_ghost->setOpacity(0);
    }
    m_card = card;
    m_cardPending = true;
    // A hidden window's texts wait until it shows or they are asked for: the first text
    // set loads the fonts, which need not hold up the start.
    if (isVisible())
        applyCard();
}

void SetupView::applyCard()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Makes repeated calls cheap, since every widget getter calls this first.
    if (!m_cardPending)
        return;
    m_cardPending = false;
    m_title->setText(QString::fromStdString(m_card.title));
    m_subtitle->setText(QString::fromStdString(m_card.subtitle));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i < m_card.rows.size()) {
            m_rows[i]->setRow(m_card.rows[i]);
            m_rows[i]->show();
        } else {
            m_rows[i]->hide();
        }
    }
    m_bar->setText(QString::fromStdString(m_card.barButton));
    m_bar->setProminent(m_card.barProminent);
    // The new text can change the button's size hint, and the layout must know that before it is
    // activated below.
    m_bar->updateGeometry();
    // Lay out now rather than on the next pass of the event loop, so the next grab
    // (a cross-fade's or a test's) sees the new card's geometry.
    for (SetupRow* row : m_rows)
        if (row->layout())
            row->layout()->activate();
    layout()->activate();
    m_ghost->raise();
}

QLabel* SetupView::titleLabel()
{
    applyCard();
    return m_title;
}

QLabel* SetupView::subtitleLabel()
{
    applyCard();
    return m_subtitle;
}

SetupRow* SetupView::row(std::size_t index)
{
    applyCard();
    // An index past the array throws std::out_of_range; with a one-row card, index 1 still returns
    // the hidden second widget.
    return m_rows.at(index);
}

PillButton* SetupView::barButton()
{
    applyCard();
    return m_bar;
}

// QWidget::show() goes through this virtual method, so pending texts are in place before the
// window first paints.
void SetupView::setVisible(bool visible)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (visible)
        applyCard();
    QWidget::setVisible(visible);
}

void SetupView::crossFadeFrame(double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Set before the end test, so the last tick also delivers its value and the ghost can hide
    // itself.
    m_ghost->setOpacity(m_crossFade.value(now));
    if (m_crossFade.isFinished(now))
        m_crossFadeFrames.reset();
}

double SetupView::crossFadeOpacity() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_ghost->opacity();
}

void SetupView::paintEvent(QPaintEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QLinearGradient base(r.topLeft(), r.bottomRight());
    base.setColorAt(0, QColor(234, 240, 251));
    base.setColorAt(0.5, QColor(239, 233, 246));
    base.setColorAt(1, QColor(223, 240, 247));
    p.fillRect(r, base);
    // On the 480 x 640 card the glow centres at (57.6, 51.2), near the top left, and falls from
    // about 70% white (179/255) to clear at a radius of 420.
    QRadialGradient glow(QPointF(0.12 * r.width(), 0.08 * r.height()), 420);
    glow.setColorAt(0, QColor(255, 255, 255, 179));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, glow);
    // Painted by the view because a child widget cannot draw outside its own rectangle; geometry()
    // is already in the view's coordinates.
    MiniOrb::paintShadow(p, QRectF(m_orb->geometry()));
}

void SetupView::mousePressEvent(QMouseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Presses on the texts and the rows reach here too: they all count as background.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SetupView::closeEvent(QCloseEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Ignored, so Qt never counts it as the last window closing and ends the run;
    // the listener hides the window instead.
    event->ignore();
    closeRequested.emit();
}

void SetupView::keyPressEvent(QKeyEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Escape with a modifier held is not taken as a close request and goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        closeRequested.emit();
        return;
    }
    QWidget::keyPressEvent(event);
}
