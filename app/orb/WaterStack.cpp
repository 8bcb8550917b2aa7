#include "app/orb/WaterStack.h"

#include "app/orb/WaterPictures.h"
#include "app/time/TimeSource.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
// Farther than any picture reaches, in pixels, and well within an int's.
constexpr double kFarOff = 1 << 24;

int levelIndex(double level)
{
    return WaterLevels::nearestIndex(level);
}

// The part of a picture that holds something, with a clear pixel round it (so that its turned
// square's edges still lie in clear pixels), and where it lies in logical units: a turned
// picture costs for every pixel of its square, and the inner rings of specks cover a small
// part of theirs. A picture with nothing in it stays as it is.
QImage cropToCovered(const QImage& image, QPointF* at)
{
    *at = {};
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return image;
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return image;
    const QRect covered = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1);
    // Beyond the picture copy() fills with clear pixels, and keeps its scale.
    QImage cropped = image.copy(covered);
    *at = QPointF(covered.topLeft()) / image.devicePixelRatio();
    return cropped;
}

// Whole numbers below and above, for the coordinates of a picture (no library call).
int floorOf(double value)
{
    const auto whole = static_cast<int>(value);
    return whole - (value < whole ? 1 : 0);
}

int ceilOf(double value)
{
    const auto whole = static_cast<int>(value);
    return whole + (value > whole ? 1 : 0);
}

// Per channel x · a / 255, rounded, as QPainter blends.
quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

WaterStack::SpeckCoverage WaterStack::SpeckCoverage::of(const QImage& ring)
{
    SpeckCoverage coverage;
    if (ring.isNull() || ring.format() != QImage::Format_ARGB32_Premultiplied)
        return coverage;
    const int width = ring.width() + 2 * kBorder;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(ring.height() + 2 * kBorder), 0);
    for (int y = 0; y < ring.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(ring.constScanLine(y));
        for (int x = 0; x < ring.width(); ++x) {
            const QRgb pixel = line[x];
            const int a = qAlpha(pixel);
            if (qRed(pixel) != a || qGreen(pixel) != a || qBlue(pixel) != a)
                return {}; // not white: no coverage, QPainter turns this ring
            alpha[static_cast<std::size_t>(y + kBorder) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x + kBorder)]
                = static_cast<std::uint8_t>(a);
            if (a != 0)
                coverage.cells.emplace_back(x, y);
        }
    }
    const int height = ring.height() + 2 * kBorder;
    coverage.alpha = std::move(alpha);
    coverage.width = width;
    coverage.height = height;
    return coverage;
}

WaterStack::WaterStack(TimeSource& time, WaterBaker& baker)
    : m_time(time)
    , m_baker(baker)
    , m_firstPrepare(time.makeTimer(Timer::Precision::Coarse))
    , m_secondPrepare(time.makeTimer(Timer::Precision::Coarse))
    , m_context(std::make_unique<QObject>())
{
    m_firstPrepare->onFire = [this] { prepare(1); };
    m_secondPrepare->onFire = [this] { prepare(2); };
}

WaterStack::~WaterStack() = default;

