#include "app/effects/EffectCanvas.h"

#include "app/effects/RowBands.h"

#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/WindowPresenter.h"
#include "app/panels/WindowShape.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>

class EffectCanvas::Surface final : public OverlayWindow {
public:
    explicit Surface(EffectCanvas& owner) : m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (m_owner.m_mode == Mode::Fallback && !m_owner.m_fallback.isNull()) {
            // The picture the shape was taken from: the frame is drawn once for both. Copied a
            // band of rows at a time: one copy of a screen-sized picture is handed to
            // QPainter's threads, whose switches cost more than the copy saves.
            RowBands::copy(painter, m_owner.m_fallback, event->rect());
            return;
        }
        QRegion clear = event->region();
        if (m_owner.m_paintCovers)
            clear -= m_owner.m_drawn.translated(-geometry().topLeft());
        for (const QRect& rect : clear)
            painter.fillRect(rect, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRegion(event->region());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-geometry().topLeft());
        if (m_owner.m_paint)
            m_owner.m_paint(painter);
    }

private:
    EffectCanvas& m_owner;
};

EffectCanvas::EffectCanvas(Paint paint, std::optional<Mode> mode)
    : m_paint(std::move(paint))
    , m_fixedMode(mode)
    , m_mode(mode.value_or(Mode::Cover))
    , m_surface(std::make_unique<Surface>(*this))
    , m_presenter(std::make_unique<WindowPresenter>(*m_surface))
{
}

EffectCanvas::~EffectCanvas() = default;

QRect EffectCanvas::screensUnion()
{
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return all;
}

void EffectCanvas::show(const QRect& cover, const QRect& drawn)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_changes;
    const Mode was = m_mode;
    // As last seen: asking the server here would wait for it, frozen or not.
    m_mode = m_fixedMode.value_or(Compositor::isActiveAsSeen() ? Mode::Cover : Mode::Fallback);
    const QRect old = m_drawn;
    m_drawn = drawn;
    m_lastDirty = drawn;
    // Shown already over the same screens (the drop let go and flying on): only what it
    // drew and draws now changes, not the whole window.
    const bool same = m_surface->isVisible() && was == Mode::Cover && m_mode == Mode::Cover
        && m_surface->geometry() == cover;
    if (m_mode == Mode::Cover) {
        m_fallback = QImage();
        if (m_surface->geometry() != cover)
            m_surface->setGeometry(cover);
        m_surface->clearMask();
    } else {
        applyFallback();
    }
    if (same) {
        m_lastDirty = old.united(drawn);
        repaint(m_lastDirty.translated(-m_surface->geometry().topLeft()));
        return;
    }
    m_missed = QRect();
    if (!m_surface->isVisible())
        m_surface->orderFront();
    m_surface->update();
}

void EffectCanvas::setDrawn(const QRect& drawn)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ++m_changes;
    const QRect old = m_drawn;
    m_drawn = drawn;
    m_lastDirty = old.united(drawn);
    if (!m_surface->isVisible())
        return;
    if (m_mode == Mode::Cover) {
        repaint(m_lastDirty.translated(-m_surface->geometry().topLeft()));
    } else {
        applyFallback();
        m_surface->update();
    }
}

void EffectCanvas::redrawMissed()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_surface->isVisible() && m_mode == Mode::Cover && !m_missed.isEmpty())
        repaint(QRect());
}

void EffectCanvas::repaint(const QRect& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QRect all = (area | m_missed).intersected(m_surface->rect());
    if (all.isEmpty())
        return;
    if (!presentStraight(all)) {
        m_missed = QRect();
        m_surface->update(all);
    }
}

bool EffectCanvas::presentStraight(const QRect& area)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Before Qt has shown the window its first repaint draws the whole anyway, and at
    // another scale than 1 the frame would need Qt's scaling.
    const QWindow* window = m_surface->windowHandle();
    if (!window || !window->isExposed() || m_surface->devicePixelRatioF() != 1 || !m_presenter->isUsable())
        return false;
    const auto bytes = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
    // Writing on to a server that has not taken the last frame would wait for it: this frame
    // is left out, and its rectangle drawn with the next.
    if (m_presenter->isBehind(bytes)) {
        m_missed = area;
        return true;
    }
    m_straight.resize(std::max(m_straight.size(), bytes / 4));
    QImage frame(reinterpret_cast<uchar*>(m_straight.data()), area.width(), area.height(), area.width() * 4,
                 QImage::Format_ARGB32_Premultiplied);
    // As the window's repaint does: clear, then draw in the window's coordinates.
    QRegion clear(frame.rect());
    if (m_paintCovers)
        clear -= m_drawn.translated(-m_surface->geometry().topLeft() - area.topLeft());
    for (const QRect& rect : clear)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(frame.scanLine(y)) + rect.left(), rect.width(), QRgb {0});
    {
        QPainter painter(&frame);
        painter.setClipRect(frame.rect());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-m_surface->geometry().topLeft() - area.topLeft());
        if (m_paint)
            m_paint(painter);
    }
    if (!m_presenter->present(frame, area.topLeft(), frame.height()))
        return false;
    m_missed = QRect();
    m_presenter->flushSoon();
    return true;
}

void EffectCanvas::applyFallback()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // At least one pixel, so an empty drawing still places a (fully masked) window.
    const QRect bounds = m_drawn.isEmpty() ? QRect(m_drawn.topLeft(), QSize(1, 1)) : m_drawn;
    if (m_surface->geometry() != bounds)
        m_surface->setGeometry(bounds);
    // Drawn at logical pixels: without a compositor the edges are the shape's, aliased anyway.
    if (m_fallback.size() != bounds.size())
        m_fallback = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    // The image is the drawn rectangle: a paint that replaces every pixel of it leaves nothing
    // of the last frame, and clearing a full-screen image first costs as much as a copy of it.
    if (!m_paintCovers || m_drawn.isEmpty())
        m_fallback.fill(Qt::transparent);
    {
        QPainter painter(&m_fallback);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.topLeft());
        if (m_paint)
            m_paint(painter);
    }
    m_surface->setFallbackMask(WindowShape::regionFromAlpha(m_fallback, 1));
}

void EffectCanvas::hide()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_surface->orderOut();
    m_fallback = QImage();
    m_missed = QRect();
    // A screen-sized frame's pixels are not kept while nothing plays.
    m_straight = {};
}

bool EffectCanvas::isShown() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_surface->isVisible();
}

QRect EffectCanvas::geometry() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_surface->geometry();
}

QImage EffectCanvas::grab()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QImage image(m_drawn.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-m_drawn.topLeft());
    if (m_paint)
        m_paint(painter);
    return image;
}

OverlayWindow& EffectCanvas::window()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return *m_surface;
}
