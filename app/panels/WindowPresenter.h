#pragma once

#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <optional>

class QWidget;
struct xcb_connection_t;

// Puts finished pictures of a widget straight on its X window with PutImage through Qt's
// own xcb connection, for frames that would otherwise go through a widget repaint: Qt's
// backing store waits for a round trip to the X server on every repaint, which at the
// orb's rest rate costs more than the picture. The compositor picks the change up from
// the window's damage as it does for Qt's own flushes.
//
// Usable only on the xcb platform, for a window of depth 32 (the translucent panel's ARGB
// visual, premultiplied as Qt's images are) on a server that takes little-endian pixels;
// anywhere else `present` answers false and the caller repaints the usual way. Nothing is
// waited for but the window's depth, asked once per native window.
//
// A frame's requests fill the connection's socket when the X server stops reading (a
// frozen or swamped server), and the next write would then wait for it. So every flush
// ends with a question whose answer says the server has taken the frames before it, and
// `isBehind()` tells a caller that can drop a frame (the orb's next rest frame replaces
// it) that the server has not taken the frames flushed before: at most one flush of frames
// waits in the socket, which holds it without a write having to wait. Main thread only.
class WindowPresenter final {
public:
    explicit WindowPresenter(QWidget& widget);

    // Puts the first `rows` rows of `picture` (ARGB32 premultiplied, device pixels) with
    // its top-left corner at `at` (device pixels of the widget); false when it cannot,
    // nothing put.
    [[nodiscard]] bool present(const QImage& picture, QPoint at, int rows);
    // Sends what was put to the server.
    void flush();
    // Sends what was put before the event loop next waits, in one write however many
    // windows put pictures in the meantime (the cards of one frame).
    void flushSoon();
    [[nodiscard]] bool isUsable();
    // The server has not yet taken what was flushed before, or the connection's socket
    // has no room for a frame of `frameBytes` more without a write waiting; never waits.
    [[nodiscard]] bool isBehind(std::size_t frameBytes = 0);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    QWidget& m_widget;
    xcb_connection_t* m_connection = nullptr; // Qt's, read with the window below
    std::uintptr_t m_window = 0; // the native window the state below was read for
    std::uint32_t m_gc = 0;
    bool m_usable = false;
    std::uint32_t m_maxRequestBytes = 0;
    // The question sent behind the frames, with the count of flushes made before it, until
    // its answer is read; an answer never read stays with the connection, which frees it
    // when it closes.
    struct Marker {
        unsigned int sequence = 0;
        std::uint64_t flushesBefore = 0;
    };
    std::optional<Marker> m_marker;
    bool m_readsMarkers = false;

    void markFlush();
    [[nodiscard]] bool hasRoomFor(std::size_t bytes) const;
};
