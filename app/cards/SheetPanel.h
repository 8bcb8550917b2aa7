#pragma once

#include "core/support/ThreadChecker.h"

#include <QPointF>

#include <memory>

class MessagesBubble;
class SheetState;
class TimeSource;
class Timer;

// The message sheet's window as the bar drives it: moved to where the bar places the open
// sheet and shown at full opacity; once the sheet has closed, ordered out 0.55 s later so
// its closing spring plays inside the window first. Opening again within the 0.55 s keeps
// the window up. Main thread only (checked in debug builds).
class SheetPanel final {
public:
    static constexpr double kOrderOutDelay = 0.55;

    SheetPanel(MessagesBubble& sheet, const SheetState& state, TimeSource& time);
    ~SheetPanel();
    SheetPanel(const SheetPanel&) = delete;
    SheetPanel& operator=(const SheetPanel&) = delete;

    // The bar placed the open sheet with its panel's bottom-left origin here.
    void placed(QPointF origin);
    // Every refresh of the bar: a closed sheet whose window shows fades out.
    void refresh();

    [[nodiscard]] bool isFading() const { return m_fading; }

private:
    MessagesBubble& m_sheet;
    const SheetState& m_state;
    std::unique_ptr<Timer> m_orderOut;
    bool m_fading = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
