/*
 * Checks where the XDG folder lookup puts data, desktop, program and runtime folders, and which
 * modes and errors it gives. The fixture replaces the environment with a map and keeps home and
 * temp base inside a temporary folder, so the user's own settings do not matter. Each test sets
 * variables in the map, builds a fresh XdgFolders with Make and compares the FolderResult, which
 * carries a path or an error text. One test reads the real process environment, and the last ones
 * cover CreateFolderChain and the fake folders.
 */
#include "core/host/folders/xdg/XdgFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/host/folders/fake/FakeFolders.h"
#include "tests/core/host/support/TempDir.h"

namespace VO50::host {
namespace {

namespace fs = std::filesystem;

// Starts each test with HOME as the only variable set, pointing at an existing folder inside the
// temporary one.
class XdgFoldersTest : public ::testing::Test {
protected:
    XdgFoldersTest() {
        mHome = mTmp / "home";
        fs::create_directories(mHome);
        mEnv["HOME"] = mHome;
    }

    XdgFolders Make() {
        XdgFolders::Config config;
        // Looks names up in mEnv and answers nullopt for missing ones, which keeps "unset" apart
        // from "set but empty". It holds this, so the XdgFolders made here must not outlive the
        // fixture.
        config.env = [this](const std::string& name) -> std::optional<std::string> {
            auto it = mEnv.find(name);
            if (it == mEnv.end()) return std::nullopt;
            return it->second;
        };
        // The private runtime folder is made under this base when XDG_RUNTIME_DIR cannot be used.
        config.tempBase = mTmp.Path();
        return XdgFolders(config);
    }

    // Gives the permission bits without the file type. lstat looks at a link itself, not its
    // target; if the path is missing the zeroed struct gives 0, which fails a comparison with
    // 0700.
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    test::TempDir mTmp;
    std::string mHome;
    std::map<std::string, std::string> mEnv;
};

TEST_F(XdgFoldersTest, DataFoldersDefaultUnderHomeAndAreCreatedPrivate) {
    XdgFolders folders = Make();
    FolderResult user = folders.UserDataFolder("Farrowmint", "Velmora Game");
    ASSERT_TRUE(user.Ok()) << user.error;
    EXPECT_EQ(user.path, mHome + "/.local/share/Farrowmint/Velmora Game");
    EXPECT_TRUE(fs::is_directory(user.path));
    EXPECT_EQ(Mode(user.path), 0700u);
    // The folders created on the way down must be private too, not just the last one.
    EXPECT_EQ(Mode(mHome + "/.local"), 0700u);

    FolderResult common = folders.CommonDataFolder("Farrowmint", "Velmora Game");
    ASSERT_TRUE(common.Ok()) << common.error;
    // The shared folder gets a "common" level between publisher and game, which keeps it apart
    // from the user's own.
    EXPECT_EQ(common.path, mHome + "/.local/share/Farrowmint/common/Velmora Game");
    EXPECT_TRUE(fs::is_directory(common.path));

    // Asking again finds the same folders.
    EXPECT_EQ(folders.UserDataFolder("Farrowmint", "Velmora Game").path, user.path);
}

TEST_F(XdgFoldersTest, DataHomeComesFromXdgDataHomeWhenAbsolute) {
    struct Case {
        std::optional<std::string> dataHome;
        std::string publisher;
        std::string want;
    };
    const std::string data = mTmp / "data";
    // An absolute XDG_DATA_HOME is taken with or without a trailing slash. A relative or empty
    // value counts as unset and falls back to the folder under HOME.
    const Case cases[] = {
        {data, "Pub", data + "/Pub/Game"},
        {data + "/", "Pub", data + "/Pub/Game"},
        {std::string("relative/share"), "Pub", mHome + "/.local/share/Pub/Game"},  // ignored
        {std::string(""), "Pub", mHome + "/.local/share/Pub/Game"},
        {data, "", data + "/Game"},  // empty publisher: no level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("<unset>") + " / " + c.publisher);
        if (c.dataHome)
            mEnv["XDG_DATA_HOME"] = *c.dataHome;
        else
            mEnv.erase("XDG_DATA_HOME");
        FolderResult r = Make().UserDataFolder(c.publisher, "Game");
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.path, c.want);
        EXPECT_TRUE(fs::is_directory(c.want));
    }
}

TEST_F(XdgFoldersTest, UnsafeNamesAreRefusedWithoutTouchingTheDisk) {
    mEnv["XDG_DATA_HOME"] = mTmp / "data";
    struct Case {
        std::string publisher, game;
    };
    // Either name can spoil the path: by being a dot name, by holding a slash or by holding a NUL.
    // An empty game is refused, while an empty publisher is allowed and drops its level. The
    // explicit lengths keep the NULs in the strings.
    const Case cases[] = {
        {"Pub", ".."},
        {"Pub", "."},
        {"Pub", ""},
        {"Pub", "a/b"},
        {"Pub", std::string("a\0b", 3)},
        {"..", "Game"},
        {"a/..", "Game"},
        {"/etc", "Game"},
        {std::string("p\0", 2), "Game"},
    };
    XdgFolders folders = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publisher + " | " + c.game);
        FolderResult user = folders.UserDataFolder(c.publisher, c.game);
        FolderResult common = folders.CommonDataFolder(c.publisher, c.game);
        EXPECT_FALSE(user.Ok());
        EXPECT_FALSE(common.Ok());
        EXPECT_EQ(user.path, "");
    }
    // Even the data root is absent, which shows that the names are checked before any folder is
    // created.
    EXPECT_FALSE(fs::exists(mTmp / "data"));
}

