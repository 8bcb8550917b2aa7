#include "app/cards/WaterBubble.h"

#include "app/cards/CardFont.h"
#include "app/cards/CardSymbol.h"
#include "app/cards/WaterCanvas.h"
#include "app/effects/RowBands.h"
#include "core/cards/BubbleWater.h"
#include "core/support/Utf8.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstring>

namespace {

constexpr double kShadowOpacity = 0.22;
const QColor kShadow(20, 60, 120);
// Stand-in for the regular translucent material: a pale frosted fill.
const QColor kMaterial(236, 242, 250, 150);

std::size_t characterCount(const std::string& text)
{
    // Six characters are enough to decide; a 100 kB number need not be split whole.
    return Utf8::graphemes(std::string_view(text).substr(0, 64)).size();
}

void paintShadow(QPainter& painter, QPointF centre, double radius, double blur)
{
    // A soft disc standing in for the blurred shadow: full strength inside, fading
    // across twice the blur radius around the edge.
    const double outer = radius + blur;
    QRadialGradient g(centre, outer);
    QColor c = kShadow;
    c.setAlphaF(kShadowOpacity);
    QColor clear = kShadow;
    clear.setAlphaF(0);
    const double inner = std::max(0.0, radius - blur) / outer;
    g.setColorAt(0, c);
    g.setColorAt(inner, c);
    QColor half = kShadow;
    half.setAlphaF(kShadowOpacity / 2);
    g.setColorAt(radius / outer, half);
    g.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(centre, outer, outer);
}

// Qt puts an image drawn under a plain translation on the nearest pixel, rounding halves away
// from zero, so a painter on a band of rows (RowBands), which sees negative coordinates where a
// painter on the whole picture sees positive ones, would put it a pixel higher. Rounding halves
// up here keeps every band on the pixels a whole painter uses.
QPointF onPixels(const QPainter& painter, QPointF at)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return at;
    const QPointF device = t.map(at);
    return t.inverted().map(QPointF(std::floor(device.x() + 0.5), std::floor(device.y() + 0.5)));
}

QImage blank(int width, int height, double ratio)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

WaterBubble::WaterBubble(BubbleSpec spec, double diameter)
    : m_spec(std::move(spec))
    , m_diameter(std::isfinite(diameter) && diameter > 0 ? diameter : 1)
{
}

void WaterBubble::setFace(BubbleSpec spec)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (spec == m_spec)
        return;
    // The glass and the mask never depend on the face; the water sees its own change when it
    // is next prepared.
    if (!sameFace(spec, m_spec))
        m_overStale = true;
    m_spec = std::move(spec);
    m_newFace = true;
}

bool WaterBubble::sameFace(const BubbleSpec& a, const BubbleSpec& b)
{
    // What paintOverlay and paintFace read (the tint only through the symbol's colour).
    return a.kind == b.kind && a.tint == b.tint && a.symbol == b.symbol && a.number == b.number
        && a.line1 == b.line1;
}

bool WaterBubble::showsNumber() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_spec.number.empty())
        return false;
    return !(isCompact() && characterCount(m_spec.number) > 5);
}

QColor WaterBubble::symbolColour() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_spec.kind == BubbleKind::claude)
        return {168, 80, 31};
    if (m_spec.kind == BubbleKind::power && m_spec.tint == WaterTint::red)
        return {180, 35, 24};
    return kInk;
}

void WaterBubble::paint(QPainter& painter, QPointF centre, double phase, double scale)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (prepare(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, phase, scale))
        composite(painter, centre);
}

bool WaterBubble::prepare(double ratio, double phase, double scale)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_prepared = false;
    if (!std::isfinite(scale) || scale <= 0)
        return false;
    const double d = m_diameter * scale;
    const int side = std::max(1, static_cast<int>(std::ceil(d * ratio)));
    if (side != m_side || ratio != m_ratio)
        rebuild(side, ratio);
    else if (m_overStale)
        rebuildOver();
    updateWater(phase);
    m_prepared = true;
    m_newFace = false;
    return true;
}

double WaterBubble::waterHolds() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_prepared || !m_waterDrawn)
        return 0;
    // updateWater leaves the drawn water at the motion key of the phase it was given.
    return WaterCanvas::motionHolds(m_waterDrawnFrom, m_waterPhase, m_side / m_ratio / 100, kWaterStep);
}

QRegion WaterBubble::takeChanged(QPointF centre)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QRegion changed = m_changed.translated(squareOrigin(centre));
    m_changed = QRegion();
    return changed;
}

