#include "app/platform/MountWatcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountWatcher::MountWatcher(const std::string& table, QObject* parent)
    : QObject(parent)
{
    m_fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { fire(); });
}

MountWatcher::~MountWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountWatcher::listen(std::function<void()> changed)
{
    m_listeners.push_back(std::move(changed));
}

void MountWatcher::fire()
{
    // poll() itself re-arms the mark; reading the table is the listeners' business.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners)
        listener();
}
