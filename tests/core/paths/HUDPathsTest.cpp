/*
 * Checks where the program keeps its files and how old files are brought over. Locations are
 * worked out from an environment passed in as a function, so the tests never change the variables
 * of the process. The socket has the strictest rules: its path must fit a length limit, and a
 * temporary folder is used only if others cannot tamper with it. The permission and migration
 * tests work on real folders, because modes, owners and links are what they are about.
 */
#include "core/paths/HUDPaths.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The lambda owns its map, so it stays valid after the caller's map is gone. An absent name gives
// nullopt while an empty value is returned as it is, which lets the tests tell the two apart.
HUDPaths::Environment fakeEnv(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

std::string bytes(std::size_t n, char c = 'a')
{
    return std::string(n, c);
}

TEST(HUDPathsTest, LocationsFollowTheEnvironment)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string folder, socket, layout, legacy;
    };
    // Paths are joined by adding a slash and the name, with no tidying, hence the double slash
    // after "~/s/", and "~" is not expanded. An override for the socket is taken at any length,
    // here 200 bytes. Only a path built from the support folder is measured: 121 bytes plus
    // "/hud.sock" is 130, too long, so it moves to the folder named after the user id.
    const Case kCases[] = {
        { "defaults under home",
          { { "HOME", "/home/u" }, { "TMPDIR", "/tmp/x" } },
          "/home/u/.local/share/Sorvane",
          "/home/u/.local/share/Sorvane/hud.sock",
          "/home/u/.local/share/Sorvane/layout.json",
          "/home/u/.vintrel" },
        { "empty variables count as absent",
          { { "HOME", "/home/u" }, { "SORVANE_HOME", "" }, { "SORVANE_SOCKET", "" }, { "SORVANE_LAYOUT", "" } },
          "/home/u/.local/share/Sorvane",
          "/home/u/.local/share/Sorvane/hud.sock",
          "/home/u/.local/share/Sorvane/layout.json",
          "/home/u/.vintrel" },
        { "SORVANE_HOME verbatim, trailing slash kept",
          { { "HOME", "/home/u" }, { "SORVANE_HOME", "~/s/" } },
          "~/s/", "~/s//hud.sock", "~/s//layout.json", "/home/u/.vintrel" },
        { "socket and layout overrides",
          { { "HOME", "/h" }, { "SORVANE_SOCKET", "rel/sock" }, { "SORVANE_LAYOUT", "/l.json" } },
          "/h/.local/share/Sorvane", "rel/sock", "/l.json", "/h/.vintrel" },
        { "SORVANE_SOCKET is never length-tested",
          { { "HOME", "/h" }, { "SORVANE_SOCKET", "/" + bytes(199) } },
          "/h/.local/share/Sorvane", "/" + bytes(199), "/h/.local/share/Sorvane/layout.json",
          "/h/.vintrel" },
        { "a long support folder and a temporary folder not the user's own (here none at all)",
          { { "HOME", "/h" }, { "SORVANE_HOME", "/" + bytes(120) }, { "TMPDIR", "/no/such/tmp/" } },
          "/" + bytes(120), "/tmp/sorvane-" + std::to_string(::getuid()) + "/hud.sock",
          "/" + bytes(120) + "/layout.json", "/h/.vintrel" },
        { "XDG_DATA_HOME holds the support folder",
          { { "HOME", "/h" }, { "XDG_DATA_HOME", "/data" } },
          "/data/Sorvane", "/data/Sorvane/hud.sock", "/data/Sorvane/layout.json", "/h/.vintrel" },
        { "a relative XDG_DATA_HOME is ignored",
          { { "HOME", "/h" }, { "XDG_DATA_HOME", "data" } },
          "/h/.local/share/Sorvane", "/h/.local/share/Sorvane/hud.sock", "/h/.local/share/Sorvane/layout.json",
          "/h/.vintrel" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto env = fakeEnv(c.vars);
        EXPECT_EQ(HUDPaths::folder(env), c.folder);
        EXPECT_EQ(HUDPaths::socket(env), c.socket);
        EXPECT_EQ(HUDPaths::layout(env), c.layout);
        EXPECT_EQ(HUDPaths::legacyFolder(env), c.legacy);
    }
}

