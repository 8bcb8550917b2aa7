#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>

// An application icon of a dock or taskbar, found under a point.
struct DockItem {
    std::string desktopID;
    std::string name;
    std::optional<QRectF> rect; // top-left space; absent when the dock does not say
};

// Finds the application icon of a dock under a point of the top-left space. Docks on
// Linux have no common way to name the app behind an icon, so the default probe finds
// nothing; a dock-specific probe (an accessibility tree walk, a dock's own D-Bus API)
// can take its place. Main thread only.
class DockProbe {
public:
    virtual ~DockProbe() = default;
    [[nodiscard]] virtual std::optional<DockItem> itemAt(QPointF point) = 0;
};

class NullDockProbe final : public DockProbe {
public:
    [[nodiscard]] std::optional<DockItem> itemAt(QPointF) override { return std::nullopt; }
};
