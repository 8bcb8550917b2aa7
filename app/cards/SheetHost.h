#pragma once

#include "core/model/AppNotification.h"

#include <QIcon>

#include <string>

// What the message sheet asks of the one who shows it: the app's icon for its title, and
// what its taps do (the title closes the sheet, a row opens that notification and closes
// it). The shell hands the orb controller's in (app/shell/BarCards); tests record. Main
// thread only.
class SheetHost {
public:
    virtual ~SheetHost() = default;
    // The app's icon; a null icon when there is none.
    [[nodiscard]] virtual QIcon icon(const std::string& bundleID) const = 0;
    // Closes the sheet when it is open; nothing otherwise.
    virtual void closeSheet() = 0;
    // Opens what the notification points to, then closes the sheet.
    virtual void open(const AppNotification& notification) = 0;

protected:
    SheetHost() = default;
    SheetHost(const SheetHost&) = default;
    SheetHost& operator=(const SheetHost&) = default;
};