TEST(HUDPathsTest, ALongSupportPathFallsBackToAFolderTheSocketCanGoIn)
{
    // The socket goes only where the server puts it: a folder of the user's own.
    TempFolder dir;
    // This path must itself be short, since "/sorvane.sock" is added to it and the result has to
    // stay within 103 bytes.
    const std::string own = dir / "own";
    const std::string shared = dir / "shared";
    fs::create_directory(own);
    // The modes are set by chmod afterwards because a mode given at creation is cut by the umask,
    // and the shared folder might then not be writable by others at all.
    fs::create_directory(shared);
    ::chmod(own.c_str(), 0700);
    ::chmod(shared.c_str(), 0777);
    // The inner folder is private by its own mode, but whoever can write in its parent can rename
    // or replace it. The check therefore has to look at the parents too.
    const std::string behindShared = shared + "/inner";
    fs::create_directory(behindShared);
    ::chmod(behindShared.c_str(), 0700);
    // With "/hud.sock" this makes 119 bytes, so the rows using it are forced to look for another
    // folder.
    const std::string support = "/" + bytes(109); // a support folder of 110 bytes
    const std::string perUser = "/tmp/sorvane-" + std::to_string(::getuid()) + "/hud.sock";

    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string socket;
    };
    const Case kCases[] = {
        { "no TMPDIR: the shared /tmp is not the user's own", { { "SORVANE_HOME", support } }, perUser },
        { "TMPDIR set to the shared /tmp", { { "SORVANE_HOME", support }, { "TMPDIR", "/tmp" } }, perUser },
        { "TMPDIR others can write in", { { "SORVANE_HOME", support }, { "TMPDIR", shared } }, perUser },
        { "TMPDIR of the user's own in a folder others can write in: someone could swap it",
          { { "SORVANE_HOME", support }, { "TMPDIR", behindShared } }, perUser },
        { "TMPDIR of the user's own", { { "SORVANE_HOME", support }, { "TMPDIR", own + "/" } },
          own + "/sorvane.sock" },
        { "a support path that fits needs no temporary folder", { { "SORVANE_HOME", "/s" } }, "/s/hud.sock" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto vars = c.vars;
        // The rows leave HOME out, so it is added here. It must not affect the result, as each row
        // sets SORVANE_HOME.
        vars["HOME"] = "/h";
        EXPECT_EQ(HUDPaths::socket(fakeEnv(vars)), c.socket);
    }
}

TEST(HUDPathsTest, ConfigHomeFollowsXdg)
{
    EXPECT_EQ(HUDPaths::configHome(fakeEnv({ { "HOME", "/h" } })), "/h/.config");
    EXPECT_EQ(HUDPaths::configHome(fakeEnv({ { "HOME", "/h" }, { "XDG_CONFIG_HOME", "/c" } })), "/c");
    // A relative value is ignored, as it would otherwise depend on the folder the program was
    // started from.
    EXPECT_EQ(HUDPaths::configHome(fakeEnv({ { "HOME", "/h" }, { "XDG_CONFIG_HOME", "c" } })), "/h/.config");
}

TEST(HUDPathsTest, HomeAndTemporaryFallBack)
{
    // Both variables are set but empty, which has to lead to the same fallbacks as leaving them
    // out.
    const auto env = fakeEnv({ { "HOME", "" }, { "TMPDIR", "" } });
    EXPECT_FALSE(HUDPaths::home(env).empty()); // the password database's entry, or "/"
    EXPECT_EQ(HUDPaths::temporary(env), "/tmp");
    EXPECT_EQ(HUDPaths::temporary(fakeEnv({ { "TMPDIR", "/t" } })), "/t");
}

TEST(HUDPathsTest, LegacyFilesInOrder)
{
    // The order matters to callers: migrateLegacy goes through this list and reports the copied
    // names in the same order.
    EXPECT_EQ(HUDPaths::legacyFiles(),
              (std::vector<std::string> { "watch.json", "orb.json", "copies.json", "layout.json" }));
}

