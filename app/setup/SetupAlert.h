#pragma once

#include <string>

class QWidget;

// A modal message with a line of explanation and an OK button. Main thread only; it
// may run a nested event loop, during which timers keep firing.
class SetupAlert {
public:
    virtual ~SetupAlert() = default;
    virtual void show(QWidget* parent, const std::string& message, const std::string& detail) = 0;
};