void WaterStack::configure(QSizeF size, double scale)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if ((size == m_size && scale == m_scale) || !(size.width() > 1) || !(size.height() > 1) || !(scale > 0)
        || !std::isfinite(size.width()) || !std::isfinite(size.height()) || !std::isfinite(scale))
        return;
    m_size = size;
    m_scale = scale;
    const double innerWidth = size.width() - 2 * WaterPictures::kInset;
    m_radius = innerWidth / 2;
    for (auto& level : m_levels)
        level.reset();
    m_baking = {};
    for (std::size_t i = 0; i < WaterLevels::kBands.size(); ++i) {
        const auto& band = WaterLevels::kBands[i];
        m_specks[i] = WaterPictures::specks(size, scale, band[0], band[1]);
        m_specks[i] = cropToCovered(m_specks[i], &m_speckAt[i]);
        m_speckCoverage[i] = SpeckCoverage::of(m_specks[i]);
        m_speckRadii[i] = { INFINITY, 0 };
        const double unit = 1 / m_specks[i].devicePixelRatio();
        for (const QPoint cell : m_speckCoverage[i].cells) {
            const QPointF point = m_speckAt[i] + QPointF(cell.x() + 0.5, cell.y() + 0.5) * unit;
            const double r = std::hypot(point.x() - size.width() / 2, point.y() - size.height() / 2);
            m_speckRadii[i] = { std::min(m_speckRadii[i][0], r), std::max(m_speckRadii[i][1], r) };
        }
        m_bandRadii[i] = (band[0] + band[1]) * m_radius / 2;
    }
    m_top = WaterPictures::top(size, scale);
    install(0, WaterPictures::bake(WaterLevels::kLevels[0], size, scale));
    m_shown = 0;
    setLevel(WaterLevels::kLevels[0]);
    // Restarting the timers forgets the ones of an older size.
    m_firstPrepare->start(kFirstPrepare, Timer::Repeat::Once);
    m_secondPrepare->start(kSecondPrepare, Timer::Repeat::Once);
}

void WaterStack::prepare(int level)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto i = static_cast<std::size_t>(level);
    if (m_levels[i] || m_baking[i] || m_scale == 0)
        return;
    m_baking[i] = true;
    const QSizeF size = m_size;
    const double scale = m_scale;
    m_baker.submit(WaterLevels::kLevels[i], size, scale, m_context.get(),
                   [this, level, size, scale](std::vector<QImage> frames) {
                       // Late for another size or scale: those pictures no longer fit.
                       if (size != m_size || scale != m_scale)
                           return;
                       m_baking[static_cast<std::size_t>(level)] = false;
                       install(level, std::move(frames));
                   });
}

void WaterStack::install(int level, std::vector<QImage> frames)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto i = static_cast<std::size_t>(level);
    if (frames.size() < 2 || m_levels[i])
        return;
    m_levels[i] = FlipBook { std::move(frames), m_time.mediaTime() };
}

void WaterStack::setLevel(double agitation)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const int target = levelIndex(agitation);
    if (!m_levels[static_cast<std::size_t>(target)]) {
        prepare(target);
        return;
    }
    m_shown = target;
}

bool WaterStack::hasLevel(double level) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_levels[static_cast<std::size_t>(levelIndex(level))].has_value();
}

bool WaterStack::isBaking(double level) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_baking[static_cast<std::size_t>(levelIndex(level))];
}

double WaterStack::ringSpeed(int ring) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return WaterLevels::ringSpeed(m_bandRadii[static_cast<std::size_t>(ring)], m_radius);
}

void WaterStack::update(double tilt, double angle)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_tilt = tilt;
    for (int i = 0; i < 3; ++i)
        m_ringAngles[static_cast<std::size_t>(i)] = m_bandOffsets[static_cast<std::size_t>(i)] - ringSpeed(i) * angle;
}

void WaterStack::startTurning(double swirl, double angle)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.mediaTime();
    for (int i = 0; i < 3; ++i) {
        const auto r = static_cast<std::size_t>(i);
        const double k = ringSpeed(i);
        const double speed = swirl * k;
        if (!(std::abs(speed) > 0.001))
            continue;
        // Turning with the swirl: a positive swirl turns the rings the way a growing
        // water angle does in `update`.
        m_turns[r] = Turn { m_bandOffsets[r] - k * angle, speed, now };
    }
}

void WaterStack::stopTurning(double angle)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double now = m_time.mediaTime();
    for (int i = 0; i < 3; ++i) {
        const auto r = static_cast<std::size_t>(i);
        if (!m_turns[r])
            continue;
        const double shown = ringAngle(i, now);
        m_turns[r].reset();
        m_bandOffsets[r] = shown + ringSpeed(i) * angle;
        m_ringAngles[r] = shown;
    }
}