TEST(HUDPathsTest, SocketPathKeepsWithinTheAddressLimit)
{
    // "/" + n bytes + "/hud.sock" is n + 10 bytes long.
    const std::string p103 = "/" + bytes(93) + "/hud.sock";
    const std::string p104 = "/" + bytes(94) + "/hud.sock";
    ASSERT_EQ(p103.size(), 103u);
    ASSERT_EQ(p104.size(), 104u);
    // A temporary folder whose candidate ("<dir>/sorvane.sock", dir + 13 bytes) has 103 and 104 bytes.
    const std::string t90 = "/" + bytes(89);
    const std::string t91 = "/" + bytes(90);

    struct Case {
        const char* name;
        std::string preferred, temporary, expected;
    };
    // The choice goes from the preferred path to the temporary folder and then to the folder of
    // the user id, and the second is measured by the same limit as the first. Trailing slashes are
    // dropped before joining, yet "/" must still mean the root and not be confused with an empty
    // string, which means there is no temporary folder.
    const Case kCases[] = {
        { "103 bytes used as is", p103, "/tmp", p103 },
        { "104 bytes fall back", p104, "/tmp", "/tmp/sorvane.sock" },
        { "trailing slash joins the same", p104, "/tmp/", "/tmp/sorvane.sock" },
        { "several trailing slashes", p104, "/tmp///", "/tmp/sorvane.sock" },
        { "root as temporary folder", p104, "/", "/sorvane.sock" },
        { "candidate of 103 bytes", p104, t90, t90 + "/sorvane.sock" },
        { "candidate of 104 bytes", p104, t91, "/tmp/sorvane-501/hud.sock" },
        { "no temporary folder", p104, "", "/tmp/sorvane-501/hud.sock" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HUDPaths::socketPath(c.preferred, c.temporary, 501), c.expected);
    }
    // "é" is two bytes: bytes count, not characters (53 characters, 105 bytes).
    std::string accented = "/";
    for (int i = 0; i < 52; ++i)
        accented += "\xC3\xA9";
    ASSERT_EQ(accented.size(), 105u);
    EXPECT_EQ(HUDPaths::socketPath(accented, "/tmp", 501), "/tmp/sorvane.sock");
    // Without a third argument the id of the current user is used.
    EXPECT_EQ(HUDPaths::socketPath(p104, "/" + bytes(200)),
              "/tmp/sorvane-" + std::to_string(::getuid()) + "/hud.sock");
}

TEST(HUDPathsTest, PrivateFolder)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        mode_t mode;
        bool expected;
    };
    // Only write permission for group or others counts against a folder; being readable, as in
    // 0755, does not. The sticky bit does not help, because others could still create entries
    // there.
    const Case kCases[] = {
        { "0700", 0700, true },
        { "0755", 0755, true },
        { "0500", 0500, true },
        { "0770 group write", 0770, false },
        { "0757 other write", 0757, false },
        { "0775", 0775, false },
        { "0777", 0777, false },
        { "1777 sticky but writable", 01777, false },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The number is the mode in decimal, so 0700 gives "d448". It only has to be different for
        // each row.
        const std::string dir = tmp / ("d" + std::to_string(c.mode));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        // mkdir applies the umask to its mode, so chmod is needed to get exactly the bits of the
        // row.
        ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
        EXPECT_EQ(HUDPaths::isPrivateFolder(dir), c.expected);
    }

    const std::string priv = tmp / "private";
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    EXPECT_TRUE(HUDPaths::isPrivateFolder(priv));

    const std::string link = tmp / "link";
    ASSERT_EQ(::symlink(priv.c_str(), link.c_str()), 0);
    // The target passed the same check just above, so being a link is the only reason for refusal.
    EXPECT_FALSE(HUDPaths::isPrivateFolder(link)) << "a link is never private";

    tmp.write("file", "x");
    ::chmod((tmp / "file").c_str(), 0600);
    // Its mode and owner would be acceptable, so it is refused for not being a folder.
    EXPECT_FALSE(HUDPaths::isPrivateFolder(tmp / "file"));

    EXPECT_FALSE(HUDPaths::isPrivateFolder(tmp / "missing"));
    EXPECT_FALSE(HUDPaths::isPrivateFolder(""));
}

TEST(HUDPathsTest, FolderOfAnotherUserIsNotPrivate)
{
    TempFolder tmp;
    const std::string dir = tmp / "other";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // Only root may give a folder to another user. Run as anyone else, the test uses a folder that
    // already belongs to root.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 12345, 12345), 0);
        EXPECT_FALSE(HUDPaths::isPrivateFolder(dir));
    } else {
        EXPECT_FALSE(HUDPaths::isPrivateFolder("/")); // owned by root
    }
}

// Each test gets a new temporary folder. The two paths are only computed, not created, so a test
// decides what exists before the migration runs. The support path is three levels deep to make the
// creation of parent folders visible.
class MigrateLegacyTest : public ::testing::Test {
protected:
    TempFolder tmp;
    std::string legacy() const { return tmp / "legacy"; }
    std::string support() const { return tmp / "support/deep/folder"; }
};

TEST_F(MigrateLegacyTest, NoLegacyFolderCopiesAndCreatesNothing)
{
    EXPECT_TRUE(HUDPaths::migrateLegacy(legacy(), support()).empty());
    // Looking at the topmost level shows that not even a parent folder was created.
    EXPECT_FALSE(fs::exists(tmp / "support"));
}

