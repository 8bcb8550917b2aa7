#pragma once

#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <optional>
#include <string>

// Whether the message sheet is open, which app's messages it shows and the point it grows
// from: the state the orb's controller decides and the sheet, its panel and the bar read.
// Every assignment is announced through `changed`, also when the value did not change,
// right after the new value is stored. Opening and closing as operations (the leaving
// watch, marking messages read) belong to the orb's controller; this holds what they set.
//
// Main thread only (checked in debug builds).
class SheetState final {
public:
    // A point of the sheet as fractions of its size, origin top-left.
    struct UnitPoint {
        double x = 0.5;
        double y = 0.5;
        friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
    };

    SheetState() = default;
    SheetState(const SheetState&) = delete;
    SheetState& operator=(const SheetState&) = delete;

    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    // The app whose messages the sheet shows; none for an empty sheet.
    [[nodiscard]] const std::optional<std::string>& selectedApp() const { return m_selectedApp; }
    // The last app the sheet showed; never cleared, so a closing sheet keeps its app.
    [[nodiscard]] const std::optional<std::string>& lastSelectedApp() const { return m_lastSelectedApp; }
    // The point of the sheet that faces the selected app's icon; the centre until placed.
    [[nodiscard]] UnitPoint sheetAnchor() const { return m_sheetAnchor; }

    void setOpen(bool open);
    // Also remembers a present app as the last selected one.
    void setSelectedApp(std::optional<std::string> app);
    void setSheetAnchor(UnitPoint anchor);

    Signal<> changed;

private:
    bool m_isOpen = false;
    std::optional<std::string> m_selectedApp;
    std::optional<std::string> m_lastSelectedApp;
    UnitPoint m_sheetAnchor;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
