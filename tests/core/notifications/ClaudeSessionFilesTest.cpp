/*
 * Builds real folder trees under the system's temporary directory and checks which sessions
 * ClaudeSessionFiles reads out of them. One test mixes session files with near misses and compares
 * the exact result. The other runs the load in a forked child that is short of descriptors and
 * gets the count back through the child's exit status.
 */
#include "core/notifications/ClaudeSessionFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ClaudeSessionFilesTest, ReadsSessionFilesAtAnyDepthAndSkipsTheRest)
{
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "sorvane-sessions-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    auto write = [&](const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before load() reads it.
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
    // Both activity times are 0, so they cannot decide the order; as paths, "a/b/local_2.json"
    // sorts before "local_1.json".
    EXPECT_EQ(sessions[0], (ClaudeSession{"local_two", "Two", 0, true}));
    EXPECT_EQ(sessions[1], (ClaudeSession{"local_one", "One", 0, false}));

    EXPECT_TRUE(ClaudeSessionFiles::load(root + "/missing").empty());
    fs::remove_all(root);
    EXPECT_TRUE(ClaudeSessionFiles::folder().ends_with("/Claude/claude-code-sessions"));
}

namespace {

// How many sessions load() finds in a child process that may hold only a few more
// descriptors than it has open: opening a folder then fails with EMFILE.
int sessionsFoundWithFewDescriptors(const std::string& root)
{
    // The lowered limit would stick to the whole process, so only a child gets it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The iterator's own descriptor is counted too: with 0, 1 and 2 open this gives 4, the
        // limit becomes 10, and 3 to 9 are free for the load.
        const auto open = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
        const rlimit limit {static_cast<rlim_t>(open + 6), static_cast<rlim_t>(open + 6)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(255);
        ::_exit(static_cast<int>(std::min<std::size_t>(ClaudeSessionFiles::load(root).size(), 254)));
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ClaudeSessionFilesTest, AFolderThatCannotBeOpenedLosesOnlyItself)
{
    std::string pattern = (fs::temp_directory_path() / "sorvane-sessions-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    // More folders than spare descriptors, so a walk that kept them open would miss some.
    constexpr int kFolders = 24;
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = root + "/f" + std::to_string(i);
        fs::create_directories(folder);
        std::ofstream(folder + "/local_" + std::to_string(i) + ".json")
            << R"({"sessionId":"local_)" << i << R"(","title":"T"})";
    }
    // A walk that keeps a descriptor per level runs out of them in here.
    std::string deep = root + "/deep";
    for (int i = 0; i < 40; ++i)
        deep += "/d";
    fs::create_directories(deep);

    EXPECT_EQ(sessionsFoundWithFewDescriptors(root), kFolders);
    fs::remove_all(root);
}
