#include "app/panels/WindowPresenter.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// What the connection's socket may hold besides a frame: Qt's own requests of a turn and
// what xcb keeps in its buffer until the flush.
constexpr int kSocketSlack = 64 * 1024;
// The send buffer asked for, so that a frame at twice the scale fits while the server has
// not read the one before (the system may grant less).
constexpr int kWantedSendBuffer = 2 * 1024 * 1024;

xcb_connection_t* qtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Flushes of Qt's connection made here so far (main thread only).
std::uint64_t& flushes()
{
    static std::uint64_t count = 0;
    return count;
}

} // namespace

WindowPresenter::WindowPresenter(QWidget& widget)
    : m_widget(widget)
{
}

bool WindowPresenter::isUsable()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const QWidget* top = m_widget.window();
    if (!top || !top->windowHandle())
        return false;
    // Asking Qt for its connection costs more than a small picture's request: it is read
    // again only for another native window.
    if (m_connection && m_window == static_cast<xcb_window_t>(top->winId()))
        return m_usable;
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return false;
    const auto window = static_cast<xcb_window_t>(top->winId());
    m_window = window;
    m_connection = connection;
    m_usable = false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return false;
    const bool argb = geometry->depth == 32;
    std::free(geometry);
    if (!argb)
        return false;
    if (m_gc == 0)
        m_gc = xcb_generate_id(connection);
    else
        xcb_free_gc(connection, m_gc);
    xcb_create_gc(connection, m_gc, window, 0, nullptr);
    // A frame is written whole or not at all: the socket must be able to hold it while
    // the server does not read, or the write would wait for the server.
    const int fd = xcb_get_file_descriptor(connection);
    int sendBuffer = 0;
    socklen_t size = sizeof sendBuffer;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) == 0 && sendBuffer < kWantedSendBuffer)
        (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kWantedSendBuffer, sizeof kWantedSendBuffer);
    // The request's header and its alignment aside.
    m_maxRequestBytes = std::min<std::uint32_t>(xcb_get_maximum_request_length(connection), 1u << 22) * 4 - 64;
    m_usable = true;
    return true;
}

bool WindowPresenter::present(const QImage& picture, QPoint at, int rows)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied || !isUsable())
        return false;
    xcb_connection_t* connection = m_connection;
    const QPoint origin = m_widget.mapTo(m_widget.window(), QPoint(0, 0)) * m_widget.devicePixelRatioF() + at;
    const auto rowBytes = static_cast<std::uint32_t>(picture.width()) * 4;
    const int rowsPerRequest = std::max<int>(1, static_cast<int>(m_maxRequestBytes / rowBytes));
    const int height = std::clamp(rows, 0, picture.height());
    for (int top = 0; top < height; top += rowsPerRequest) {
        const int count = std::min(rowsPerRequest, height - top);
        // Rows are packed when bytesPerLine is the width's; otherwise row by row.
        if (picture.bytesPerLine() == static_cast<qsizetype>(rowBytes)) {
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(m_window), m_gc,
                          static_cast<std::uint16_t>(picture.width()), static_cast<std::uint16_t>(count),
                          static_cast<std::int16_t>(origin.x()), static_cast<std::int16_t>(origin.y() + top), 0, 32,
                          rowBytes * static_cast<std::uint32_t>(count), picture.constScanLine(top));
        } else {
            for (int row = top; row < top + count; ++row)
                xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(m_window), m_gc,
                              static_cast<std::uint16_t>(picture.width()), 1, static_cast<std::int16_t>(origin.x()),
                              static_cast<std::int16_t>(origin.y() + row), 0, 32, rowBytes, picture.constScanLine(row));
        }
    }
    return true;
}

void WindowPresenter::flush()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_connection)
        return;
    markFlush();
    xcb_flush(m_connection);
    ++flushes();
}

void WindowPresenter::markFlush()
{
    // Only for a caller that reads the answers; one question at a time, as the frames
    // after it are behind it anyway.
    if (m_readsMarkers && !m_marker)
        m_marker = Marker {xcb_get_input_focus(m_connection).sequence, flushes()};
}

bool WindowPresenter::hasRoomFor(std::size_t bytes) const
{
    const int fd = xcb_get_file_descriptor(m_connection);
    int queued = 0;
    int sendBuffer = 0;
    socklen_t size = sizeof sendBuffer;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) != 0)
        return true; // nothing to go by: as before
    const auto capacity = static_cast<std::size_t>(std::max(0, sendBuffer));
    const auto waiting = static_cast<std::size_t>(std::max(0, queued));
    // A frame larger than the socket can hold at all (a system that caps the buffer low)
    // goes out only once the server has read everything before it.
    if (bytes + kSocketSlack > capacity)
        return waiting == 0;
    return waiting + bytes + kSocketSlack <= capacity;
}

bool WindowPresenter::isBehind(std::size_t frameBytes)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_readsMarkers = true;
    if (!m_connection)
        return false;
    // The socket cannot take the frame without a write waiting for the server to read.
    if (frameBytes > 0 && !hasRoomFor(frameBytes))
        return true;
    if (!m_marker)
        return false;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(m_connection, m_marker->sequence, &reply, &error)) {
        std::free(reply);
        std::free(error);
        m_marker.reset();
        return false;
    }
    // A question not sent yet is no sign of the server: the frames of one turn of the
    // event loop go out together.
    return flushes() > m_marker->flushesBefore;
}

void WindowPresenter::flushSoon()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_connection)
        return;
    markFlush();
    // One flush for the whole main thread, when its event loop is about to wait or, on a
    // turn that does not wait, as it goes round again; the connection is Qt's, which lives
    // as long as the application.
    static QPointer<QAbstractEventDispatcher> watched;
    static xcb_connection_t* pending = nullptr;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        flush();
        return;
    }
    if (watched != dispatcher) {
        watched = dispatcher;
        const auto send = [] {
            if (pending) {
                xcb_flush(std::exchange(pending, nullptr));
                ++flushes();
            }
        };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, send);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, send);
    }
    pending = m_connection;
}
