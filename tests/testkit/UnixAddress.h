#pragma once

#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>

// The address of a Unix stream socket for the tests' own clients and listeners. Built
// here rather than with the product's SocketAddress so that a fault there is not
// hidden by the tests sharing it. A path longer than the field is cut short.
inline sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}
