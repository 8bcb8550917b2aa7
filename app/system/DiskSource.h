#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/MountEvents.h"
#include "app/system/VolumeReader.h"
#include "app/time/TimeSource.h"
#include "core/model/Command.h"
#include "core/system/DiskPolicy.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// The volume checker: reads the volumes at start, every 60 seconds (held while a
// menu or dialog is open) and on every mount change, writes the "disk" line, runs
// the disk rule and hands its commands to the handler, even when there are none.
// The volumes are answered later (the reader may wait on a hung mount): checks
// asked for while one waits make one more check after it, not one each.
// Held by a shared pointer: the timer, the mount listener and the store's
// dismissal callback reach it weakly. Main thread only; an unreadable mount table
// is an empty list.
class DiskSource final : public std::enable_shared_from_this<DiskSource> {
public:
    using Handler = std::function<void(const std::vector<Command>&)>;
    using LineWriter = std::function<void(std::string_view line)>;

    static constexpr double kInterval = 60.0;

    DiskSource(DiskPolicy policy, VolumeReader& volumes, MountEvents& mounts, TimeSource& time, Handler handler,
               LineWriter writeLine);

    // Checks once, then starts the timer and the mount listener. Called once.
    void start();

    // The user closed a card (any card: the rule ignores ids of other kinds).
    void closed(std::string_view widgetID) { m_policy.closed(widgetID); }

    [[nodiscard]] const DiskPolicy& policy() const { return m_policy; }

    // Asks for the volumes; the line and the rule run when they come.
    void check();

private:
    void checked(const std::vector<VolumeUsage>& volumes);

    DiskPolicy m_policy;
    VolumeReader& m_volumes;
    MountEvents& m_mounts;
    TimeSource& m_time;
    Handler m_handler;
    LineWriter m_writeLine;
    bool m_waiting = false;  // a read was asked for and has not come
    bool m_again = false;    // and a check was asked for meanwhile
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<Timer> m_timer;
};
