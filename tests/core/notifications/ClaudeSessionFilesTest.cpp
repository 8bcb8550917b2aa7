#include "core/notifications/ClaudeSessionFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(ClaudeSessionFilesTest, ReadsSessionFilesAtAnyDepthAndSkipsTheRest)
{
    std::string pattern = (fs::temp_directory_path() / "sorvane-sessions-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    auto write = [&](const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << text;
    };
    write("local_1.json", R"({"sessionId":"local_one","title":"One"})");
    write("a/b/local_2.json", R"({"sessionId":"local_two","title":"Two","isArchived":true})");
    write("local_3.JSON", R"({"sessionId":"local_three","title":"Three"})");
    write("other_4.json", R"({"sessionId":"local_four","title":"Four"})");
    write("local_5.json", "{broken");
    write("local_6.json.bak", R"({"sessionId":"local_six","title":"Six"})");
    fs::create_directories(root + "/local_7.json"); // a folder with a session file's name

    const auto sessions = ClaudeSessionFiles::load(root);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0], (ClaudeSession{"local_two", "Two", 0, true}));
    EXPECT_EQ(sessions[1], (ClaudeSession{"local_one", "One", 0, false}));

    EXPECT_TRUE(ClaudeSessionFiles::load(root + "/missing").empty());
    fs::remove_all(root);
    EXPECT_TRUE(ClaudeSessionFiles::folder().ends_with("/Claude/claude-code-sessions"));
}