TEST_F(MigrateLegacyTest, CopiesOnlyMissingFilesAndKeepsTheLegacyOnes)
{
    tmp.write("legacy/orb.json", "{\"x\":1}");
    tmp.write("legacy/layout.json", "legacy layout");
    tmp.write("support/deep/folder/layout.json", "current layout");

    // Only orb.json is reported: layout.json already exists in the support folder, and the current
    // file wins over the old one.
    EXPECT_EQ(HUDPaths::migrateLegacy(legacy(), support()), (std::vector<std::string> { "orb.json" }));
    EXPECT_EQ(tmp.read("support/deep/folder/orb.json"), "{\"x\":1}");
    EXPECT_EQ(tmp.read("support/deep/folder/layout.json"), "current layout");
    EXPECT_EQ(tmp.read("legacy/orb.json"), "{\"x\":1}");
    EXPECT_EQ(tmp.read("legacy/layout.json"), "legacy layout");
    // No temporary files are left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(support()))
        ++entries;
    EXPECT_EQ(entries, 2u);

    // A second run finds everything in place.
    EXPECT_TRUE(HUDPaths::migrateLegacy(legacy(), support()).empty());
}

TEST_F(MigrateLegacyTest, CreatesPrivateFoldersAndCopiesInListOrder)
{
    tmp.write("legacy/layout.json", "l");
    tmp.write("legacy/copies.json", "c");
    tmp.write("legacy/watch.json", "w");
    tmp.write("legacy/unrelated.txt", "u");

    // The files were written in another order, so the result shows that the list decides it.
    // unrelated.txt is left behind because its name is not on the list.
    EXPECT_EQ(HUDPaths::migrateLegacy(legacy(), support()),
              (std::vector<std::string> { "watch.json", "copies.json", "layout.json" }));
    for (const auto* dir : { "support", "support/deep", "support/deep/folder" }) {
        SCOPED_TRACE(dir);
        struct stat st {};
        ASSERT_EQ(::stat((tmp / dir).c_str(), &st), 0);
        // The mask keeps the setuid, setgid and sticky bits as well, so none of them may be set.
        // Each new level is checked, since a looser parent would let others replace the folder
        // inside it.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(tmp.read("support/deep/folder/watch.json"), "w");
    EXPECT_FALSE(fs::exists(tmp / "support/deep/folder/unrelated.txt"));
}

TEST_F(MigrateLegacyTest, NeverWritesThroughALinkAtTheTarget)
{
    tmp.write("legacy/watch.json", "legacy");
    fs::create_directories(support());
    const std::string elsewhere = tmp / "elsewhere.json";
    // The link points to a file that does not exist. A test that follows links would report the
    // target as missing, and an ordinary write would then create elsewhere.json. The link itself
    // has to count as an existing entry.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (support() + "/watch.json").c_str()), 0);

    EXPECT_TRUE(HUDPaths::migrateLegacy(legacy(), support()).empty());
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(MigrateLegacyTest, CopiesNothingIntoAFolderOthersMayWriteTo)
{
    tmp.write("legacy/watch.json", "legacy");
    fs::create_directories(support());
    ::chmod(support().c_str(), 0775);
    // The folder already exists and is writable by its group, so the whole migration is given up
    // rather than the mode changed.
    EXPECT_TRUE(HUDPaths::migrateLegacy(legacy(), support()).empty());
    EXPECT_TRUE(fs::is_empty(support()));
}

TEST_F(MigrateLegacyTest, SkipsEntriesThatAreNotFiles)
{
    // This creates a folder named orb.json. It comes before copies.json in the list, so the copy
    // of the latter shows that a skipped entry does not end the run.
    fs::create_directories(tmp / "legacy/orb.json");
    tmp.write("legacy/copies.json", "c");
    EXPECT_EQ(HUDPaths::migrateLegacy(legacy(), support()), (std::vector<std::string> { "copies.json" }));
    EXPECT_FALSE(fs::exists(support() + "/orb.json"));
}

TEST_F(MigrateLegacyTest, AbsentFoldersComeFromTheEnvironment)
{
    tmp.write("home/.vintrel/orb.json", "o");
    // With no folders given, the old one is .vintrel under HOME and the new one is SORVANE_HOME,
    // which does not exist yet and has to be created.
    const auto env = fakeEnv({ { "HOME", tmp / "home" }, { "SORVANE_HOME", tmp / "state" } });
    EXPECT_EQ(HUDPaths::migrateLegacy(std::nullopt, std::nullopt, env), (std::vector<std::string> { "orb.json" }));
    EXPECT_EQ(tmp.read("state/orb.json"), "o");
}

} // namespace
