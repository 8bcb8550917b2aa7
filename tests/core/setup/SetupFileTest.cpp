/*
 * Checks how SetupFile stores one boolean mark, "welcomed", in a small JSON file and reads it
 * back. Each test works in its own temporary folder, which the fixture creates before and removes
 * after. Loading answers false for absent, malformed, mistyped or oversized input, and saving
 * reports no failure to its caller. The tests therefore judge a save by what is on disk
 * afterwards: the content, the folder modes, and whether the earlier file survived.
 */
#include "core/setup/SetupFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SetupFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real
        // folder name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "setupfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // One test takes away the owner's write permission, and without it the folder's entries
        // could not be deleted. Errors are ignored so that cleaning up cannot fail a test.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    std::string write(const std::string& bytes, const std::string& name = "setup.json")
    {
        const auto path = (m_dir / name).string();
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the path is returned. Writing to the same name again replaces the old
        // content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
};

TEST_F(SetupFileTest, DefaultPathIsInTheSupportFolder)
{
    EXPECT_EQ(SetupFile::defaultPath("/home/u/.local/share/Sorvane"), "/home/u/.local/share/Sorvane/setup.json");
    // The file name is appended with a slash and nothing is normalised, so a trailing slash in the
    // folder shows up doubled.
    EXPECT_EQ(SetupFile::defaultPath("/x/"), "/x//setup.json");
}

TEST_F(SetupFileTest, MissingFileIsNotWelcomed)
{
    EXPECT_FALSE(SetupFile::loadWelcomed((m_dir / "setup.json").string()));
    EXPECT_FALSE(SetupFile::loadWelcomed((m_dir / "no" / "such" / "setup.json").string()));
    EXPECT_FALSE(SetupFile::loadWelcomed(m_dir.string()));  // a folder, not a file
}

TEST_F(SetupFileTest, ReadsOnlyABooleanMarkInAnObject)
{
    struct Case {
        const char* bytes;
        bool expected;
    };
    const Case kCases[] = {
        {R"({"welcomed": true})", true},
        {R"({"welcomed": false})", false},
        {R"({"other": [1, 2], "welcomed": true, "more": null})", true},
        {"  {\n\t\"welcomed\" :true }\n\n", true},
        {R"({"welcomed": "true"})", false},
        {R"({"welcomed": null})", false},
        {R"({"welcomed": [true]})", false},
        {R"({"welcomed": 1})", false},
        {R"({"Welcomed": true})", false},
        {R"([true])", false},
        {R"([{"welcomed": true}])", false},
        {R"({})", false},
        {"true", false},
        {"", false},
        {"not json", false},
        {R"({"welcomed": true)", false},
        {R"({"welcomed": true} trailing)", false},
        {"{\"welcomed\": true, \"x\": \"\xff\"}", false},  // invalid UTF-8 is not JSON
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SetupFile::loadWelcomed(write(c.bytes)), c.expected);
    }
}

TEST_F(SetupFileTest, AFileFarLargerThanTheMarkIsNotReadAtAll)
{
    const std::string padded = R"({"welcomed": true, "pad": ")";
    // Both padded files are valid JSON with a true mark and differ just in length. About 60 KiB is
    // read and 10 MiB is refused, so the size limit has to lie between them.
    EXPECT_TRUE(SetupFile::loadWelcomed(write(padded + std::string(60 * 1024, ' ') + "\"}")));
    EXPECT_FALSE(SetupFile::loadWelcomed(write(padded + std::string(10 << 20, ' ') + "\"}")));
    // Ten megabytes of nesting would build millions of arrays before failing.
    EXPECT_FALSE(SetupFile::loadWelcomed(write(std::string(10 << 20, '['))));
}

TEST_F(SetupFileTest, SaveCreatesPrivateFoldersAndRoundTrips)
{
    const auto folder = m_dir / "support" / "Sorvane";
    const auto path = SetupFile::defaultPath(folder.string());
    SetupFile::saveWelcomed(true, path);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_TRUE(SetupFile::loadWelcomed(path));

    // Neither level existed before the save, so both must have been created with access for the
    // owner alone. The mask drops the file-type bits that st_mode also carries.
    for (const auto& created : {m_dir / "support", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
    }

    // The file is one pretty-printed object with the one key.
    std::ifstream in(path);
    // The parentheses around the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(text), (nlohmann::json{{"welcomed", true}}));

    // A second save leaves one file with the same content, no temporary beside it.
    SetupFile::saveWelcomed(true, path);
    std::ifstream again(path);
    const std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(second, text);
    // Counts the folder's entries: a temporary file left behind by saving would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    SetupFile::saveWelcomed(false, path);
    EXPECT_FALSE(SetupFile::loadWelcomed(path));
}

TEST_F(SetupFileTest, SaveIntoAnExistingFolderKeepsItsMode)
{
    fs::create_directory(m_dir / "open");
    // The mode is set in a separate step because the one given by create_directory depends on the
    // umask.
    fs::permissions(m_dir / "open", fs::perms(0755));
    const auto path = (m_dir / "open" / "setup.json").string();
    SetupFile::saveWelcomed(true, path);
    EXPECT_TRUE(SetupFile::loadWelcomed(path));
    struct stat info {};
    ASSERT_EQ(::stat((m_dir / "open").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(SetupFileTest, FolderThatCannotBeMadeIsSwallowed)
{
    // A regular file stands where a folder would be needed, so no folder can be created below it.
    // Loading the blocker at the end shows that the failed save left its content alone.
    const auto blocker = write(R"({"welcomed": true})", "plain-file");
    const auto path = blocker + "/inside/setup.json";
    SetupFile::saveWelcomed(true, path);  // nothing thrown
    EXPECT_FALSE(SetupFile::loadWelcomed(path));
    EXPECT_TRUE(SetupFile::loadWelcomed(blocker));
}

TEST_F(SetupFileTest, FailedWriteKeepsTheOldFile)
{
    const auto path = write(R"({"welcomed": true})");
    // Without write permission on the folder no file can be created or renamed in it, but
    // setup.json itself stays readable and writable. Overwriting it in place would therefore
    // succeed and turn the mark to false, which the last check would catch.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    // A privileged user such as root can write despite the mode, so the save would not fail and
    // the test would prove nothing.
    if (::access(m_dir.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with privileges that ignore folder modes";
    SetupFile::saveWelcomed(false, path);  // nothing thrown
    EXPECT_TRUE(SetupFile::loadWelcomed(path));
}

} // namespace
