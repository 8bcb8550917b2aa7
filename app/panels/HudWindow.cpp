#include "app/panels/HudWindow.h"

#include "app/panels/Compositor.h"
#include "app/panels/DisplayAnswers.h"
#include "app/panels/WindowShape.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// How often a window waiting for the X server to answer tries again.
constexpr std::chrono::milliseconds kFrontRetry {250};

// Every live window, in the order they were last brought to the front.
std::vector<HudWindow*>& registry()
{
    static std::vector<HudWindow*> windows;
    return windows;
}

void moveToTop(HudWindow* window)
{
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), window), all.end());
    all.push_back(window);
}

Qt::WindowFlags flagsFor(HudWindow::Layer layer)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint;
    if (layer == HudWindow::Layer::Overlay)
        flags |= Qt::WindowTransparentForInput;
    return flags;
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

HudWindow::HudWindow(QWidget* parent)
    : HudWindow(Layer::Panel, parent)
{
}

HudWindow::HudWindow(Layer layer, QWidget* parent)
    : QWidget(parent, flagsFor(layer))
    , m_layer(layer)
{
    // Translucency must be chosen before the native window exists: it picks the ARGB visual.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    registry().push_back(this);
}

HudWindow::~HudWindow()
{
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool HudWindow::setPlacementFrame(const QRectF& frame)
{
    return setPlacementFrame(frame, PlacementSpace::current());
}

bool HudWindow::setPlacementFrame(const QRectF& frame, const PlacementSpace& space)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!isFinite(frame))
        return false;
    m_placementFrame = frame;
    const QRect target = space.toQtRounded(frame);
    if (target == geometry())
        return false;
    setGeometry(target);
    return true;
}

void HudWindow::setInputRegion(const QRegion& region)
{
    m_input = region;
    applyShapes();
}

void HudWindow::setInputShape(const QPainterPath& path)
{
    setInputRegion(WindowShape::regionFromPath(path));
}

void HudWindow::clearInputRegion()
{
    m_input.reset();
    // Without a region of its own the window takes clicks on its whole rectangle.
    if (windowHandle() && windowHandle()->handle())
        WindowShape::setInput(windowHandle(), QRegion(rect()));
}

void HudWindow::setFallbackMask(const QRegion& region)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Views that follow what they draw set it on every frame; only a change is sent, and
    // only the bounding shape.
    if (m_fallback && *m_fallback == region)
        return;
    m_fallback = region;
    applyBounding();
}

void HudWindow::applyBounding()
{
    QWindow* window = windowHandle();
    if (!m_fallback || !window || !window->handle())
        return;
    if (Compositor::isActiveAsSeen())
        WindowShape::clearBounding(window);
    else
        WindowShape::setBounding(window, *m_fallback);
}

void HudWindow::setBlurRegion(const QRegion& region)
{
    m_blur = region;
    applyShapes();
}

void HudWindow::reapplyAllShapes()
{
    // What a window draws follows the compositor's presence too (an opaque backdrop where
    // none runs), so each is painted again.
    for (HudWindow* w : registry()) {
        w->applyShapes();
        w->update();
    }
}

// The offscreen platform has no stacking and warns on every raise.
static bool canRaise()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

void HudWindow::orderFront()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!testAttribute(Qt::WA_WState_Created) && !DisplayAnswers::now()) {
        if (!m_frontLater) {
            m_frontLater = new QTimer(this);
            m_frontLater->setSingleShot(true);
            m_frontLater->setInterval(kFrontRetry);
            connect(m_frontLater, &QTimer::timeout, this, &HudWindow::orderFront);
        }
        m_frontLater->start();
        return;
    }
    if (m_frontLater)
        m_frontLater->stop();
    moveToTop(this);
    show();
    if (canRaise())
        raise();
}

void HudWindow::orderOut()
{
    if (m_frontLater)
        m_frontLater->stop();
    hide();
}

std::vector<HudWindow*> HudWindow::stackingOrder()
{
    std::vector<HudWindow*> out;
    for (Layer layer : {Layer::Panel, Layer::Overlay}) {
        for (HudWindow* w : registry()) {
            if (w->layer() == layer && w->isVisible())
                out.push_back(w);
        }
    }
    return out;
}

std::vector<QWidget*> HudWindow::raiseOrder()
{
    std::vector<QWidget*> out;
    for (HudWindow* w : stackingOrder())
        out.push_back(w);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
            out.push_back(w);
    return out;
}

void HudWindow::raiseWindows(std::span<QWidget* const> windows)
{
    if (!canRaise())
        return;
    for (QWidget* w : windows)
        w->raise();
}

int HudWindow::raiseAll()
{
    const auto windows = raiseOrder();
    raiseWindows(windows);
    return int(std::count_if(windows.begin(), windows.end(),
                             [](QWidget* w) { return dynamic_cast<HudWindow*>(w) != nullptr; }));
}

void HudWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the window maps, so the compositor never shadows it even for one frame.
    WindowShape::disableCompositorShadow(windowHandle());
    applyShapes();
}

void HudWindow::applyShapes()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QWindow* window = windowHandle();
    if (!window || !window->handle())
        return;
    // An overlay's empty input shape is Qt's own (WindowTransparentForInput); leave it.
    if (m_input && m_layer == Layer::Panel)
        WindowShape::setInput(window, *m_input);
    applyBounding();
    // Only a window that asked for blur sets the property; others never touch it.
    if (!m_blur.isEmpty() || m_blurSent) {
        WindowShape::setBlurBehind(window, m_blur);
        m_blurSent = !m_blur.isEmpty();
    }
}

OverlayWindow::OverlayWindow(QWidget* parent)
    : HudWindow(Layer::Overlay, parent)
{
}
