#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace detail {

// What a Connection knows of its signal: shared between the signal and its
// connections, so either may go first.
class SignalLink {
public:
    virtual ~SignalLink() = default;
    virtual void disconnect(std::uint64_t id) = 0;
};

} // namespace detail

// The handle `Signal::connect` returns: the listener stays connected while it lives and
// is disconnected when it is destroyed, reset or moved onto. Owners keep their
// connections as their last members, so the connections go before anything a
// listener touches. Outliving the signal is harmless. Move-only; same thread as the signal.
class Connection final {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SignalLink> link, std::uint64_t id)
        : m_link(std::move(link)), m_id(id) {}
    Connection(Connection&& other) noexcept
        : m_link(std::exchange(other.m_link, {})), m_id(other.m_id) {}
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_link = std::exchange(other.m_link, {});
            m_id = other.m_id;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    // The listener is not called again, also when this runs inside an emit.
    void disconnect()
    {
        if (const auto link = m_link.lock())
            link->disconnect(m_id);
        m_link.reset();
    }

private:
    std::weak_ptr<detail::SignalLink> m_link;
    std::uint64_t m_id = 0;
};

// A published value's announcement to any number of views: every listener is called on
// every emit, also when the new value equals the old one. A single owner's hook
// (persistence, a parent) is an `onX` callback member instead.
// Listening changes nothing the owner publishes, so a view that only reads the owner (holds
// it const) may listen too.
// Single-threaded: emit, connect and disconnect on the owner's thread. Listeners added
// during an emit are called from the next emit on; one disconnected during an emit is
// not called after that.
template <typename... Args>
class Signal final {
public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(Listener listener) const
    {
        const std::uint64_t id = m_state->nextId++;
        m_state->slots.push_back(std::make_shared<Slot>(Slot {id, std::move(listener), true}));
        return Connection(m_state, id);
    }

    void emit(Args... args) const
    {
        const auto slots = m_state->slots; // a listener may connect or disconnect another
        for (const auto& slot : slots)
            if (slot->connected)
                slot->listener(args...);
    }

    [[nodiscard]] bool isConnected() const { return !m_state->slots.empty(); }

private:
    struct Slot {
        std::uint64_t id;
        Listener listener;
        bool connected;
    };

    struct State final : detail::SignalLink {
        std::vector<std::shared_ptr<Slot>> slots;
        std::uint64_t nextId = 1;

        void disconnect(std::uint64_t id) override
        {
            std::erase_if(slots, [id](const std::shared_ptr<Slot>& slot) {
                if (slot->id != id)
                    return false;
                slot->connected = false;
                return true;
            });
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
