/*
 * Places the orb's window on the main screen, works out from it where the sheet goes, and shows
 * the orb's menu. Changes in the store, the bubble and its controller go through
 * `scheduleRefresh`, while screen changes call `refresh` at once. `refresh` places the window from
 * the saved position, emits `laidOut` and then places the sheet through `refreshSheet`. A drag
 * takes another path to the same end: `moveOrb` updates the saved position in memory along with
 * the window, and `commitOrb` writes it to its file when the drag ends.
 */
#include "app/orb/BarController.h"

#include "app/orb/BubbleController.h"
#include "app/orb/OrbOutline.h"
#include "app/orb/OrbView.h"
#include "app/panels/HudWindow.h"
#include "app/panels/PlacementSpace.h"
#include "core/orb/OrbGeometry.h"
#include "app/view/MenuText.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

BarController::BarController(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time,
                             FrameClock& frames, WaterBaker& baker, Options options)
    : m_store(store)
    , m_bubble(bubble)
    , m_ui(ui)
    , m_options(std::move(options))
    , m_savedOrb(OrbPosition::load(m_options.orbPath))
    , m_orbPanel(std::make_unique<HudWindow>())
    , m_context(std::make_unique<QObject>())
{
    // The window has room round the orb for the badges of icons at its edge; the orb's
    // square stays centred in it, where its frame says.
    const int side = static_cast<int>(std::round(OrbGeometry::kSize + 2 * OrbOutline::kWindowMargin));
    m_orbPanel->resize(side, side);
    m_orbView = new OrbView(bubble, ui, time, frames, baker, m_options.art, m_orbPanel.get());
    m_orbView->setGeometry(0, 0, side, side);
    // Presses outside the round orb fall through to the window below.
    QPainterPath circle;
    // Taken from the rounded `side`, not from the margin, so the circle, mask and blur stay
    // centred in the window's real size.
    const double offset = (side - OrbGeometry::kSize) / 2;
    circle.addEllipse(QRectF(offset, offset, OrbGeometry::kSize, OrbGeometry::kSize));
    m_orbPanel->setInputShape(circle);
    m_orbPanel->setFallbackMask(OrbOutline::discRegion(QPointF(offset, offset)));
    // The glass: where a compositor offers it, what lies behind the orb is blurred.
    m_orbPanel->setBlurRegion(OrbOutline::discRegion(QPointF(offset, offset)));

    m_menuRequested = m_orbView->menuRequested.connect([this] { showMenu(); });
    m_orbDragged = m_ui.orbDragged.connect([this](QPointF origin) { moveOrb(origin); });
    m_orbDragEnded = m_ui.orbDragEnded.connect([this] { commitOrb(); });
    m_widgetsChanged = m_store.widgetsChanged.connect([this](const std::vector<HUDWidget>&) { scheduleRefresh(); });
    m_bubbleChanged = m_bubble.changed.connect([this] { scheduleRefresh(); });
    m_uiChanged = m_ui.changed.connect([this] { scheduleRefresh(); });
    watchScreens();
}

BarController::~BarController()
{
    // The lambdas hold `this`; cutting the connections first keeps a screen signal from reaching
    // members that are going away.
    for (const auto& c : m_screenConnections)
        QObject::disconnect(c);
}

void BarController::watchScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    m_screenConnections.push_back(QObject::connect(app, &QGuiApplication::screenAdded, m_context.get(),
                                                   [this](QScreen* screen) {
                                                       watchScreen(screen);
                                                       refresh();
                                                   }));
    m_screenConnections.push_back(
        QObject::connect(app, &QGuiApplication::screenRemoved, m_context.get(), [this](QScreen*) { refresh(); }));
    m_screenConnections.push_back(QObject::connect(app, &QGuiApplication::primaryScreenChanged, m_context.get(),
                                                   [this](QScreen*) { refresh(); }));
    // `screenAdded` tells only of screens that come later, so those already there are hooked up
    // here.
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

void BarController::watchScreen(QScreen* screen)
{
    m_screenConnections.push_back(
        QObject::connect(screen, &QScreen::geometryChanged, m_context.get(), [this] { refresh(); }));
    m_screenConnections.push_back(
        QObject::connect(screen, &QScreen::availableGeometryChanged, m_context.get(), [this] { refresh(); }));
}

std::optional<ScreenRect> BarController::screenRect()
{
    const QScreen* screen = PlacementSpace::mainScreen();
    if (!screen)
        return std::nullopt;
    const ScreenRect frame = PlacementSpace::current().screenFrame(screen);
    if (!frame.isUsable())
        return std::nullopt;
    return frame;
}

