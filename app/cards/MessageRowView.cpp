/*
 * Draws one message row: an avatar, the text with the name in bold, a repeat count and the age.
 * The constructor wraps the text once at a measuring width to settle how many lines the row gets.
 * Painting lays the text out again in the width left beside the age and count, and fits it into
 * that number of lines: saidLayouts splits it line by line and hands an overfull last line to
 * elided. image keeps the finished drawing until the age's text or the pixel ratio changes.
 */
#include "app/cards/MessageRowView.h"

#include "app/cards/CardFont.h"
#include "app/cards/WaterBubble.h"
#include "core/widgets/Format.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kShapedLength = 1000; // far more than three lines of any row
constexpr double kAvatar = 24;
constexpr double kSpacing = 8;
constexpr double kLeading = 6;
constexpr double kTrailing = 10;
constexpr double kVertical = 7;

QString shapedText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // A cut between the halves of a surrogate pair would leave a broken character, so when the
    // 1000th unit is a high surrogate only 999 are kept.
    if (s.size() > kShapedLength)
        s.truncate(s.at(kShapedLength - 1).isHighSurrogate() ? kShapedLength - 1 : kShapedLength);
    // Line breaks break the row's lines, as the words were written.
    for (QChar& c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
    return s;
}

QColor ink(double alpha)
{
    QColor c = WaterBubble::kInk;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QFont smallFont(QFont::Weight weight)
{
    // The fonts are made on first use and kept, so measuring and drawing work with the same sizes.
    static const QFont regular = cardFont(12);
    static const QFont bold = cardFont(12, QFont::Bold);
    return weight == QFont::Bold ? bold : regular;
}

} // namespace

const std::array<MessageRowView::Palette, 6>& MessageRowView::avatars()
{
    // paint takes the palette number modulo the size of this table, so a number beyond the end
    // wraps round.
    static const std::array<Palette, 6> palettes{{
        {{207, 224, 255}, {158, 192, 255}, {26, 79, 184}},
        {{255, 217, 184}, {255, 179, 122}, {168, 80, 31}},
        {{227, 212, 255}, {189, 160, 255}, {91, 47, 184}},
        {{201, 245, 220}, {143, 224, 180}, {18, 128, 79}},
        {{255, 227, 168}, {255, 201, 94}, {138, 90, 0}},
        {{255, 208, 220}, {255, 157, 182}, {168, 32, 74}},
    }};
    return palettes;
}

QFont MessageRowView::font()
{
    static const QFont f = cardFont(13.5);
    return f;
}

QFont MessageRowView::boldFont()
{
    static const QFont f = cardFont(13.5, QFont::Bold);
    return f;
}

MessageRowView::MessageRowView(const NoteGroup::Entry& entry)
    : m_text(MessageRowText::from(entry.note))
    , m_count(entry.count)
{
    // The name is shaped separately only to learn how many UTF-16 units at the start of m_said are
    // bold; its length in bytes would be wrong for text beyond ASCII.
    QString name;
    if (m_text.name)
        name = shapedText(*m_text.name) + QLatin1Char(' ');
    m_nameLength = static_cast<int>(name.size());
    m_said = shapedText((m_text.name ? *m_text.name + " " : std::string()) + m_text.words);
    // A very long name is cut in both texts, but here its space comes after the cut: 1500 plain
    // letters give 1001 units, while m_said holds 1000.
    m_nameLength = std::min<int>(m_nameLength, static_cast<int>(m_said.size()));
    // One direction for the whole text, from its first strong character: each drawn line
    // is a layout of its own, and one that starts in another script must not turn round.
    m_direction = m_said.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;

    // styledLayout reads m_direction, which must therefore be set by now. This layout only counts
    // lines, at a width that depends on the repeat count and not on the age, so the row's line
    // count does not change as time passes.
    const auto layout = styledLayout(m_said, m_nameLength);
    const double width = MessageRowText::measureWidth(m_count);
    layout->beginLayout();
    int wrapped = 0;
    double y = 0;
    // Four lines are enough to know the row needs its three.
    for (; wrapped < 4; ++wrapped) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    // Lines are counted in units of kNormalisedLine instead of the heights measured above, so a
    // fallback font with taller lines does not change the result. Empty text wraps to no line and
    // counts as one.
    m_lines = MessageRowText::lines(std::max(1, wrapped) * kNormalisedLine);
}

QString MessageRowView::countText() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return QStringLiteral("\u00d7") + QString::number(m_count);
}

