#include "core/support/PrivateFolder.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned modeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(PrivateFolderTest, NewFoldersArePrivateWhateverTheUmask)
{
    TempFolder temp;
    const auto nested = temp.path() / "a" / "b" / "c";
    const mode_t old = ::umask(0077 | 0200); // would leave the owner without write
    const auto made = PrivateFolder::create(nested);
    ::umask(old);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(temp.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
}

TEST(PrivateFolderTest, ExistingFoldersKeepTheirMode)
{
    TempFolder temp;
    const auto shared = temp.path() / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ::chmod(shared.c_str(), 0755);
    ASSERT_TRUE(PrivateFolder::create(shared / "inner"));
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(shared / "inner"), 0700u);
}

TEST(PrivateFolderTest, ReportsWhereItFailed)
{
    TempFolder temp;
    const auto file = temp.path() / "file";
    { std::ofstream(file) << "x"; }
    const auto made = PrivateFolder::create(file / "below");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().at, file / "below");
    EXPECT_TRUE(made.error().error);
}