void WaterBubble::forgetChanged(QPointF centre, const QRegion& drawn)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QPoint origin = squareOrigin(centre);
    m_changed -= drawn.translated(-origin);
}

QPoint WaterBubble::squareOrigin(QPointF centre) const
{
    // Where composite puts the square under a painter that only scales by the ratio.
    const double half = m_side / m_ratio / 2;
    return {static_cast<int>(std::floor((centre.x() - half) * m_ratio + 0.5)),
            static_cast<int>(std::floor((centre.y() - half) * m_ratio + 0.5))};
}

void WaterBubble::updateWater(double phase)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_waterPhase = phase;
    const double pointsPerUnit = m_side / m_ratio / 100;
    const double pixelsPerUnit = m_side / 100.0;
    // A surface that has moved less than a step (a timer's level creeps up a fraction of a
    // pixel a second) keeps its drawn place; any other change of the water draws it whole.
    const auto sameWater = [&](const BubbleSpec& drawn, const BubbleSpec& now) {
        if (drawn.tint != now.tint || drawn.level.has_value() != now.level.has_value())
            return false;
        if (!drawn.level)
            return true;
        const double moved = BubbleWater::surfaceY(*now.level) - BubbleWater::surfaceY(*drawn.level);
        return std::fabs(moved) * pointsPerUnit < kWaterStep;
    };
    if (!m_waterDrawn || !sameWater(m_waterDrawnFrom, m_spec)) {
        m_waterDrawn = true;
        m_waterDrawnFrom = m_spec;
        m_swells.clear();
        m_waterKey = WaterCanvas::motionKey(m_waterDrawnFrom, phase, pointsPerUnit, kWaterStep);
        m_waterRows = WaterCanvas::motionRows(m_waterDrawnFrom, phase);
        m_water.fill(Qt::transparent);
        paintWaterRows(m_water.rect(), phase);
        m_changed += m_water.rect();
        return;
    }
    if (!m_waterDrawnFrom.level)
        return;

    const auto key = WaterCanvas::motionKey(m_waterDrawnFrom, phase, pointsPerUnit, kWaterStep);
    if (key == m_waterKey)
        return;
    const auto rows = WaterCanvas::motionRows(m_waterDrawnFrom, phase);
    // Antialiased edges reach a pixel past a part's rows.
    const auto pixels = [&](const WaterCanvas::Rows& r) {
        if (!r)
            return QRegion();
        const int top = static_cast<int>(std::floor(r->first * pixelsPerUnit)) - 1;
        const int bottom = static_cast<int>(std::ceil(r->second * pixelsPerUnit)) + 1;
        return QRegion(QRect(0, top, m_side, bottom - top + 1)).intersected(m_water.rect());
    };
    std::array<bool, 8> moves{};
    QRegion dirty;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == m_waterKey[i])
            continue;
        // A speck below the bottom edge, then and now, draws nothing anywhere.
        const QRegion covered = pixels(m_waterRows[i]) + pixels(rows[i]);
        if (covered.isEmpty()) {
            m_waterKey[i] = key[i];
            m_waterRows[i] = rows[i];
            continue;
        }
        moves[i] = true;
        dirty += covered;
    }
    if (dirty.isEmpty())
        return;
    // The rows drawn again show every part at this phase, so a part reaching into them, where
    // it stood or where it stands now, moves whole, or it would show torn or twice.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (moves[i])
                continue;
            const QRegion before = pixels(m_waterRows[i]);
            const QRegion now = pixels(rows[i]);
            if (dirty.intersects(before) || dirty.intersects(now)) {
                moves[i] = true;
                dirty += before + now;
                grew = true;
            }
        }
    }
    for (std::size_t i = 0; i < key.size(); ++i)
        if (moves[i]) {
            m_waterKey[i] = key[i];
            m_waterRows[i] = rows[i];
        }
    m_changed += dirty;
    // The swell alone: its rows show nothing but the waves, whose picture comes back with
    // every swing, so each step of it is drawn once and then copied.
    const bool swellAlone = std::count(moves.begin(), moves.end(), true) == 1 && moves[0];
    const auto bytes = static_cast<std::size_t>(m_water.bytesPerLine());
    if (swellAlone && dirty.rectCount() == 1) {
        const QRect band = dirty.boundingRect();
        if (const auto it = m_swells.find(key[0]); it != m_swells.end() && it->second.height() == band.height()) {
            for (int y = band.top(); y <= band.bottom(); ++y)
                std::memcpy(m_water.scanLine(y), it->second.constScanLine(y - band.top()), bytes);
            return;
        }
    }
    for (const QRect& band : dirty) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memset(m_water.scanLine(y), 0, bytes);
        paintWaterRows(band, phase);
    }
    if (swellAlone && dirty.rectCount() == 1)
        m_swells[key[0]] = m_water.copy(dirty.boundingRect());
}

