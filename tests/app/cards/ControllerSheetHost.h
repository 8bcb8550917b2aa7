#pragma once

#include "app/cards/SheetHost.h"
#include "app/orb/BubbleController.h"

#include <QIcon>

#include <string>

// The sheet's requests carried out by the orb controller, as the shell wires them, for the
// sheet's tests. Main thread only.
class ControllerSheetHost final : public SheetHost {
public:
    explicit ControllerSheetHost(BubbleController& ui) : m_ui(ui) {}
    QIcon icon(const std::string&) const override { return {}; }
    void closeSheet() override { m_ui.closeSheet(); }
    void open(const AppNotification& notification) override { m_ui.open(notification); }

private:
    BubbleController& m_ui;
};
