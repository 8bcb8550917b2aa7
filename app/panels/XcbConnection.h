#pragma once

#include "core/support/ThreadChecker.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct xcb_connection_t;
struct xcb_get_property_reply_t;

// An xcb reply, event or error, which xcb hands over to be released with free().
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection to the X server with the few requests the desktop adapters make: atoms,
// window properties and the root window. Either borrows the connection Qt's xcb
// platform uses (`qt()`) or owns one of its own (`open()`, for listeners that read
// events through their own socket, so they never steal Qt's).
//
// Off the xcb platform `qt()` is invalid and every request answers nothing, so callers
// keep one path. A reply that is missing, of another type or format, or shorter than
// asked for reads as nothing; nothing here throws.
//
// Main thread only (the owned connection is read where it was opened).
class XcbConnection final {
public:
    // Qt's own connection when the application runs on xcb, else an invalid one.
    [[nodiscard]] static XcbConnection qt();
    // A new connection to the display named by DISPLAY (or `display` when given).
    [[nodiscard]] static XcbConnection open(const char* display = nullptr);

    XcbConnection() = default;
    XcbConnection(XcbConnection&& other) noexcept;
    XcbConnection& operator=(XcbConnection&& other) noexcept;
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    ~XcbConnection();

    [[nodiscard]] bool isValid() const { return m_connection != nullptr; }
    [[nodiscard]] xcb_connection_t* raw() const { return m_connection; }
    [[nodiscard]] uint32_t root() const { return m_root; }
    [[nodiscard]] int screenNumber() const { return m_screen; }
    [[nodiscard]] int fileDescriptor() const;

    // 0 when the atom does not exist and `onlyIfExists`, or on any failure. An atom found
    // is asked for only once per connection; on Qt's, once per run.
    [[nodiscard]] uint32_t atom(const char* name, bool onlyIfExists = false);

    // 32-bit items of a property of `type` (0: any type), or nothing.
    [[nodiscard]] std::optional<std::vector<uint32_t>> cardinals(uint32_t window, const char* property,
                                                                 uint32_t type = 0);
    // 8-bit items of a property (strings, WM_CLASS), or nothing.
    [[nodiscard]] std::optional<QByteArray> bytes(uint32_t window, const char* property);

    // The same readings of a property reply already received (for requests sent in a batch);
    // nothing for a null reply.
    [[nodiscard]] static std::optional<std::vector<uint32_t>> cardinalsOf(const xcb_get_property_reply_t* reply);
    [[nodiscard]] static std::optional<QByteArray> bytesOf(const xcb_get_property_reply_t* reply);

    // Properties of at most this many 32-bit items are read; larger ones are not ours to read.
    static constexpr uint32_t kMaxPropertyLongs = 1 << 16;

    void flush();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    XcbConnection(xcb_connection_t* connection, bool owned, int screen);

    xcb_connection_t* m_connection = nullptr;
    bool m_owned = false;
    int m_screen = 0;
    uint32_t m_root = 0;
    std::unordered_map<std::string, uint32_t> m_atoms;
};