void WaterBubble::paintWaterRows(const QRect& rows, double phase)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_waterDrawnFrom.level)
        return;
    const double unit = m_side / 100.0 / m_ratio;
    RowBands::paint(m_water, rows, [&](QPainter& water) {
        const QTransform band = water.transform();
        water.scale(unit, unit);
        WaterCanvas::paintWater(water, m_waterDrawnFrom, phase);
        water.setTransform(band);
        water.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        water.drawImage(QPointF(0, 0), m_mask);
    });
}

void WaterBubble::composite(QPainter& painter, QPointF centre) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_prepared)
        return;
    const double logicalSide = m_side / m_ratio;
    const QPointF topLeft = onPixels(painter, centre - QPointF(logicalSide / 2, logicalSide / 2));
    const double margin = m_margin / m_ratio;
    painter.drawImage(onPixels(painter, topLeft - QPointF(margin, margin)), m_under);
    if (m_waterDrawnFrom.level)
        painter.drawImage(topLeft, m_water);
    painter.drawImage(topLeft, m_over);
}

void WaterBubble::rebuild(int side, double ratio)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_layerBuilds;
    m_side = side;
    m_ratio = ratio;
    const double d = side / ratio; // logical diameter of the images
    const double unit = d / 100.0;
    m_margin = static_cast<int>(std::ceil((0.1 + 0.07) * d * ratio)) + 2;

    // Every layer is drawn a band of rows at a time, which keeps QPainter's fills off its
    // thread pool (see RowBands).
    m_mask = blank(side, side, ratio);
    RowBands::paint(m_mask, m_mask.rect(), [&](QPainter& p) {
        p.scale(unit, unit);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double in = WaterCanvas::kClipInset;
        p.drawEllipse(QRectF(in, in, 100 - 2 * in, 100 - 2 * in));
    });
    m_water = blank(side, side, ratio);
    m_waterDrawn = false;

    m_overlay = QImage(); // drawn again at this size
    m_under = blank(side + 2 * m_margin, side + 2 * m_margin, ratio);
    RowBands::paint(m_under, m_under.rect(), [&](QPainter& p) {
        const double margin = m_margin / ratio;
        const QPointF centre(margin + d / 2, margin + d / 2);
        paintShadow(p, centre + QPointF(0, 0.07 * d), d / 2, 0.1 * d);
        p.setPen(Qt::NoPen);
        p.setBrush(kMaterial);
        p.drawEllipse(centre, d / 2, d / 2);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.35F));
        p.drawEllipse(centre, d / 2, d / 2);
        p.translate(margin, margin);
        p.scale(unit, unit);
        WaterCanvas::paintGlass(p);
    });

    rebuildOver();
    // The shadow reaches past the square.
    m_changed = QRect(-m_margin, -m_margin, side + 2 * m_margin, side + 2 * m_margin);
}

