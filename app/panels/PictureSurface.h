#pragma once

#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <cstddef>
#include <functional>
#include <memory>

class QPaintEvent;
class QPainter;
class QWidget;
class QWindow;

// One route for a widget's pictures to its window, at every frame rate. The widget keeps
// its whole look in one picture (device pixels, recreated when its size or device pixel
// ratio changes); its owner only reports what changed and draws that when asked.
//
// Why one route: a widget repaint waits for the X server once per frame (Qt's backing store
// syncs before it paints), which at the display rate costs many times the picture. So a
// frame is drawn into the picture and its changed rows are put straight on the X window
// (WindowPresenter) where the window allows; elsewhere (another platform, an unexposed
// window, a picture Qt has not yet shown whole) it asks for an ordinary repaint of the area,
// and the widget's paintEvent copies the picture. Rows put straight on the window overtake
// what Qt's backing store holds, so the next repaint or expose after them draws the whole
// window from the picture again. An X server that has not taken the last frame gets no more
// (writing on would wait for it): the frame is dropped and its area stays changed.
//
// Main thread only.
class PictureSurface final : public QObject {
public:
    // Where frames go straight to the window: the window presenter, or a fake in tests.
    class Writer {
    public:
        virtual ~Writer() = default;
        [[nodiscard]] virtual bool isUsable() = 0;
        // The server has not taken the last frames, or a frame of `frameBytes` would wait.
        [[nodiscard]] virtual bool isBehind(std::size_t frameBytes) = 0;
        // Puts the first `rows` rows of `picture` with its top-left at `at` (device pixels).
        [[nodiscard]] virtual bool present(const QImage& picture, QPoint at, int rows) = 0;
        // Sends what was put before the event loop next waits.
        virtual void flushSoon() = 0;
    };

    // Draws `area` (device pixels of `picture`, which carries the ratio) into the picture,
    // replacing every pixel of it (`clear` first to draw over transparency). Called from
    // `show` and from the widget's paint, once per frame with everything that changed.
    using Draw = std::function<void(QImage& picture, const QRegion& area)>;

    // How `show` sent a frame on.
    enum class Shown {
        Nothing,  // nothing had changed
        Straight, // drawn and put on the window
        Repaint,  // a repaint of the area asked for; the widget's paint draws it
        Dropped,  // the X server is behind; the area stays changed for the next frame
    };

    PictureSurface(QWidget& widget, Draw draw);
    // With another writer than the window presenter (tests); null: the presenter.
    PictureSurface(QWidget& widget, Draw draw, std::unique_ptr<Writer> writer);
    ~PictureSurface() override;

    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    // The picture as last drawn: device pixels at `ratio()`; null before the first paint.
    [[nodiscard]] const QImage& picture() const;
    // The device pixel ratio the picture is drawn at: the window's as last painted.
    [[nodiscard]] double ratio() const;
    // `area` (the widget's points) in the picture's pixels, clipped to the picture.
    [[nodiscard]] QRect toPixels(const QRect& area) const;

    // What changed since the last frame, in the widget's points or the picture's pixels;
    // areas reported before one frame are drawn and sent together.
    void markChanged(const QRect& area);
    void markChangedPixels(const QRegion& pixels);
    void markWhole();
    [[nodiscard]] bool hasChanges() const;
    [[nodiscard]] QRegion changes() const; // device pixels

    // One frame: draws what changed and puts it on the window, or asks for a repaint.
    Shown show();
    // The widget's paintEvent: draws what changed within the event's area, copies that area
    // of the picture to the widget, and asks for the whole window after straight frames.
    void paint(const QPaintEvent& event);

    // Whether the next frame would go straight to the window.
    [[nodiscard]] bool canGoStraight();
    // Rows went straight to the window since Qt last painted it whole.
    [[nodiscard]] bool isWindowBehind() const;
    [[nodiscard]] int straightFrames() const; // frames put straight since made

    // Clears `area` (device pixels) of `picture` to transparent.
    static void clear(QImage& picture, const QRegion& area);
    // Runs `draw` once per band of at most `rows` pixel rows across the rows of `area`, each
    // with a painter on the picture's own rows (nothing copied) in the picture's points; a
    // painter that paints every frame keeps a PictureBands instead.
    static void paintBands(QImage& picture, const QRect& area, int rows, const std::function<void(QPainter&)>& draw);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    QWidget& m_widget;
    Draw m_draw;
    std::unique_ptr<Writer> m_writer;
    QImage m_picture;
    QRegion m_changed; // device pixels of the picture not drawn since they changed
    bool m_whole = false; // Qt has shown the whole picture since it was made or the widget shown
    bool m_windowBehind = false; // rows went straight to the window; Qt's copy is older
    int m_straightFrames = 0;
    QPointer<QWindow> m_watchedWindow; // the window whose exposes are watched

    [[nodiscard]] QSize pixelsAt(double ratio) const;
    // Makes the picture match the widget at `ratio`; a new picture is changed whole.
    void follow(double ratio);
    void draw(const QRegion& area);
    void watchWindow();
};
