#pragma once

#include <functional>
#include <vector>

// A published value's announcement: every listener is called on every emit, also
// when the new value equals the old one. Single-threaded: emit and connect on the
// owner's thread. Listeners added during an emit are called from the next emit on.
template <typename... Args>
class Signal final {
public:
    using Listener = std::function<void(Args...)>;

    void connect(Listener listener) { m_listeners.push_back(std::move(listener)); }

    void emit(Args... args) const
    {
        const auto listeners = m_listeners; // a listener may connect another
        for (const auto& l : listeners)
            l(args...);
    }

    [[nodiscard]] bool isConnected() const { return !m_listeners.empty(); }

private:
    std::vector<Listener> m_listeners;
};
