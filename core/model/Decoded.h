#pragma once

#include <string>
#include <utility>
#include <variant>

// What a decoder hands back: the value, or one line that says why the input
// was refused. Decoders of outside input never throw; they return this.

struct DecodeError {
    // One line, without the "error: " that the reply puts in front.
    std::string description;

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
class [[nodiscard]] Decoded {
public:
    Decoded(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Decoded(DecodeError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Precondition: hasValue().
    [[nodiscard]] const T& value() const& { return std::get<0>(m_state); }
    [[nodiscard]] T& value() & { return std::get<0>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_state)); }
    const T* operator->() const { return &std::get<0>(m_state); }
    const T& operator*() const& { return std::get<0>(m_state); }

    // Precondition: !hasValue().
    [[nodiscard]] const DecodeError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, DecodeError> m_state;
};