QRectF MessageRowView::saidRect(double now, double date) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double h = height();
    const double left = kLeading + kAvatar + kSpacing;
    double right = kWidth - kTrailing;
    // The widths taken off here are those paint uses to place the age and the count, gaps
    // included. Change both together, or the text will run into them. A date later than `now`
    // counts as age zero.
    right -= QFontMetricsF(smallFont(QFont::Normal)).horizontalAdvance(
                 QString::fromStdString(Format::ago(std::max(0.0, now - date))))
        + kSpacing;
    if (m_count >= 2)
        right -= QFontMetricsF(smallFont(QFont::Bold)).horizontalAdvance(countText()) + kSpacing;
    // The width stays at least 1, so the layouts get a positive width however long the age and
    // count are.
    return {left, kVertical, std::max(1.0, right - left), h - 2 * kVertical};
}

std::shared_ptr<QTextLayout> MessageRowView::styledLayout(const QString& text, int boldLength) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    auto layout = std::make_shared<QTextLayout>(text, font());
    QTextOption option;
    // A word longer than the line, such as a web address, is broken inside instead of running past
    // the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_direction);
    // The leading edge: the right one for a right-to-left text (a text layout does not
    // mirror a leading alignment by itself).
    option.setAlignment((m_direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    layout->setTextOption(option);
    // The bold range counts from the start of this layout's own text, so a caller laying out a
    // later piece passes what is left of the name, not its full length.
    if (boldLength > 0) {
        QTextLayout::FormatRange bold;
        bold.start = 0;
        bold.length = boldLength;
        bold.format.setFont(boldFont());
        layout->setFormats({bold});
    }
    return layout;
}

// Each round lays out the whole remainder, takes its first line and gives that piece a layout of
// its own. With room for three lines and 100 units breaking at 40 and 75, the pieces are 0 to 40,
// 40 to 75 and 75 to 100, and the third ends the text. With 130 units the third line cannot hold
// the rest, so everything from 75 on goes to elided.
std::vector<std::shared_ptr<QTextLayout>> MessageRowView::saidLayouts(double width) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const int room = std::clamp(m_lines, 1, 3);
    std::vector<std::shared_ptr<QTextLayout>> out;
    int start = 0;
    const int length = static_cast<int>(m_said.size());
    while (start < length && static_cast<int>(out.size()) < room) {
        const QString rest = m_said.mid(start);
        // A name of 50 units broken at 40 leaves 10 bold units for the second line and none for
        // later ones.
        const int bold = std::max(0, m_nameLength - start);
        auto layout = styledLayout(rest, bold);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            layout->endLayout();
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        const int taken = line.textLength();
        const bool last = static_cast<int>(out.size()) + 1 == room;
        if (!last || start + taken >= length || taken <= 0) {
            // Keep only the line itself: the rest goes to the next layout.
            auto own = styledLayout(rest.left(std::max(taken, 1)), bold);
            own->beginLayout();
            QTextLine ownLine = own->createLine();
            ownLine.setLineWidth(width);
            ownLine.setPosition(QPointF(0, 0));
            own->endLayout();
            out.push_back(std::move(own));
            // Moving on by at least one unit guarantees that the loop ends even if a line took no
            // text.
            start += std::max(taken, 1);
            continue;
        }
        out.push_back(elided(rest, bold, width));
        break;
    }
    return out;
}

std::shared_ptr<QTextLayout> MessageRowView::elided(QString rest, int boldLength, double width) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The rest of the text goes on as one line; the tail is cut at a character boundary
    // and the ellipsis follows, all of it within the width.
    for (QChar& c : rest)
        if (c == QChar::LineSeparator)
            c = QLatin1Char(' ');
    // This layout is never laid out itself: it supplies the text options and, further down, the
    // character boundaries.
    auto full = styledLayout(rest, boldLength);
    QTextOption single = full->textOption();
    single.setWrapMode(QTextOption::NoWrap);
    full->setTextOption(single);
    // Trailing spaces are dropped so that the ellipsis touches the last word.
    const auto laidOut = [&](int cut) {
        QString kept = rest.left(cut);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        // The extra unit makes the ellipsis bold only when the cut falls inside the name: with 10
        // bold units and 6 kept, 7 are bold; with 4 bold units and 6 kept, 4 are.
        auto candidate = styledLayout(kept + QChar(0x2026), std::min(boldLength, static_cast<int>(kept.size()) + 1));
        candidate->setTextOption(single);
        candidate->beginLayout();
        QTextLine shown = candidate->createLine();
        shown.setLineWidth(width);
        shown.setPosition(QPointF(0, 0));
        candidate->endLayout();
        return candidate;
    };
    const auto fits = [&](const std::shared_ptr<QTextLayout>& layout) {
        return layout->lineAt(0).naturalTextWidth() <= width;
    };
    // The longest start of the text that fits with the ellipsis, cut between characters.
    // Searched by halves over the text's order, not by a point on the line: in a text of
    // mixed directions the visual and the logical ends differ.
    std::vector<int> cuts{0};
    // At the end of the text nextCursorPosition returns its argument, which stops the loop.
    for (int at = full->nextCursorPosition(0); at > cuts.back(); at = full->nextCursorPosition(at))
        cuts.push_back(at);
    // No cut above `high` fits, and cuts[low] fits or is the untested 0, which leaves the ellipsis
    // alone. The middle is rounded up: with low 4 and high 5 it tests 5, whereas rounding down
    // would test 4 again and never finish. At most 1000 units mean about ten trial layouts.
    std::size_t low = 0;
    std::size_t high = cuts.size() - 1;
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fits(laidOut(cuts[middle])))
            low = middle;
        else
            high = middle - 1;
    }
    return laidOut(cuts[low]);
}

