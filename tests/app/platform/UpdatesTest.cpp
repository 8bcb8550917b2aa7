#include "app/platform/Updates.h"

#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QFile>
#include <QLibrary>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string capturedStart(const QString& folder)
{
    testing::internal::CaptureStderr();
    Updates::start(folder);
    return testing::internal::GetCapturedStderr();
}

// A failed ASSERT_TRUE leaves only this function, so the caller runs on with the failure recorded.
// The file is closed on return, before the updater reads it.
void writeFile(const std::filesystem::path& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(UpdatesTest, LoadsThePluginOnlyWhenItIsThereAndNotSandboxed)
{
    qtTestApp();
    TempFolder empty;
    // Not shipped: no controller and not a word.
    EXPECT_EQ(capturedStart(QString::fromStdString(empty.path().string())), "");
    EXPECT_FALSE(Updates::hasController());
    Updates::checkForUpdates(); // nothing to send it to
    EXPECT_EQ(capturedStart(QString()), "");

    // A file of that name that is no library: one line, no controller.
    TempFolder garbage;
    writeFile(garbage.path() / Updates::kLibraryName, "not a library");
    const std::string notLoaded = capturedStart(QString::fromStdString(garbage.path().string()));
    // rfind from position 0 can match only at the very beginning, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(notLoaded.rfind("sorvane: updates: the update framework did not load", 0), 0u) << notLoaded;
    EXPECT_FALSE(Updates::hasController());

    const QString plugin = QStringLiteral(SORVANE_FAKE_UPDATES_DIR);
    // A sandboxed run does not even look.
    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    // The same folder gives a controller once the variable is unset, so the silence here is due to
    // the variable alone.
    EXPECT_EQ(capturedStart(plugin), "");
    EXPECT_FALSE(Updates::hasController());
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");

    EXPECT_EQ(capturedStart(plugin), "sorvane: updates: the update framework started\n");
    ASSERT_TRUE(Updates::hasController());
    // Loading a file already in the process yields that same copy, so these counters are the ones
    // the updater's calls changed.
    QLibrary fake(plugin + "/" + QString::fromLatin1(Updates::kLibraryName));
    ASSERT_TRUE(fake.load());
    auto starts = reinterpret_cast<int (*)()>(fake.resolve("sorvane_fake_updates_starts"));
    auto checks = reinterpret_cast<int (*)()>(fake.resolve("sorvane_fake_updates_checks"));
    ASSERT_TRUE(starts && checks);
    EXPECT_EQ(starts(), 1);
    Updates::checkForUpdates();
    EXPECT_EQ(checks(), 1);
    // A second start after a success does nothing.
    EXPECT_EQ(capturedStart(plugin), "");
    EXPECT_EQ(starts(), 1);
}

TEST(UpdatesTest, ALibraryWithoutTheFunctionsGivesOneLine)
{
    qtTestApp();
    TempFolder folder;
    // Any real shared library lacks the two functions.
    const std::filesystem::path system = "/lib/x86_64-linux-gnu/libz.so.1";
    if (!std::filesystem::exists(system))
        GTEST_SKIP() << "no libz.so.1 to stand in for a foreign library";
    std::filesystem::copy_file(system, folder.path() / Updates::kLibraryName);
    const std::string line = capturedStart(QString::fromStdString(folder.path().string()));
    // A start after a success prints nothing, so the comparison below would fail on an empty line.
    if (Updates::hasController())
        GTEST_SKIP() << "a controller was started earlier in this process";
    EXPECT_EQ(line, "sorvane: updates: the update controller was not found\n");
}
