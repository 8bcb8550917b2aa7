#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>

// One top-level window of another program as the window list reports it, read from its
// EWMH and ICCCM properties. A plain value; fields that were missing or malformed on the
// window are empty.
struct WindowInfo {
    // _NET_WM_WINDOW_TYPE's first known type; Normal when the property is absent.
    enum class Type { Normal, Dialog, Desktop, Dock, Other };

    uint32_t id = 0;
    std::optional<int64_t> pid;   // _NET_WM_PID
    std::optional<QRectF> bounds; // the frame in the top-left space, decorations included
    Type type = Type::Normal;
    bool above = false;           // _NET_WM_STATE_ABOVE
    bool hidden = false;          // minimised, unmapped or _NET_WM_STATE_HIDDEN
    bool onCurrentDesktop = true; // _NET_WM_DESKTOP is the current one or all (0xFFFFFFFF)
    std::string applicationID;    // _GTK_APPLICATION_ID, else _KDE_NET_WM_DESKTOP_FILE
    std::string classInstance;    // WM_CLASS, first string
    std::string className;        // WM_CLASS, second string
};
