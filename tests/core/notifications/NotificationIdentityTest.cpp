#include "core/notifications/NotificationIdentity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

DesktopNotification named(std::string appName, std::string cgroup = {})
{
    DesktopNotification n;
    n.appName = std::move(appName);
    n.cgroup = std::move(cgroup);
    return n;
}

// A catalogue that counts its questions: "Mail" names org.example.Mail, a scope
// "app-<id>.scope" names <id>, installed when it starts with "org.example.".
class NotificationIdentityTest : public testing::Test {
protected:
    AppCatalogue counting()
    {
        AppCatalogue c;
        c.exists = [](const std::string& id) { return id.starts_with("org.example."); };
        c.idForName = [this](const std::string& name) -> std::optional<std::string> {
            ++namesAsked[name];
            if (name == "Mail")
                return "org.example.Mail";
            return std::nullopt;
        };
        c.scopeApps = [this](const std::string& cgroup) {
            ++scopesAsked[cgroup];
            std::vector<std::string> ids;
            if (cgroup.starts_with("0::/app-"))
                ids.push_back(cgroup.substr(8, cgroup.find(".scope") - 8));
            return ids;
        };
        return c;
    }

    std::map<std::string, int> namesAsked;
    std::map<std::string, int> scopesAsked;
};

TEST_F(NotificationIdentityTest, KeepsAnswersAndMissesAndForgetsTheLeastRecentlyUsedFirst)
{
    NotificationIdentity identity(counting());
    EXPECT_EQ(identity.appOf(named("Mail")), "org.example.Mail");
    EXPECT_EQ(identity.appOf(named("Nobody")), "Nobody");
    // A full memory of other names, with Mail used again half-way: Nobody is the
    // oldest then and goes first, Mail stays.
    for (std::size_t i = 0; i < NotificationIdentity::kMemory - 1; ++i) {
        if (i == NotificationIdentity::kMemory / 2) {
            EXPECT_EQ(identity.appOf(named("Mail")), "org.example.Mail");
        }
        (void)identity.appOf(named("tool-" + std::to_string(i)));
    }
    EXPECT_EQ(identity.appOf(named("Mail")), "org.example.Mail");
    EXPECT_EQ(identity.appOf(named("Nobody")), "Nobody");
    EXPECT_EQ(namesAsked["Mail"], 1) << "a used answer is kept";
    EXPECT_EQ(namesAsked["Nobody"], 2) << "the least recently used goes once the memory is full";
    EXPECT_EQ(namesAsked["tool-0"], 1);
}

TEST_F(NotificationIdentityTest, ForgetsEveryAnswerWhenTheInstalledAppsChange)
{
    AppCatalogue c = counting();
    std::uint64_t generation = 1;
    c.generation = [&] { return generation; };
    NotificationIdentity identity(c);
    EXPECT_EQ(identity.appOf(named("Mail")), "org.example.Mail");
    EXPECT_EQ(identity.appOf(named("Nobody")), "Nobody");
    EXPECT_EQ(identity.appOf(named("Nobody")), "Nobody");
    ++generation; // say Nobody's app was installed meanwhile
    EXPECT_EQ(identity.appOf(named("Nobody")), "Nobody");
    EXPECT_EQ(identity.appOf(named("Mail")), "org.example.Mail");
    EXPECT_EQ(namesAsked["Nobody"], 2);
    EXPECT_EQ(namesAsked["Mail"], 2);
}

TEST_F(NotificationIdentityTest, ATenThousandNameFloodHoldsAtMostItsMemory)
{
    NotificationIdentity identity(counting());
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10'000; ++i)
            EXPECT_EQ(identity.appOf(named("n" + std::to_string(i))), "n" + std::to_string(i));
    // Every name asked twice: the first round's were forgotten, in order, by the second.
    EXPECT_EQ(namesAsked["n0"], 2);
    EXPECT_EQ(namesAsked["n9999"], 2);
}

} // namespace
