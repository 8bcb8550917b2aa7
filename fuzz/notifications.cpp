// Record decoding on arbitrary bytes: a notification's property list and its
// user data must give a value or nothing, never crash, hang or leak.

#include "core/notifications/NotificationDatabase.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)NotificationDatabase::decode(1, "org.example.app", bytes, 0.5, 1'800'000'000);
    (void)NotificationDatabase::userInfo(bytes);
    (void)NotificationDatabase::structure(bytes);
    return 0;
}
