#include "core/support/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/sorvane-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

TEST(AtomicFileTest, WritesWithModeAndReadsBack)
{
    TempDir dir;
    const auto file = dir.path / "state.json";
    ASSERT_TRUE(AtomicFile::write(file, "{\"a\":1}", 0600));
    EXPECT_EQ(AtomicFile::read(file), "{\"a\":1}");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Replacing leaves no temporary file behind.
    ASSERT_TRUE(AtomicFile::write(file, "x"));
    EXPECT_EQ(AtomicFile::read(file), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, MissingFileAndFolderFailQuietly)
{
    TempDir dir;
    EXPECT_EQ(AtomicFile::read(dir.path / "absent"), std::nullopt);
    EXPECT_FALSE(AtomicFile::write(dir.path / "no" / "such" / "file", "x"));
}
