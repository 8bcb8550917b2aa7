#pragma once

#include <stdexcept>
#include <string>

// The one error of the socket layer: the server's start and the client's send throw
// it with the whole message as its description. Printing it gives exactly that text.
class SocketError final : public std::runtime_error {
public:
    explicit SocketError(const std::string& description);

    [[nodiscard]] std::string description() const;

    // The C library's text for an errno value, as used in "{reason}" of the messages.
    [[nodiscard]] static std::string reason(int error);
};