TEST_F(XdgFoldersTest, FileInTheWayIsAnError) {
    mEnv["XDG_DATA_HOME"] = mTmp / "data";
    fs::create_directories(mTmp / "data");
    // A plain file sits where the publisher folder belongs, so the chain cannot be created, and
    // the error has to name that path.
    ASSERT_TRUE(test::WriteFile(mTmp / "data/Pub", "not a folder"));
    FolderResult r = Make().UserDataFolder("Pub", "Game");
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error.find("data/Pub"), std::string::npos) << r.error;
}

TEST_F(XdgFoldersTest, DesktopFollowsUserDirs) {
    struct Case {
        std::string file;  // user-dirs.dirs content, empty: no file
        std::string want;
    };
    const std::string h = mHome;
    // Only a closed, quoted value under the exact key counts, and it must be absolute or begin
    // with $HOME. Escaped quotes are unescaped and a trailing slash is dropped; anything else
    // falls back to Desktop under HOME.
    const Case cases[] = {
        {"", h + "/Desktop"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         h + "/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top/\"\n", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", h},
        {"XDG_DESKTOP_DIR=\"$HOME/with \\\"quote\\\"\"\n", h + "/with \"quote\""},
        {"XDG_DESKTOP_DIR=relative/no-quotes\n", h + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", h + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", h + "/Desktop"},
        {"XDG_DESKTOP_DIRX=\"/wrong/key\"\n", h + "/Desktop"},
    };
    // The default location has to come first: once XDG_CONFIG_HOME is set in the map, it stays for
    // the rest of the test.
    for (bool customConfig : {false, true}) {
        const std::string configDir = customConfig ? mTmp / "cfg" : mHome + "/.config";
        if (customConfig) mEnv["XDG_CONFIG_HOME"] = configDir;
        fs::create_directories(configDir);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            // Clears the previous case's file, so a case with no content really runs without one.
            fs::remove(configDir + "/user-dirs.dirs");
            if (!c.file.empty()) {
                ASSERT_TRUE(test::WriteFile(configDir + "/user-dirs.dirs", c.file));
            }
            FolderResult r = Make().DesktopFolder();
            ASSERT_TRUE(r.Ok()) << r.error;
            EXPECT_EQ(r.path, c.want);
        }
    }
}