double WaterStack::ringAngle(int ring, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto r = static_cast<std::size_t>(ring);
    if (const auto& turn = m_turns[r]) {
        // One full turn per 2π / |speed|, repeating: the shown angle stays within a turn.
        const double elapsed = std::max(0.0, now - turn->begin);
        return turn->from - std::fmod(turn->speed * elapsed, 2 * std::numbers::pi);
    }
    return m_ringAngles[r];
}

void WaterStack::paint(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    paintWaves(painter, now);
    paintSurface(painter, now);
}

namespace {

// Angles are counter-clockwise as seen; the painter turns clockwise.
void drawTurned(QPainter& painter, QPointF centre, double radians, const QImage& image, QPointF at = {})
{
    painter.save();
    painter.translate(centre);
    painter.rotate(-radians * kDegreesPerRadian);
    painter.translate(-centre);
    painter.drawImage(at, image);
    painter.restore();
}

// The pictures are cut to the water's circle already (as WaterPictures draws them), so the edges of
// their turned squares lie in clear pixels and need no softening; softened, every edge
// pixel is a span of its own and sends the draw to QPainter's thread pool.
void useTurnHints(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

std::optional<std::size_t> WaterStack::wavesIndex(double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto& book = m_levels[static_cast<std::size_t>(m_shown)];
    if (m_scale == 0 || !book || book->frames.empty())
        return std::nullopt;
    const double phase = std::fmod(std::max(0.0, now - book->start), WaterPictures::kLoopSeconds);
    return std::min(book->frames.size() - 1, static_cast<std::size_t>(std::floor(phase * WaterPictures::kFrameRate)));
}

std::size_t WaterStack::wavesCount() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto& book = m_levels[static_cast<std::size_t>(m_shown)];
    return book ? book->frames.size() : 0;
}

WaterStack::WavesKey WaterStack::wavesKey() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto& book = m_levels[static_cast<std::size_t>(m_shown)];
    return { book ? m_shown : -1, m_tilt, book ? book->start : 0, m_scale };
}

void WaterStack::paintWaves(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto index = wavesIndex(now);
    if (!index)
        return;
    painter.save();
    useTurnHints(painter);
    drawTurned(painter, QPointF(m_size.width() / 2, m_size.height() / 2), m_tilt,
               m_levels[static_cast<std::size_t>(m_shown)]->frames[*index]);
    painter.restore();
}

void WaterStack::paintSurface(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    paintSpecks(painter, now);
    paintTop(painter);
}

void WaterStack::paintSpecks(QPainter& painter, double now) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_scale == 0)
        return;
    const double w = m_size.width() - 2 * WaterPictures::kInset;
    const double h = m_size.height() - 2 * WaterPictures::kInset;
    const QPointF centre(m_size.width() / 2, m_size.height() / 2);
    painter.save();
    useTurnHints(painter);
    // The specks show only below the surface, 9 points under it.
    const QRectF below(WaterPictures::kInset, WaterPictures::kInset + 0.1 * h + 9, w, 0.9 * h - 9);
    if (!paintSpecksInto(painter, now, below)) {
        painter.setClipRect(below, Qt::IntersectClip);
        for (int i = 0; i < 3; ++i)
            drawTurned(painter, centre, ringAngle(i, now), m_specks[static_cast<std::size_t>(i)],
                       m_speckAt[static_cast<std::size_t>(i)]);
    }
    painter.restore();
}

void WaterStack::paintTop(QPainter& painter) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_scale == 0)
        return;
    painter.save();
    useTurnHints(painter);
    painter.drawImage(QPointF(0, 0), m_top);
    painter.restore();
}

