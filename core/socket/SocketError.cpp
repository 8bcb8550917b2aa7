#include "core/socket/SocketError.h"

#include <system_error>

SocketError::SocketError(const std::string& description)
    : std::runtime_error(description)
{
}

std::string SocketError::description() const
{
    return what();
}

std::string SocketError::reason(int error)
{
    // The same text as strerror, without its shared buffer.
    return std::system_category().message(error);
}
