#pragma once

// What the X server shows of windows, asked on a connection of the test's own: the
// viewable top-level windows of a process, a window's bounding shape and its pixels.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The viewable top-level windows of a process, in root coordinates.
inline std::vector<QRect> viewableWindowsOf(const std::string& display, pid_t pid)
{
    std::vector<QRect> out;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : XCB_NONE;
    std::free(atom);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && xcb_get_property_value_length(p) == 4
                          && *static_cast<const uint32_t*>(xcb_get_property_value(p)) == uint32_t(pid);
        std::free(p);
        auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!ours || !viewable)
            continue;
        if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)) {
            out.emplace_back(g->x, g->y, g->width, g->height);
            std::free(g);
        }
    }
    std::free(tree);
    xcb_disconnect(c);
    return out;
}

// A window's bounding shape in its own coordinates; empty when it cannot be read.
inline QRegion boundingShape(xcb_connection_t* c, uint32_t window)
{
    auto cookie = xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING);
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(c, cookie, nullptr);
    QRegion bounding;
    if (!reply)
        return bounding;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        bounding += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    std::free(reply);
    return bounding;
}

// The pixels of `area` (window pixels) of a window of depth 32, as premultiplied ARGB; a null
// image for a window of another depth or one that cannot be read.
inline QImage windowPixels(const std::string& display, uint32_t window, QRect area)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    QImage image;
    const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x()), int16_t(area.y()),
                                      uint16_t(area.width()), uint16_t(area.height()), ~0u);
    if (xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr)) {
        if (reply->depth == 32 && xcb_get_image_data_length(reply) == area.width() * area.height() * 4) {
            image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(image.scanLine(y), xcb_get_image_data(reply) + y * area.width() * 4,
                            std::size_t(area.width()) * 4);
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return image;
}