std::optional<ScreenRect> BarController::visibleRect()
{
    const QScreen* screen = PlacementSpace::mainScreen();
    if (!screen)
        return std::nullopt;
    return PlacementSpace::current().visibleFrame(screen);
}

void BarController::scheduleRefresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_nextRefresh.request();
}

void BarController::placeOrb(QPointF origin)
{
    // `origin` is the corner of the orb's square; the window reaches one margin further on each
    // side. `orbFrame` takes the same margin off again, so the two must change together.
    const double margin = OrbOutline::kWindowMargin;
    m_orbPanel->setPlacementFrame(QRectF(origin.x() - margin, origin.y() - margin, OrbGeometry::kSize + 2 * margin,
                                         OrbGeometry::kSize + 2 * margin));
}

void BarController::refresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto frame = screenRect();
    if (!frame)
        return;
    // While a press may be dragging the orb, its frame belongs to the drag.
    if (m_ui.press() != BubbleController::Press::moving) {
        const auto origin = BarPlacement::orbOrigin(m_savedOrb, *frame, visibleRect().value_or(ScreenRect {}));
        if (origin)
            placeOrb({ origin->x, origin->y });
    }
    if (!m_orbPanel->isVisible())
        m_orbPanel->orderFront();
    // The orb's placement is done by now, so listeners may read `orbFrame`; the sheet follows and
    // has its own signal.
    laidOut.emit();
    refreshSheet();
}

void BarController::moveOrb(QPointF origin)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto frame = screenRect();
    if (!frame)
        return;
    // The position is kept relative to the screen, and the window goes where that saved centre
    // says rather than straight to `origin`. So a drag and a later `refresh` work from the same
    // value, with `kEdgeMargin` passed in on the way back.
    const auto centre = BarPlacement::relativeCentre({ origin.x(), origin.y() }, *frame);
    if (!centre)
        return;
    m_savedOrb = centre;
    const OrbPoint placed = centre->origin(OrbGeometry::kSize,
                                           { frame->x, frame->y, frame->width, frame->height },
                                           BarPlacement::kEdgeMargin);
    placeOrb({ placed.x, placed.y });
    laidOut.emit();
    refreshSheet();
}

void BarController::commitOrb()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_savedOrb)
        m_savedOrb->save(m_options.orbPath);
}

void BarController::forgetOrb()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    OrbPosition::forget(m_options.orbPath);
    // Must be empty before `refresh`, which would otherwise put the orb back where it was.
    m_savedOrb.reset();
    refresh();
}

QRectF BarController::orbFrame() const
{
    const QRectF window = m_orbPanel->placementFrame();
    // Taking margins off an empty frame would give negative sizes.
    if (window.isEmpty())
        return window;
    const double margin = OrbOutline::kWindowMargin;
    return window.adjusted(margin, margin, -margin, -margin);
}

QRectF BarController::barFrame() const
{
    QRectF frame = orbFrame();
    if (m_options.cardsFrame) {
        const QRectF cards = m_options.cardsFrame();
        if (!cards.isNull())
            frame = frame.united(cards);
    }
    // `m_sheet` keeps its last placement after the sheet closes, hence the second test.
    if (m_sheet && m_ui.isOpen())
        frame = frame.united(QRectF(m_sheet->origin.x, m_sheet->origin.y, BarPlacement::kSheetSize,
                                    BarPlacement::kSheetSize));
    return frame;
}

void BarController::setSheetAnchor(QPointF anchor)
{
    const BubbleController::UnitPoint unit { anchor.x(), anchor.y() };
    // Stored only when it moves: each store is announced and asks for a refresh again.
    if (!(unit == m_ui.sheetAnchor()))
        m_ui.setSheetAnchor(unit);
}

void BarController::refreshSheet()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto frame = screenRect();
    if (!frame || !m_ui.isOpen())
        return;
    const QRectF orb = orbFrame();
    const auto placement = BarPlacement::sheetPlacement({ orb.x(), orb.y(), orb.width(), orb.height() }, *frame,
                                                        visibleRect().value_or(ScreenRect {}));
    if (!placement)
        return;
    m_sheet = placement;
    // With nothing selected the last selected app still gives the anchor; where the app has no
    // icon position, the anchor stays as it was.
    const auto& app = m_ui.selectedApp() ? m_ui.selectedApp() : m_ui.lastSelectedApp();
    if (app) {
        if (const auto icon = m_ui.sim().position(*app)) {
            const OrbPoint anchor = BarPlacement::sheetAnchor({ orb.center().x(), orb.center().y() }, *icon,
                                                              placement->origin);
            setSheetAnchor({ anchor.x, anchor.y });
        }
    }
    // Comes last, so the anchor is up to date when a listener hears of the placement.
    sheetPlaced.emit({ placement->origin.x, placement->origin.y });
}

