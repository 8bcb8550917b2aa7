#include "app/orb/WaterStack.h"

#include "app/orb/WaterPictures.h"
#include "app/time/TimeSource.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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

} // namespace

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
        m_speckCoverage[i] = SpeckRaster::coverageOf(m_specks[i]);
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
    // The rest level too goes to the baker: baked here it held the main thread for most
    // of a start-up. Until it is in, the orb shows its glass, specks and top without waves.
    m_shown = 0;
    prepare(0);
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
    if (level == m_shown)
        shownChanged.emit();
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
    // where the painter draws plainly into a picture of ours, the rings are turned by the
    // speck raster, with QPainter's own filter and blend arithmetic.
    QPaintDevice* device = painter.device();
    const bool white = std::all_of(m_speckCoverage.begin(), m_speckCoverage.end(),
                                   [](const SpeckRaster::Coverage& coverage) { return coverage.isUsable(); });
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
    // pixel's half-diagonal of twice its size round where it lands, and the turn keeps
    // every speck at its distance from the middle.
    const double reach = std::numbers::sqrt2 * sourcePixel + 1.0 / 64;
    const QPointF centre(m_size.width() / 2, m_size.height() / 2);
    const QPointF middle = toDevice.map(centre);
    // Far off the picture (and its pixel numbers), no ring shows.
    if (!(std::abs(middle.x()) < kFarOff && std::abs(middle.y()) < kFarOff))
        return true;
    const double nearUnit = std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    const QRect clip(QPoint(left, top), QPoint(right - 1, bottom - 1));
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_specks[i].isNull())
            continue;
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(-ringAngle(static_cast<int>(i), now) * kDegreesPerRadian);
        turn.translate(-centre.x(), -centre.y());
        const SpeckRaster::Placement placement { turn * toDevice, m_speckAt[i], m_specks[i].devicePixelRatio() };
        const SpeckRaster::Band band { middle, std::max(0.0, m_speckRadii[i][0] * nearUnit - reach),
                                       m_speckRadii[i][1] * farUnit + reach };
        SpeckRaster::blend(*target, clip, m_speckCoverage[i], placement, band, m_speckMarks);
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
        bytes += static_cast<std::size_t>(m_specks[i].sizeInBytes()) + m_speckCoverage[i].memoryBytes();
    return bytes + static_cast<std::size_t>(m_top.sizeInBytes());
}
