/*
 * Turns the kernel's change mark on the open mount table into one delayed call to each listener,
 * in the order they were added.
 */
#include "app/platform/MountWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountWatcher::MountWatcher(TimeSource& time, const std::string& table, QObject* parent)
    : QObject(parent)
    , m_settle(time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common))
{
    m_settle->onFire = [this] { fire(); };
    m_fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { tableChanged(); });
}

MountWatcher::~MountWatcher()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountWatcher::listen(std::function<void()> changed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_listeners.push_back(std::move(changed));
}

void MountWatcher::tableChanged()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // poll() itself re-arms the mark; the changes until the timer fires join this one.
    if (!m_settle->isActive())
        m_settle->start(kSettleSeconds, Timer::Repeat::Once);
}

void MountWatcher::fire()
{
    // Reading the table is the listeners' business.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners)
        listener();
}