const QImage& MessageRowView::image(double now, double date, double ratio) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const std::string age = Format::ago(std::max(0.0, now - date));
    // `now` and `date` affect the drawing only through the age's text, so comparing that text is
    // enough. The reference returned is to the member, whose content a later redraw replaces.
    if (!m_image.isNull() && m_imageAge == age && m_image.devicePixelRatio() == ratio)
        return m_image;
    m_imageAge = age;
    m_image = QImage(static_cast<int>(std::ceil(kWidth * ratio)), static_cast<int>(std::ceil(height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter opens, so paint can work in logical units; the size
    // above is rounded up to keep a last partial pixel at ratios such as 1.25.
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    paint(painter, now, date);
    return m_image;
}

void MessageRowView::paint(QPainter& painter, double now, double date) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double h = height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF box(0, 0, kWidth, h);
    // A single line gives a pill with half-round ends; taller rows get fixed corners.
    const double radius = m_lines == 1 ? h / 2 : 20;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.74F));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.92F), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF content(kLeading, kVertical, kWidth - kLeading - kTrailing, h - 2 * kVertical);
    const bool centred = m_lines == 1;
    // On a single line the items are centred on the row; with more lines they hang from the top,
    // beside the first line.
    const auto topFor = [&](double itemHeight) {
        return centred ? content.center().y() - itemHeight / 2 : content.top();
    };

    // Avatar.
    const Palette& palette = avatars()[static_cast<std::size_t>(m_text.palette) % avatars().size()];
    const QRectF avatar(content.left(), topFor(kAvatar), kAvatar, kAvatar);
    QLinearGradient fill(avatar.topLeft(), avatar.bottomRight());
    fill.setColorAt(0, palette.light);
    fill.setColorAt(1, palette.mid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(avatar);
    painter.setFont(smallFont(QFont::Bold));
    painter.setPen(palette.dark);
    painter.drawText(avatar, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_text.initial));

    // Age, then the count, from the trailing edge.
    const QString age = QString::fromStdString(Format::ago(std::max(0.0, now - date)));
    const QFontMetricsF small(smallFont(QFont::Normal));
    const double ageWidth = small.horizontalAdvance(age);
    painter.setFont(smallFont(QFont::Normal));
    painter.setPen(ink(0.26));
    // The box is one unit wider than the text so that rounding cannot cut its end, and left
    // alignment puts the spare unit on the right.
    painter.drawText(QRectF(content.right() - ageWidth, topFor(small.height()), ageWidth + 1, small.height()),
                     Qt::AlignLeft | Qt::TextSingleLine, age);
    if (m_count >= 2) {
        const QString times = countText();
        const QFontMetricsF bold(smallFont(QFont::Bold));
        const double w = bold.horizontalAdvance(times);
        const double right = content.right() - ageWidth - kSpacing;
        painter.setFont(smallFont(QFont::Bold));
        painter.setPen(ink(0.5));
        painter.drawText(QRectF(right - w, topFor(bold.height()), w + 1, bold.height()),
                         Qt::AlignLeft | Qt::TextSingleLine, times);
    }

    // The said text, wrapped at the width it is drawn in, in as many lines as the row
    // holds (at most three), the last cut at its tail when more follows.
    const QRectF said = saidRect(now, date);
    const std::vector<std::shared_ptr<QTextLayout>> lines = saidLayouts(said.width());
    double textHeight = 0;
    for (const auto& line : lines)
        textHeight += line->lineAt(0).height();
    QPointF origin(said.left(), topFor(textHeight));
    // The bold format sets only a font, so name and words both take this pen's colour.
    painter.setPen(WaterBubble::kInk);
    for (const auto& line : lines) {
        line->draw(&painter, origin);
        origin.ry() += line->lineAt(0).height();
    }
    painter.restore();
}
