/*
 * Builds the widgets of one setup step once, in the constructor, and refills them from a Row value
 * on each setRow(). The row keeps its own copy of that value, which also supplies the step sent
 * through `opened`. A click therefore reports the row set last. The row itself paints just the
 * card; the badge, labels and button are child widgets drawn on top of it.
 */
#include "app/setup/SetupRow.h"

#include "app/setup/PillButton.h"
#include "app/setup/SetupStyle.h"
#include "app/setup/SetupSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// The symbol on its circle, 44 x 44.
class SetupRow::Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(kBadge, kBadge); }

    void set(SetupTexts::Symbol symbol, bool done)
    {
        m_symbol = symbol;
        m_done = done;
        // The badge's size is fixed, so a new symbol or state needs a repaint but no layout.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_done ? SetupStyle::kDoneCircle : SetupStyle::kCircle);
        p.drawEllipse(QRectF(rect()));
        // A 17-pixel symbol, centred.
        const QRectF box(QPointF(kBadge / 2.0 - 10, kBadge / 2.0 - 10), QSizeF(20, 20));
        // The folder spans 18 of the 24 design units, which is 15 pixels in this 20-pixel box; its
        // stroke adds about 1.7, giving roughly 17.
        SetupSymbol::paint(p, m_symbol, box, m_done ? SetupStyle::kDoneSymbol : SetupStyle::kSymbol,
                           m_done ? SetupSymbol::Weight::bold : SetupSymbol::Weight::regular);
    }

private:
    SetupTexts::Symbol m_symbol = SetupTexts::Symbol::folder;
    bool m_done = false;
};

SetupRow::SetupRow(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(14);
    m_badge = new Badge(this);
    // Top alignment keeps the badge beside the name when the detail wraps to several lines.
    outer->addWidget(m_badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->setContentsMargins(0, 0, 0, 0);
    m_name = SetupStyle::label(this, SetupStyle::font(15, QFont::DemiBold), SetupStyle::kInk);
    m_detail = SetupStyle::label(this, SetupStyle::font(13), SetupStyle::kMuted);
    // Rows take the height their wrapped text needs, so a finished row shrinks at once.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);

    // The button sits in a box of its own so that hiding the box also removes the 4-pixel margin
    // above the button.
    m_buttonBox = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(m_buttonBox);
    buttonRow->setContentsMargins(0, 4, 0, 0);
    buttonRow->setSpacing(0);
    m_button = new PillButton(m_buttonBox);
    m_button->setProminent(true);
    buttonRow->addWidget(m_button);
    // The stretch takes the leftover width, which keeps the button at the left.
    buttonRow->addStretch(1);
    texts->addWidget(m_buttonBox);
    outer->addLayout(texts, 1);

    // m_row is read at the time of the click, not when connecting, so later setRow() calls need no
    // new connection.
    QObject::connect(m_button, &QAbstractButton::clicked, this, [this] {
        opened.emit(m_row.step);
    });
}

void SetupRow::setRow(const SetupTexts::Row& row)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_row = row;
    m_badge->set(row.symbol, row.done);
    m_name->setText(QString::fromStdString(row.name));
    m_detail->setText(QString::fromStdString(row.detail));
    m_button->setText(QString::fromStdString(row.button));
    // Visibility follows the button text alone: an empty text hides the button, and `done` is not
    // looked at here.
    m_buttonBox->setVisible(!row.button.empty());
    m_button->updateGeometry();
}

void SetupRow::paintEvent(QPaintEvent*)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 179));
    p.drawRoundedRect(r, kRadius, kRadius);
    // The rim, stroked inside the edge.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.setBrush(Qt::NoBrush);
    // Half the 1-pixel pen width is taken off each side and off the radius, so the rim is not cut
    // at the widget's edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}
