#include "app/effects/EffectCanvas.h"

#include "app/effects/RowBands.h"

#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/WindowShape.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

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
    m_mode = m_fixedMode.value_or(Compositor::isActive() ? Mode::Cover : Mode::Fallback);
    m_drawn = drawn;
    m_lastDirty = drawn;
    if (m_mode == Mode::Cover) {
        m_fallback = QImage();
        if (m_surface->geometry() != cover)
            m_surface->setGeometry(cover);
        m_surface->clearMask();
    } else {
        applyFallback();
    }
    if (!m_surface->isVisible())
        m_surface->orderFront();
    m_surface->update();
}

void EffectCanvas::setDrawn(const QRect& drawn)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QRect old = m_drawn;
    m_drawn = drawn;
    m_lastDirty = old.united(drawn);
    if (!m_surface->isVisible())
        return;
    if (m_mode == Mode::Cover) {
        m_surface->update(m_lastDirty.translated(-m_surface->geometry().topLeft()));
    } else {
        applyFallback();
        m_surface->update();
    }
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