TEST_F(XdgFoldersTest, ProgramIsThisTestExecutable) {
    XdgFolders folders = Make();
    FolderResult exe = folders.ProgramPath();
    FolderResult dir = folders.ProgramFolder();
    ASSERT_TRUE(exe.Ok()) << exe.error;
    ASSERT_TRUE(dir.Ok()) << dir.error;
    EXPECT_TRUE(fs::is_regular_file(exe.path));
    // Ties the test to the name of the test binary; renaming that target means changing it here
    // and below.
    EXPECT_EQ(fs::path(exe.path).filename(), "test_host");
    EXPECT_EQ(dir.path + "/test_host", exe.path);
}

TEST_F(XdgFoldersTest, RuntimeFolderIsPrivate) {
    // The fallback's name starts with the effective user id, so user 1000 gets "1000-zvruntime"
    // and users sharing a temp base do not collide.
    const std::string fallback = mTmp / (std::to_string(geteuid()) + "-zvruntime");
    const std::string runtime = mTmp / "run";
    fs::create_directories(runtime);

    // Set explicitly, because the mode from create_directories depends on the umask.
    chmod(runtime.c_str(), 0700);
    mEnv["XDG_RUNTIME_DIR"] = runtime;
    EXPECT_EQ(Make().RuntimeFolder().path, runtime);

    // Readable by others: not used; the private fallback is made instead.
    chmod(runtime.c_str(), 0755);
    FolderResult r = Make().RuntimeFolder();
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.path, fallback);
    EXPECT_EQ(Mode(fallback), 0700u);

    // Unset, and the fallback left too open: it is ours, so it is closed up.
    mEnv.erase("XDG_RUNTIME_DIR");
    chmod(fallback.c_str(), 0777);
    r = Make().RuntimeFolder();
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(Mode(fallback), 0700u);

    // A link planted where the fallback goes is refused.
    fs::remove(fallback);
    // The link leads to a real folder of the same user and is still refused: the entry itself must
    // be a folder.
    fs::create_directory_symlink(runtime, fallback);
    r = Make().RuntimeFolder();
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.path, "");
}

TEST(XdgFoldersProcessEnv, ReadsTheRealEnvironment) {
    test::TempDir tmp;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::optional<std::string> saved = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    setenv("XDG_DATA_HOME", tmp.Path().c_str(), 1);
    FolderResult r = XdgFolders().UserDataFolder("Pub", "Game");
    // The variable is restored before the assertions, since a failing ASSERT returns at once and
    // would leave the changed value for later tests.
    if (saved)
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.path, tmp.Path() + "/Pub/Game");
}

TEST(CreateFolderChain, RefusesRelativePaths) {
    for (const char* p : {"", "relative/path", "./x"}) {
        EXPECT_FALSE(CreateFolderChain(p).Ok()) << p;
    }
}

TEST(FakeFolders, EverythingUnderTheRoot) {
    test::TempDir tmp;
    FakeFolders folders(tmp.Path());
    EXPECT_EQ(folders.UserDataFolder("Pub", "Game").path, tmp / "data/Pub/Game");
    EXPECT_EQ(folders.CommonDataFolder("Pub", "Game").path, tmp / "data/Pub/common/Game");
    EXPECT_EQ(folders.DesktopFolder().path, tmp / "desktop");
    EXPECT_EQ(folders.ProgramPath().path, tmp / "program/game");
    EXPECT_EQ(folders.RuntimeFolder().path, tmp / "runtime");
    EXPECT_TRUE(fs::is_directory(tmp / "data/Pub/Game"));
    // The fake refuses bad names as the real lookup does, so callers can test that path with it.
    EXPECT_FALSE(folders.UserDataFolder("Pub", "..").Ok());

    folders.SetUnavailable(true);
    // Uses a game name not asked for before, so the missing folder below proves that the refused
    // call created nothing.
    EXPECT_FALSE(folders.UserDataFolder("Pub", "Other").Ok());
    EXPECT_FALSE(fs::exists(tmp / "data/Pub/Other"));
    EXPECT_FALSE(folders.DesktopFolder().Ok());
}

}  // namespace
}  // namespace VO50::host
