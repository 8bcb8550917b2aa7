/*
 * Resolves a notification's app by trying its sources in turn and returning at the first that
 * answers; the catalogue is asked only when neither app field is filled. Name lookups go through
 * Memory, a list in order of use with a hash index of iterators into it. The two must change
 * together.
 */
#include "core/notifications/NotificationIdentity.h"

template <typename Ask>
const NotificationIdentity::Answer& NotificationIdentity::Memory::find(const std::string& key, Ask ask)
{
    if (const auto known = m_index.find(key); known != m_index.end()) {
        // Splicing moves the node without copying it, so the iterator held in the index stays
        // valid.
        m_order.splice(m_order.end(), m_order, known->second);
        return known->second->second;
    }
    if (m_order.size() >= kMemory) {
        // The index entry goes first because its key is read from the list node that pop_front
        // destroys.
        m_index.erase(m_order.front().first);
        m_order.pop_front();
    }
    m_order.emplace_back(key, ask());
    m_index.emplace(key, std::prev(m_order.end()));
    return m_order.back().second;
}

void NotificationIdentity::Memory::clear()
{
    m_index.clear();
    m_order.clear();
}

NotificationIdentity::NotificationIdentity(AppCatalogue catalogue)
    : m_catalogue(std::move(catalogue))
{
}

std::string NotificationIdentity::appOf(const DesktopNotification& n)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!n.declaredApp.empty())
        return n.declaredApp;
    if (!n.sandboxApp.empty())
        return n.sandboxApp;
    if (!n.cgroup.empty() && m_catalogue.scopeApps && m_catalogue.exists) {
        for (const auto& id : m_catalogue.scopeApps(n.cgroup)) {
            if (m_catalogue.exists(id))
                return id;
        }
    }
    if (n.appName.empty())
        return {};
    if (m_catalogue.generation) {
        // Checked before the lookup, so an answer from an older generation is not returned.
        if (const std::uint64_t now = m_catalogue.generation(); now != m_generation) {
            m_names.clear();
            m_generation = now;
        }
    }
    const Answer& named = m_names.find(n.appName, [&]() -> Answer {
        return m_catalogue.idForName ? m_catalogue.idForName(n.appName) : std::nullopt;
    });
    return named.value_or(n.appName);
}
