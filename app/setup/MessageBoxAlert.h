#pragma once

#include "app/setup/SetupAlert.h"

// The alert as a QMessageBox run modally.
class MessageBoxAlert final : public SetupAlert {
public:
    void show(QWidget* parent, const std::string& message, const std::string& detail) override;
};
