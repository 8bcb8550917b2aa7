#pragma once

#include "app/orb/OrbLayers.h"
#include "app/time/NextTurn.h"
#include "core/orb/BarPlacement.h"
#include "core/orb/OrbPosition.h"
#include "core/support/ScreenRect.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Bubble;
class BubbleController;
class FrameClock;
class HudWindow;
class OrbView;
class QMenu;
class QScreen;
class TimeSource;
class WaterBaker;
class WidgetStore;

// The windows of the bar: the orb panel; the card windows and the message sheet's panel
// follow it through `laidOut` and `sheetPlaced`. Places the orb at its saved
// position or at the default spot above the Dock, left of the screen's centre; follows the
// orb while a drag moves it and remembers where it was let go; places the message sheet
// on the diagonal beside the orb that stays on screen and tells the orb controller which
// point of the sheet faces the selected app's icon; and shows the orb's context menu when
// the orb view asks for it. The orb view hands its presses to the orb controller itself.
//
// Placement works in the bottom-left space of the main (primary) screen. With no usable
// screen nothing is placed or moved. Writing or deleting the saved position never fails
// outward. Refreshes asked for by the models' announcements are coalesced into one on the
// next turn of the event loop. Main thread only (checked in debug builds); lives for the
// whole run.
class BarController final {
public:
    // One entry of the orb's context menu; an entry without a title is a separator.
    struct MenuItem {
        QString title;
        std::function<void()> run;
        [[nodiscard]] bool isSeparator() const { return title.isEmpty(); }
    };

    struct Options {
        std::filesystem::path orbPath;  // the saved position's file
        OrbLayers::Art art;
        // Whether the update framework loaded ("Check for Updates…" in the menu).
        std::function<bool()> updatesLoaded = [] { return false; };
        std::function<void()> checkForUpdates;
        std::function<void()> quit;     // asks the application to terminate
        std::function<void()> showSetup; // "Setup…": shows the setup window
        // The cards' frame (bottom-left space; null when none shows), united into barFrame.
        std::function<QRectF()> cardsFrame;
    };

    BarController(WidgetStore& store, Bubble& bubble, BubbleController& ui, TimeSource& time, FrameClock& frames,
                  WaterBaker& baker, Options options);
    ~BarController();
    BarController(const BarController&) = delete;
    BarController& operator=(const BarController&) = delete;

    // Places and shows the orb, then the cards and the sheet.
    void refresh();
    // Asks for one refresh on the next turn of the event loop (several asks, one refresh).
    void scheduleRefresh();
    [[nodiscard]] bool isRefreshScheduled() const { return m_nextRefresh.isPending(); }

    // During a drag: `origin` is the orb panel's wanted bottom-left corner; the centre is
    // kept in memory as fractions of the screen and the panel placed from them.
    void moveOrb(QPointF origin);
    // The drag ended: the position in memory is written to the saved position's file.
    void commitOrb();
    // "Put the orb back": deletes the saved position and returns the orb to the default spot.
    void forgetOrb();

    // The orb panel's frame, with the cards' and the visible sheet's (bottom-left space).
    [[nodiscard]] QRectF barFrame() const;
    [[nodiscard]] QRectF orbFrame() const;
    // Places the sheet beside the orb while it is open and stores the sheet anchor.
    void refreshSheet();

    // The context menu's entries in order, for the watched apps of this moment.
    [[nodiscard]] std::vector<MenuItem> menuItems();
    // Pops the menu up beside the orb (see menuPosition), its titles shown as written.
    void showMenu();
    // Where the menu's top-left corner goes (Qt's top-left global space), for the orb's
    // frame and the screen's available area: centred above the orb, 6 points clear of it;
    // below it where the top of the screen is too near; beside it where neither fits.
    // Kept inside the screen wherever the menu fits there, and never over the orb.
    [[nodiscard]] static QPoint menuPosition(const QRect& orb, const QSize& menu, const QRect& screen);

    // The main screen's frame and visible frame (bottom-left space); none without a
    // usable screen.
    [[nodiscard]] static std::optional<ScreenRect> screenRect();
    [[nodiscard]] static std::optional<ScreenRect> visibleRect();

    [[nodiscard]] HudWindow& orbPanel() { return *m_orbPanel; }
    [[nodiscard]] OrbView& orbView() { return *m_orbView; }
    [[nodiscard]] const std::optional<OrbPosition>& savedOrb() const { return m_savedOrb; }
    [[nodiscard]] std::optional<BarPlacement::SheetPlacement> sheetPlacement() const { return m_sheet; }

    // Where the sheet's panel goes (bottom-left origin of its 336-point square) each time
    // it is placed.
    Signal<QPointF> sheetPlaced;
    // The orb has been placed by a refresh or a move: what stands beside it lays out.
    Signal<> laidOut;

private:
    void watchScreens();
    void watchScreen(QScreen* screen);
    void placeOrb(QPointF origin);
    void setSheetAnchor(QPointF anchor);

    WidgetStore& m_store;
    Bubble& m_bubble;
    BubbleController& m_ui;
    Options m_options;
    std::optional<OrbPosition> m_savedOrb;
    std::unique_ptr<HudWindow> m_orbPanel;
    OrbView* m_orbView = nullptr; // child of the panel
    std::optional<BarPlacement::SheetPlacement> m_sheet;
    NextTurn m_nextRefresh {[this] { refresh(); }};
    std::unique_ptr<QMenu> m_menu;
    std::vector<QMetaObject::Connection> m_screenConnections;
    std::unique_ptr<QObject> m_context;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Connection m_widgetsChanged;
    Connection m_bubbleChanged;
    Connection m_uiChanged;
    Connection m_menuRequested;
    Connection m_orbDragged;
    Connection m_orbDragEnded;
};
