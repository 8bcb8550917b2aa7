#include "app/panels/PictureSurface.h"

#include "app/panels/PictureBands.h"
#include "app/panels/WindowPresenter.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

class PresenterWriter final : public PictureSurface::Writer {
public:
    explicit PresenterWriter(QWidget& widget)
        : m_presenter(widget)
    {
    }
    bool isUsable() override { return m_presenter.isUsable(); }
    bool isBehind(std::size_t frameBytes) override { return m_presenter.isBehind(frameBytes); }
    bool present(const QImage& picture, QPoint at, int rows) override { return m_presenter.present(picture, at, rows); }
    void flushSoon() override { m_presenter.flushSoon(); }

private:
    WindowPresenter m_presenter;
};

// QPainter hands a copy of more rows than 95 to its thread pool, whose switches cost more
// than copying a window this small; the picture goes to the widget this many points at once.
constexpr int kCopyRows = 16;
// A frame with more changed rectangles than this sends their bounding rectangle instead:
// one request costs more than a few rows more in it.
constexpr int kMostRects = 8;
// The most a frame sends straight. A bigger one (the open sheet's disc) goes through Qt's
// repaint, which hands it to the X server through shared memory where it can: copied
// through the socket at the display rate it cost the X server three times the round trip
// it saves here.
constexpr std::size_t kMostStraightBytes = 192 << 10;

QRect toPoints(const QRect& pixels, double ratio)
{
    return QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio).toAlignedRect();
}

} // namespace

PictureSurface::PictureSurface(QWidget& widget, Draw draw)
    : PictureSurface(widget, std::move(draw), std::make_unique<PresenterWriter>(widget))
{
}

PictureSurface::PictureSurface(QWidget& widget, Draw draw, std::unique_ptr<Writer> writer)
    : m_widget(widget)
    , m_draw(std::move(draw))
    , m_writer(writer ? std::move(writer) : std::make_unique<PresenterWriter>(widget))
{
    m_widget.installEventFilter(this);
}

PictureSurface::~PictureSurface() = default;

const QImage& PictureSurface::picture() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_picture;
}

double PictureSurface::ratio() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Asking the window each frame costs more than most frames; a new ratio repaints the
    // whole window, and the paint takes it up.
    return m_picture.isNull() ? std::max(1.0, m_widget.devicePixelRatioF()) : m_picture.devicePixelRatio();
}

QSize PictureSurface::pixelsAt(double ratio) const
{
    return { static_cast<int>(std::ceil(m_widget.width() * ratio)),
             static_cast<int>(std::ceil(m_widget.height() * ratio)) };
}

QRect PictureSurface::toPixels(const QRect& area) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const double r = ratio();
    return QRectF(QPointF(area.topLeft()) * r, QSizeF(area.size()) * r)
        .toAlignedRect()
        .intersected(QRect(QPoint(0, 0), pixelsAt(r)));
}

void PictureSurface::markChanged(const QRect& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed += toPixels(area);
}

void PictureSurface::markChangedPixels(const QRegion& pixels)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed += pixels.intersected(QRect(QPoint(0, 0), pixelsAt(ratio())));
}

void PictureSurface::markWhole()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed = QRect(QPoint(0, 0), pixelsAt(ratio()));
}

bool PictureSurface::hasChanges() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return !m_changed.isEmpty();
}

QRegion PictureSurface::changes() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_changed;
}

bool PictureSurface::isWindowBehind() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_windowBehind;
}

int PictureSurface::straightFrames() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_straightFrames;
}

void PictureSurface::follow(double ratio)
{
    const QSize pixels = pixelsAt(ratio);
    if (m_picture.size() == pixels && m_picture.devicePixelRatio() == ratio)
        return;
    m_picture = pixels.isEmpty() ? QImage() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_changed = QRect(QPoint(0, 0), pixels);
    m_whole = false;
}

void PictureSurface::draw(const QRegion& area)
{
    const QRegion inside = area.intersected(m_picture.rect());
    m_changed -= area;
    if (!inside.isEmpty())
        m_draw(m_picture, inside);
}

bool PictureSurface::canGoStraight()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Rows go straight to the window only over a picture Qt has already shown whole.
    const QWindow* window = m_widget.window()->windowHandle();
    return m_whole && !m_picture.isNull() && m_picture.size() == pixelsAt(m_picture.devicePixelRatio())
        && m_widget.isVisible() && window && window->isExposed() && m_writer->isUsable();
}

