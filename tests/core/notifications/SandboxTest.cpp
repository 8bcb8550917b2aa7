/*
 * Asks Sandbox::isActive about fake environments that answer a single variable name: being set is
 * what counts, so an empty value is active and nullopt is not.
 */
#include "core/notifications/Sandbox.h"

#include <gtest/gtest.h>

TEST(SandboxTest, ActiveWheneverTheContainerVariableIsSet)
{
    auto env = [](std::optional<std::string> value) -> HUDPaths::Environment {
        return [value](const std::string& name) -> std::optional<std::string> {
            if (name == "APP_SANDBOX_CONTAINER_ID")
                return value;
            return std::nullopt;
        };
    };
    EXPECT_TRUE(Sandbox::isActive(env("com.example")));
    EXPECT_TRUE(Sandbox::isActive(env("")));
    EXPECT_FALSE(Sandbox::isActive(env(std::nullopt)));
}