bool WaterStack::paintSpecksInto(QPainter& painter, double now, QRectF below) const
{
    // Turned by QPainter, a ring costs a filtered fetch for every pixel of its turned square
    // though its specks cover a few in a hundred of them: most of a rest frame's work. So
    // where the painter draws plainly into a picture of ours, the rings are turned here,
    // only over the pixels a speck can reach, with QPainter's own filter and blend
    // arithmetic (8-bit weights, premultiplied source over).
    QPaintDevice* device = painter.device();
    const bool white = std::all_of(m_speckCoverage.begin(), m_speckCoverage.end(),
                                   [](const SpeckCoverage& coverage) { return coverage.width > 0; });
    if (!white || !device || device->devType() != QInternal::Image || painter.hasClipping() || !(painter.opacity() >= 1)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QTransform toDevice = painter.deviceTransform();
    if (target->format() != QImage::Format_ARGB32_Premultiplied || toDevice.type() > QTransform::TxScale)
        return false;
    // A speck pixel reaches the few target pixels round where it lands; a painter that
    // magnifies the rings many times over is left to QPainter.
    const double farUnit = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    if (!(farUnit <= kMostSpeckMagnification * m_scale))
        return false;
    // Pixels whose centres lie inside the clip, as QPainter clips to a rectangle.
    const QRectF area = toDevice.mapRect(below);
    const int left = std::max(0, static_cast<int>(std::ceil(area.left() - 0.5)));
    const int top = std::max(0, static_cast<int>(std::ceil(area.top() - 0.5)));
    const int right = std::min(target->width(), static_cast<int>(std::ceil(area.right() - 0.5)));
    const int bottom = std::min(target->height(), static_cast<int>(std::ceil(area.bottom() - 0.5)));
    if (left >= right || top >= bottom)
        return true;
    const double sourcePixel = std::sqrt(std::abs(toDevice.determinant())) / m_scale;
    // A target pixel's filter reads the source pixels within one of its sample point on
    // either axis: a speck pixel reaches the pixels whose centres lie within a source
    // pixel's half-diagonal of twice its size round where it lands. The turn keeps every
    // speck at its distance from the middle: each row's pixels are taken in spans over the
    // ring's band of distances, widened by that reach, whose first pixel the fixed point
    // sample steps from.
    const double reach = std::numbers::sqrt2 * sourcePixel + 1.0 / 64;
    const QPointF centre(m_size.width() / 2, m_size.height() / 2);
    const QPointF middle = toDevice.map(centre);
    // Far off the picture (and its pixel numbers), no ring shows.
    if (!(std::abs(middle.x()) < kFarOff && std::abs(middle.y()) < kFarOff))
        return true;
    const double nearUnit = std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    for (std::size_t i = 0; i < 3; ++i) {
        const QImage& ring = m_specks[i];
        const SpeckCoverage& coverage = m_speckCoverage[i];
        if (ring.isNull() || coverage.cells.empty())
            continue;
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(-ringAngle(static_cast<int>(i), now) * kDegreesPerRadian);
        turn.translate(-centre.x(), -centre.y());
        const QTransform forward = turn * toDevice;
        bool invertible = false;
        const QTransform back = forward.inverted(&invertible);
        if (!invertible)
            continue;
        const double outer = m_speckRadii[i][1] * farUnit + reach;
        const double inner = std::max(0.0, m_speckRadii[i][0] * nearUnit - reach);
        const double ratio = ring.devicePixelRatio();
        const QPointF origin = m_speckAt[i];
        const int side = coverage.width;
        const auto last = static_cast<unsigned>(side - 1);
        const auto lastRow = static_cast<unsigned>(coverage.height - 1);
        // The sample point of a target pixel in the ring's pixels (their centres at whole
        // numbers), and in 16.16 fixed point as QPainter's bilinear fetch starts a span.
        const auto sample = [&](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            return QPointF((back.m11() * px + back.m21() * py + back.dx() - origin.x()) * ratio - 0.5,
                           (back.m12() * px + back.m22() * py + back.dy() - origin.y()) * ratio - 0.5);
        };
        const auto fixed = [](double value) { return static_cast<qint64>(std::llround(value * 65536)); };
        const qint64 stepU = fixed(back.m11() * ratio);
        const qint64 stepV = fixed(back.m12() * ratio);
        // Only the target pixels whose sample can fall on a covered pixel's footprint are
        // visited: a sample reads the covered pixel (cu, cv) while it lies in the square of
        // side two centred there, widened by what the fixed point's rounding moves it along
        // a row. Mapped to the target that square lies within `reachX` columns and `reachY`
        // rows of the pixel nearest its centre: each covered pixel marks that one, and the
        // marks are widened by those reaches.
        const double su = back.m11() * ratio, sv = back.m12() * ratio; // a column to the right
        const double tu = back.m21() * ratio, tv = back.m22() * ratio; // a row down
        const double det = su * tv - tu * sv;
        if (!(std::abs(det) > 0))
            continue;
        const QPointF atOrigin = sample(0, 0);
        const double xu = tv / det, xv = -tu / det, yu = -sv / det, yv = su / det;
        const double slack = 1 + 1.0 / 64 + (right - left) / 65536.0;
        const int reachX = floorOf((std::abs(xu) + std::abs(xv)) * slack + 0.5);
        const int reachY = floorOf((std::abs(yu) + std::abs(yv)) * slack + 0.5);
        const int markLeft = left - reachX, markTop = top - reachY;
        const int columns = right - left + 2 * reachX, rows = bottom - top + 2 * reachY;
        const auto words = static_cast<std::size_t>((columns + 63) / 64);
        m_reached.assign(words * static_cast<std::size_t>(rows), 0);
        int firstMarked = rows, lastMarked = -1;
        for (const QPoint cell : coverage.cells) {
            const double du = cell.x() - atOrigin.x(), dv = cell.y() - atOrigin.y();
            const double nearestX = xu * du + xv * dv + 0.5 - markLeft, nearestY = yu * du + yv * dv + 0.5 - markTop;
            if (!(nearestX >= 0 && nearestX < columns && nearestY >= 0 && nearestY < rows))
                continue;
            const auto x = static_cast<int>(nearestX), y = static_cast<int>(nearestY);
            m_reached[static_cast<std::size_t>(y) * words + static_cast<std::size_t>(x / 64)] |= std::uint64_t { 1 } << (x % 64);
            firstMarked = std::min(firstMarked, y);
            lastMarked = std::max(lastMarked, y);
        }
        for (int y = firstMarked; y <= lastMarked; ++y) {
            std::uint64_t* row = m_reached.data() + static_cast<std::size_t>(y) * words;
            for (int k = 0; k < reachX; ++k) {
                std::uint64_t before = 0;
                for (std::size_t w = 0; w < words; ++w) {
                    const std::uint64_t mark = row[w];
                    const std::uint64_t after = w + 1 < words ? row[w + 1] : 0;
                    row[w] = mark | mark << 1 | before >> 63 | mark >> 1 | after << 63;
                    before = mark;
                }
            }
        }
        // The marked pixels of a span of row `y`, filtered and blended; the sample steps
        // from the span's first pixel.
        const auto blend = [&, pitch = static_cast<std::size_t>(side)](quint32* line, int y, int x0, int x1) {
            if (x0 > x1)
                return;
            const int from = std::max(firstMarked, y - markTop - reachY), to = std::min(lastMarked, y - markTop + reachY);
            const int c0 = x0 - markLeft, c1 = x1 - markLeft;
            // Read once into locals: the pixels written are unsigned ints, which the
            // compiler must otherwise assume may be these and read again every pixel.
            const std::uint8_t* const alphas = coverage.alpha.data();
            const std::uint64_t* const marks = m_reached.data();
            const unsigned lastColumn = last, lastLine = lastRow;
            const qint64 du = stepU, dv = stepV;
            const int base = markLeft;
            qint64 fu0 = 0, fv0 = 0;
            bool started = false;
            for (int w = c0 / 64; w <= c1 / 64; ++w) {
                std::uint64_t reached = 0;
                for (int r = from; r <= to; ++r)
                    reached |= marks[static_cast<std::size_t>(r) * words + static_cast<std::size_t>(w)];
                if (w == c0 / 64)
                    reached &= ~std::uint64_t { 0 } << (c0 % 64);
                if (w == c1 / 64)
                    reached &= ~std::uint64_t { 0 } >> (63 - c1 % 64);
                if (reached != 0 && !started) {
                    const QPointF start = sample(x0, y);
                    fu0 = fixed(start.x()), fv0 = fixed(start.y());
                    started = true;
                }
                for (; reached != 0; reached &= reached - 1) {
                    const int x = base + 64 * w + std::countr_zero(reached);
                    const qint64 fu = fu0 + (x - x0) * du, fv = fv0 + (x - x0) * dv;
                    const int u = static_cast<int>(fu >> 16) + SpeckCoverage::kBorder;
                    const int v = static_cast<int>(fv >> 16) + SpeckCoverage::kBorder;
                    // Beyond the clear border nothing is covered.
                    if (static_cast<unsigned>(u) >= lastColumn || static_cast<unsigned>(v) >= lastLine)
                        continue;
                    const std::uint8_t* at = alphas + static_cast<std::size_t>(v) * pitch + static_cast<std::size_t>(u);
                    const quint32 tl = at[0], tr = at[1], bl = at[pitch], br = at[pitch + 1];
                    const auto dx = static_cast<quint32>(((fu & 0xffff) + 0x80) >> 8);
                    const auto dy = static_cast<quint32>(((fv & 0xffff) + 0x80) >> 8);
                    // White specks: every channel of a premultiplied pixel is its alpha, so
                    // one channel filtered is all four.
                    const quint32 upper = (tl * (256 - dx) + tr * dx) >> 8;
                    const quint32 lower = (bl * (256 - dx) + br * dx) >> 8;
                    const quint32 alpha = (upper * (256 - dy) + lower * dy) >> 8;
                    // Over a clear footprint the blend leaves the pixel as it was: written
                    // all the same, as a test of each pixel guesses wrong half the time.
                    line[x] = alpha * 0x01010101u + byteMul(line[x], 255 - alpha);
                }
            }
        };
        const int firstRow = std::max(top, markTop + firstMarked - reachY);
        const int lastRowShown = std::min(bottom - 1, markTop + lastMarked + reachY);
        for (int y = firstRow; y <= lastRowShown; ++y) {
            const double dy = std::abs(y + 0.5 - middle.y());
            if (dy > outer)
                continue;
            auto* line = reinterpret_cast<quint32*>(bits + y * stride);
            const double half = std::sqrt(outer * outer - dy * dy);
            const int x0 = std::max(left, floorOf(middle.x() - half - 0.5));
            const int x1 = std::min(right - 1, ceilOf(middle.x() + half - 0.5));
            if (dy >= inner) {
                blend(line, y, x0, x1);
                continue;
            }
            // The pixels nearer the middle than the ring's band are left out.
            const double hole = std::sqrt(inner * inner - dy * dy);
            const int leftEnd = std::min(x1, ceilOf(middle.x() - hole - 0.5));
            blend(line, y, x0, leftEnd);
            blend(line, y, std::max({ left, leftEnd + 1, floorOf(middle.x() + hole - 0.5) }), x1);
        }
    }
    return true;
}

std::size_t WaterStack::memoryBytes() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::size_t bytes = 0;
    for (const auto& level : m_levels)
        if (level)
            for (const QImage& frame : level->frames)
                bytes += static_cast<std::size_t>(frame.sizeInBytes());
    for (std::size_t i = 0; i < m_specks.size(); ++i)
        bytes += static_cast<std::size_t>(m_specks[i].sizeInBytes()) + m_speckCoverage[i].alpha.size()
            + m_speckCoverage[i].cells.size() * sizeof(QPoint);
    return bytes + static_cast<std::size_t>(m_top.sizeInBytes());
}