PictureSurface::Shown PictureSurface::show()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_changed.isEmpty())
        return Shown::Nothing;
    QRegion sent = m_changed;
    if (sent.rectCount() > kMostRects)
        sent = sent.boundingRect();
    std::size_t bytes = 0;
    for (const QRect& area : sent.intersected(m_picture.rect()))
        bytes += static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    if (bytes <= kMostStraightBytes && canGoStraight()) {
        if (m_writer->isBehind(bytes))
            return Shown::Dropped;
        draw(sent);
        bool shown = true;
        for (const QRect& area : sent) {
            if (area.left() == 0 && area.width() == m_picture.width()) {
                // Whole rows lie packed in the picture: sent from it, not copied.
                const QImage rows(m_picture.constScanLine(area.top()), m_picture.width(), area.height(),
                                  m_picture.bytesPerLine(), m_picture.format());
                shown = shown && m_writer->present(rows, area.topLeft(), area.height());
            } else {
                shown = shown && m_writer->present(m_picture.copy(area), area.topLeft(), area.height());
            }
        }
        watchWindow();
        m_windowBehind = true;
        if (shown) {
            // Sent with whatever the other windows put on this same tick, in one write.
            m_writer->flushSoon();
            ++m_straightFrames;
            return Shown::Straight;
        }
        m_widget.update(toPoints(sent.boundingRect(), m_picture.devicePixelRatio()));
        return Shown::Repaint;
    }
    m_widget.update(toPoints(m_changed.boundingRect(), ratio()).intersected(m_widget.rect()));
    return Shown::Repaint;
}

void PictureSurface::paint(const QPaintEvent& event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QPainter painter(&m_widget);
    // The ratio of the pixels painted: the window's backing store, or a picture the widget
    // is rendered into (the painter's device is the widget either way).
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    follow(std::max(1.0, target ? target->devicePixelRatioF() : m_widget.devicePixelRatioF()));
    const QRect area = event.rect().intersected(m_widget.rect());
    if (m_picture.isNull() || area.isEmpty())
        return;
    const double r = m_picture.devicePixelRatio();
    const QRect pixels = toPixels(area);
    if (m_changed.intersects(pixels))
        draw(m_changed.intersected(pixels));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = area.top(); top <= area.bottom(); top += kCopyRows) {
        const int rows = std::min(kCopyRows, area.bottom() - top + 1);
        painter.drawImage(QRectF(area.left(), top, area.width(), rows), m_picture,
                          QRectF(area.left() * r, top * r, area.width() * r, rows * r));
    }
    // Only a paint into the window's own store (not a grab into a picture) shows the window.
    QBackingStore* store = m_widget.backingStore();
    const bool intoWindow = store && target == store->paintDevice();
    if (intoWindow && QRegion(m_widget.rect()).subtracted(event.region()).isEmpty()) {
        m_whole = true;
        m_windowBehind = false;
    } else if (m_windowBehind) {
        // Rows went straight to the window: outside this area Qt's copy is older than the
        // window, and would show on the next expose or flush of it.
        m_widget.update();
    }
    // What changed outside this area is drawn by the paint of its own.
    if (!m_changed.isEmpty())
        m_widget.update(toPoints(m_changed.boundingRect(), r).intersected(m_widget.rect()));
}

void PictureSurface::clear(QImage& picture, const QRegion& area)
{
    if (picture.depth() != 32)
        return;
    for (const QRect& rect : area.intersected(picture.rect())) {
        const auto bytes = static_cast<std::size_t>(rect.width()) * 4;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memset(picture.scanLine(y) + static_cast<std::ptrdiff_t>(rect.left()) * 4, 0, bytes);
    }
}

void PictureSurface::paintBands(QImage& picture, const QRect& area, int rows,
                                const std::function<void(QPainter&)>& draw)
{
    PictureBands().paint(picture, area, rows, draw);
}

void PictureSurface::watchWindow()
{
    QWindow* window = m_widget.window()->windowHandle();
    if (!window || window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    window->installEventFilter(this);
    m_watchedWindow = window;
}

bool PictureSurface::eventFilter(QObject* watched, QEvent* event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (watched == &m_widget && event->type() == QEvent::Hide) {
        // Shown again, the window starts from what Qt paints.
        m_whole = false;
    } else if (watched == m_watchedWindow && event->type() == QEvent::Expose && m_windowBehind) {
        // An expose shows what Qt last painted, which rows put straight on the window have
        // since overtaken: the whole window is painted again from the picture.
        m_widget.update();
    }
    return QObject::eventFilter(watched, event);
}
