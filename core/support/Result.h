#pragma once

#include <string>
#include <system_error>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The one way an operation that can fail answers: a value, or an error saying why.
// Operations of this system return a Result instead of a bool, an optional failure
// or an exception; the caller has to look at it ([[nodiscard]]). Converting to
// bool answers "did it work?".
//
// `Error` is the usual error: a code a program can test and one line for a person.
// A module whose callers need more (the step that failed, the path) names its own
// error type as the second parameter. A plain value; any thread.

struct Error {
    // What went wrong, as the system names it (`std::errc`, an errno value); an input
    // that was refused carries std::errc::invalid_argument.
    std::error_code code;
    // One line for a person, without a trailing newline or the reply line's error prefix.
    std::string message;

    [[nodiscard]] static Error invalidInput(std::string message)
    {
        return {std::make_error_code(std::errc::invalid_argument), std::move(message)};
    }

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, E>, "a value and an error of the same type cannot be told apart");

public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Precondition: hasValue().
    [[nodiscard]] const T& value() const& { return std::get<0>(m_state); }
    [[nodiscard]] T& value() & { return std::get<0>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_state)); }
    const T* operator->() const { return &std::get<0>(m_state); }
    T* operator->() { return &std::get<0>(m_state); }
    const T& operator*() const& { return std::get<0>(m_state); }
    T& operator*() & { return std::get<0>(m_state); }

    // Precondition: !hasValue().
    [[nodiscard]] const E& error() const& { return std::get<1>(m_state); }
    [[nodiscard]] E&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, E> m_state;
};

// Success carries nothing; only a failure has something to say.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::in_place, std::move(error)) {}

    [[nodiscard]] bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Precondition: !hasValue().
    [[nodiscard]] const E& error() const& { return *m_error; }
    [[nodiscard]] E&& error() && { return *std::move(m_error); }

private:
    std::optional<E> m_error;
};
