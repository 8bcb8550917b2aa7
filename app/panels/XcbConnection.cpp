#include "app/panels/XcbConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

XcbConnection::XcbConnection(xcb_connection_t* connection, bool owned, int screen)
    : m_connection(connection)
    , m_owned(owned)
    , m_screen(screen)
{
    if (!m_connection)
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; it.rem && i < screen; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
}

XcbConnection XcbConnection::qt()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return {};
    // Qt connects to the display in DISPLAY (or -display, which this app never passes).
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return XcbConnection(x11->connection(), false, screen);
}

XcbConnection XcbConnection::open(const char* display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    if (!c)
        return {};
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    return XcbConnection(c, true, screen);
}

XcbConnection::XcbConnection(XcbConnection&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_owned(std::exchange(other.m_owned, false))
    , m_screen(other.m_screen)
    , m_root(other.m_root)
    , m_atoms(std::move(other.m_atoms))
{
}

XcbConnection& XcbConnection::operator=(XcbConnection&& other) noexcept
{
    if (this != &other) {
        if (m_owned && m_connection)
            xcb_disconnect(m_connection);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_owned = std::exchange(other.m_owned, false);
        m_screen = other.m_screen;
        m_root = other.m_root;
        m_atoms = std::move(other.m_atoms);
    }
    return *this;
}

XcbConnection::~XcbConnection()
{
    if (m_owned && m_connection)
        xcb_disconnect(m_connection);
}

int XcbConnection::fileDescriptor() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

uint32_t XcbConnection::atom(const char* name, bool onlyIfExists)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_connection || !name)
        return 0;
    // An atom names the same thing for the server's whole life, so Qt's connection, which
    // lasts the run, keeps its atoms across every borrowing: showing a window then asks
    // the server nothing it has asked before.
    static std::unordered_map<std::string, uint32_t> qtAtoms;
    auto& atoms = m_owned ? m_atoms : qtAtoms;
    const std::string key = std::string(onlyIfExists ? "?" : "") + name;
    if (auto found = atoms.find(key); found != atoms.end() && found->second != 0)
        return found->second;
    auto cookie = xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    const uint32_t atom = reply ? reply->atom : 0;
    // An atom that does not exist yet may be made later (a compositor starting): ask again then.
    if (atom != 0)
        atoms[key] = atom;
    return atom;
}

std::optional<std::vector<uint32_t>> XcbConnection::cardinals(uint32_t window, const char* property,
                                                              uint32_t type)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const uint32_t name = atom(property, true);
    if (!m_connection || !window || !name)
        return std::nullopt;
    auto cookie = xcb_get_property(m_connection, 0, window, name, type ? type : uint32_t(XCB_GET_PROPERTY_TYPE_ANY),
                                   0, kMaxPropertyLongs);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    return cardinalsOf(reply.get());
}

std::optional<QByteArray> XcbConnection::bytes(uint32_t window, const char* property)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const uint32_t name = atom(property, true);
    if (!m_connection || !window || !name)
        return std::nullopt;
    auto cookie = xcb_get_property(m_connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyLongs);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    return bytesOf(reply.get());
}

std::optional<std::vector<uint32_t>> XcbConnection::cardinalsOf(const xcb_get_property_reply_t* reply)
{
    // A property of another type than asked for comes back with no value and its own type.
    if (!reply || reply->type == XCB_NONE || reply->format != 32)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    if (length < 0 || length % 4 != 0)
        return std::nullopt;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return std::vector<uint32_t>(data, data + length / 4);
}

std::optional<QByteArray> XcbConnection::bytesOf(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    if (length < 0)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
}

void XcbConnection::flush()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_connection)
        xcb_flush(m_connection);
}