void WaterBubble::rebuildOver()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_faceBuilds;
    m_overStale = false;
    const double d = m_side / m_ratio;
    const double unit = d / 100.0;
    // The face keeps the size of the bubble it was designed for and scales with it.
    const Face face = faceLayout(m_diameter);
    const auto drawFace = [&](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(d / m_diameter, d / m_diameter);
        paintFace(p, face);
    };
    // The overlay above the water changes only with the kind (the assistant's ring), the face
    // every time the number ticks: the face is drawn over a copy of the kept overlay.
    if (m_overlay.isNull() || m_overlayKind != m_spec.kind) {
        m_overlayKind = m_spec.kind;
        m_overlay = blank(m_side, m_side, m_ratio);
        RowBands::paint(m_overlay, m_overlay.rect(), [&](QPainter& p) {
            const QTransform band = p.transform();
            p.scale(unit, unit);
            WaterCanvas::paintOverlay(p, m_spec);
            p.setTransform(band);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QPointF(0, 0), m_mask);
        });
    } else if (m_face && m_over.size() == m_overlay.size() && face.sameButNumber(*m_face)) {
        // A ticking number: only its own rows are drawn again, over the overlay's.
        if (face.number != m_face->number) {
            const double toPixels = d / m_diameter * m_ratio;
            const int top = static_cast<int>(std::floor(face.numberRect.top() * toPixels)) - 2;
            const int bottom = static_cast<int>(std::ceil(face.numberRect.bottom() * toPixels)) + 2;
            const QRect rows = QRect(0, top, m_side, bottom - top + 1).intersected(m_over.rect());
            const QImage before = m_over.copy(rows);
            const auto bytes = static_cast<std::size_t>(m_over.bytesPerLine());
            for (int y = rows.top(); y <= rows.bottom(); ++y)
                std::memcpy(m_over.scanLine(y), m_overlay.constScanLine(y), bytes);
            RowBands::paint(m_over, rows, drawFace);
            for (int y = rows.top(); y <= rows.bottom(); ++y)
                if (std::memcmp(before.constScanLine(y - rows.top()), m_over.constScanLine(y), bytes) != 0)
                    m_changed += QRect(0, y, m_over.width(), 1);
        }
        m_face = face;
        return;
    }
    m_over = m_overlay.copy();
    RowBands::paint(m_over, m_over.rect(), drawFace);
    m_face = face;
    m_changed += m_over.rect();
}

bool WaterBubble::Face::sameButNumber(const Face& other) const
{
    return symbol == other.symbol && symbolName == other.symbolName && symbolColour == other.symbolColour
        && numberFont == other.numberFont && numberRect == other.numberRect && lineFont == other.lineFont
        && line == other.line && lineRect == other.lineRect;
}

WaterBubble::Face WaterBubble::faceLayout(double d) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    Face face;
    const double inset = 0.08 * d;
    const double spacing = 0.015 * d;
    const double width = d - 2 * inset;

    const double symbolSize = (isCompact() ? 0.36 : 0.3) * d;

    double numberHeight = 0;
    if (showsNumber()) {
        const double size = std::max(9.0, d * (characterCount(m_spec.number) >= 6 ? 0.11 : 0.145));
        face.numberFont = cardFont(size, QFont::Bold);
        face.number = QString::fromStdString(m_spec.number);
        double fitted = QFontMetricsF(face.numberFont).horizontalAdvance(face.number);
        if (fitted > width) {
            // Shrinks to at most 0.6 of its size, then cuts.
            face.numberFont = cardFont(size * std::max(0.6, width / fitted), QFont::Bold);
            face.number = QFontMetricsF(face.numberFont).elidedText(face.number, Qt::ElideRight, width);
        }
        numberHeight = QFontMetricsF(face.numberFont).height();
    }

    double lineHeight = 0;
    if (!isCompact() && m_spec.kind == BubbleKind::disk && !m_spec.line1.empty()) {
        face.lineFont = cardFont(0.06 * d);
        face.line = QFontMetricsF(face.lineFont).elidedText(QString::fromStdString(m_spec.line1), Qt::ElideRight, width);
        lineHeight = QFontMetricsF(face.lineFont).height();
    }

    double total = symbolSize;
    if (numberHeight > 0)
        total += spacing + numberHeight;
    if (lineHeight > 0)
        total += spacing + lineHeight;
    double y = (d - total) / 2;

    face.symbol = QRectF((d - symbolSize) / 2, y, symbolSize, symbolSize);
    face.symbolName = m_spec.symbol;
    face.symbolColour = symbolColour();
    y += symbolSize;
    if (numberHeight > 0) {
        y += spacing;
        face.numberRect = QRectF(inset, y, width, numberHeight);
        y += numberHeight;
    }
    if (lineHeight > 0) {
        y += spacing;
        face.lineRect = QRectF(inset, y, width, lineHeight);
    }
    return face;
}

void WaterBubble::paintFace(QPainter& painter, const Face& face)
{
    paintCardSymbol(painter, face.symbol, face.symbolName, face.symbolColour);
    if (!face.numberRect.isEmpty()) {
        painter.setFont(face.numberFont);
        painter.setPen(kInk);
        painter.drawText(face.numberRect, Qt::AlignCenter, face.number);
    }
    if (!face.lineRect.isEmpty()) {
        QColor c = kInk;
        c.setAlphaF(0.74F);
        painter.setFont(face.lineFont);
        painter.setPen(c);
        painter.drawText(face.lineRect, Qt::AlignCenter, face.line);
    }
}