std::vector<BarController::MenuItem> BarController::menuItems()
{
    std::vector<MenuItem> items;
    for (const WatchedApp& app : m_bubble.watched()) {
        // Copied into the lambda, as the watched list may have changed by the time the item is
        // picked.
        const std::string id = app.bundleID;
        items.push_back({ QStringLiteral("Stop watching ") + QString::fromStdString(app.name) + QChar(0x2026),
                          [this, id] { m_ui.stopWatching(id); } });
    }
    // The empty item parts the watched apps from the rest; with none watched it would open the
    // menu.
    if (!m_bubble.watched().empty())
        items.push_back({});
    items.push_back({ QStringLiteral("Put the orb back"), [this] { forgetOrb(); } });
    items.push_back({ QStringLiteral("Setup") + QChar(0x2026), [this] {
                         if (m_options.showSetup)
                             m_options.showSetup();
                     } });
    if (m_options.updatesLoaded && m_options.updatesLoaded())
        items.push_back({ QStringLiteral("Check for Updates") + QChar(0x2026), [this] {
                             if (m_options.checkForUpdates)
                                 m_options.checkForUpdates();
                         } });
    items.push_back({});
    items.push_back({ QStringLiteral("Quit Sorvane"), [this] {
                         if (m_options.quit)
                             m_options.quit();
                     } });
    return items;
}

// Tries above the orb, then below, then to the right and left, and takes the first side with room.
// `QRect::right()` and `bottom()` name the last pixel inside, so the + 1 terms turn them into the
// edge just past it.
QPoint BarController::menuPosition(const QRect& orb, const QSize& menu, const QRect& screen)
{
    constexpr int kGap = 6;
    // A menu larger than the screen makes `high` less than `low`, which `std::clamp` doesn't
    // allow; raising it pins the menu to the left or top edge.
    const auto within = [](int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); };
    const int x = within(orb.left() + orb.width() / 2 - menu.width() / 2, screen.left(),
                         screen.right() + 1 - menu.width());
    // Centred above the orb; below it where the screen's top edge is too near.
    const int above = orb.top() - kGap - menu.height();
    // With the orb's top at 100 and a menu 90 high, `above` is 4, which fits under a screen top of
    // 0; with the orb's top at 80 it is -16 and the menu goes below.
    if (above >= screen.top())
        return {x, above};
    const int below = orb.bottom() + 1 + kGap;
    if (below + menu.height() <= screen.bottom() + 1)
        return {x, below};
    // A screen too low for the menu on either side: beside the orb, on the roomier side
    // where neither has room.
    const int y = within(orb.top() + orb.height() / 2 - menu.height() / 2, screen.top(),
                         screen.bottom() + 1 - menu.height());
    const int right = orb.right() + 1 + kGap;
    const int left = orb.left() - kGap - menu.width();
    if (right + menu.width() <= screen.right() + 1)
        return {right, y};
    if (left >= screen.left())
        return {left, y};
    // Here x isn't held to the screen, so the menu keeps clear of the orb and may run over the
    // screen's edge.
    return {screen.right() - orb.right() >= orb.left() - screen.left() ? right : left, y};
}

void BarController::showMenu()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_menu = std::make_unique<QMenu>();
    for (MenuItem& item : menuItems()) {
        if (item.isSeparator()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(MenuText::escaped(item.title));
        QObject::connect(action, &QAction::triggered, m_menu.get(), [run = std::move(item.run)] { run(); });
    }
    // Taken from the view in Qt's global coordinates, which `screenAt` and the screen's geometry
    // use, and not from `orbFrame`. It is the whole view, so the gap is counted from the margin's
    // edge.
    const QRect orb(m_orbView->mapToGlobal(QPoint(0, 0)), m_orbView->size());
    const QScreen* screen = QGuiApplication::screenAt(orb.center());
    if (!screen)
        screen = PlacementSpace::mainScreen();
    // With no screen at all, a square of 10000 round the orb's centre stands in, which leaves an
    // ordinary menu its place above.
    const QRect area = screen ? screen->availableGeometry() : QRect(orb.center() - QPoint(5000, 5000), QSize(10000, 10000));
    const QPoint at = menuPosition(orb, m_menu->sizeHint(), area);
    // `exec` runs its own event loop until the menu closes, so refreshes and screen changes can
    // arrive meanwhile; as a member, the menu outlives this call.
    m_menu->exec(at);
}
