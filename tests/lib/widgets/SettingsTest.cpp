// Profiles and options from Lua over a real preferences file: users made,
// chosen and deleted (with the current-user rules), names in use, player
// data, the user cap, the version check, a restart of the store, the
// options applied at start-up, and the file's permissions.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

#include <memory>
#include <string>

#include "core/foundation/Settings.h"
#include "core/foundation/TPrefsDB.h"
#include "core/host/audio/null/NullAudioOutput.h"
#include "core/sound/TSoundManager.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/audio/FakeAudio.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/support/OtherCopy.h"

namespace zvlib::test {
namespace {

using namespace VO50;

class SettingsTest : public HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        SetSetting("encryptionkey", "UHJlZnNLZXk");
        SetSetting("version", "1.0");
        Open();
    }
    void TearDown() override {
        Settings::Destroy();
        SetSetting("version", "");
        HeartbeatFixture::TearDown();
    }
    // The store as the game's start-up makes it (again).
    void Open() {
        Settings::Destroy();
        new Settings(str(log.Dir().c_str()));
    }
    Settings& S() { return *Settings::Instance(); }
    int CurUser() { return S().GetCurrentUser(); }
    void MakeUsers(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(Exec("CreateNewUser('user" + std::to_string(i) + "')"), "");
    }

    // The preferences file's folder.
    LogFolder log;
};

TEST_F(SettingsTest, UsersMadeAndChosenFromLua) {
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(CurUser(), -1);
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob') CreateNewUser('Cid')"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), "3");
    // The newest user becomes the current one, in game mode 1.
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Cid");
    EXPECT_EQ(Eval("GetGameMode()"), "1");
    ASSERT_EQ(Exec("SetCurrentUser(0)"), "");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    // Out of range: nothing changes.
    ASSERT_EQ(Exec("SetCurrentUser(3) SetCurrentUser(-1)"), "");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    ASSERT_EQ(Exec("SetGameMode(2, 'ignored')"), "");
    EXPECT_EQ(Eval("GetGameMode()"), "2");
    ASSERT_EQ(Exec("SetCurrentUser(1)"), "");
    EXPECT_EQ(Eval("GetGameMode()"), "1");
    // Difficulty is global.
    ASSERT_EQ(Exec("SetDifficulty(3)"), "");
    ASSERT_EQ(Exec("SetCurrentUser(2)"), "");
    EXPECT_EQ(Eval("GetDifficulty()"), "3");
}

// The difficulty is read on every frame of play: what it answers follows a
// change made here at once, and another copy's commit once it is seen.
TEST_F(SettingsTest, DifficultyFollowsChangesHereAndInAnotherCopy) {
    EXPECT_EQ(S().GetDifficulty(), 1);
    S().SetDifficulty(2);
    EXPECT_EQ(S().GetDifficulty(), 2);
    ASSERT_EQ(Exec("SetDifficulty(0)"), "");
    EXPECT_EQ(Eval("GetDifficulty()"), "0");
    {
        TPrefsDB other(true, str(log.Dir().c_str()));
        ASSERT_TRUE(other.SetInt("gamedifficulty", 3, -1, true));
    }
    S().GetCurrentUser();  // where the store notices another copy's commits
    EXPECT_EQ(S().GetDifficulty(), 3);
    // A write here after it is read back as written.
    S().SetDifficulty(2);
    EXPECT_EQ(S().GetDifficulty(), 2);
}

TEST_F(SettingsTest, NameInUseIgnoresAsciiCaseOnly) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('\195\137lodie')"), "");  // "Élodie"
    EXPECT_EQ(Eval("IsUserNameInUse('aNN')"), "true");
    EXPECT_EQ(Eval("IsUserNameInUse('\195\137LODIE')"), "true");
    EXPECT_EQ(Eval("IsUserNameInUse('\195\169lodie')"), "false");  // "é" is not "É"
    EXPECT_EQ(Eval("IsUserNameInUse('Bob')"), "false");
}

struct DeleteCase {
    const char* name;
    int users, current, deleted, expected;
};

class DeleteUserTest : public SettingsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteUserTest, CurrentUserFollows) {
    const DeleteCase& c = GetParam();
    MakeUsers(c.users);
    ASSERT_EQ(Exec("SetCurrentUser(" + std::to_string(c.current) + ")"), "");
    ASSERT_EQ(Exec("DeleteUser(" + std::to_string(c.deleted) + ")"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), std::to_string(c.deleted < c.users ? c.users - 1 : c.users));
    EXPECT_EQ(CurUser(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeleteUserTest,
    ::testing::Values(DeleteCase{"CurrentInTheMiddle", 5, 3, 3, 2}, DeleteCase{"LaterUser", 5, 1, 4, 1},
                      DeleteCase{"FirstWhileCurrent", 5, 0, 0, 0}, DeleteCase{"EarlierUser", 5, 3, 1, 2},
                      DeleteCase{"OutOfRange", 3, 2, 7, 2}, DeleteCase{"TheOnlyUser", 1, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, DeletingTheOnlyUserMakesNoNamelessProfileLater) {
    MakeUsers(1);
    ASSERT_EQ(Exec("DeleteUser(0)"), "");
    EXPECT_EQ(CurUser(), -1);
    // Without a current user the per-user functions use the global section.
    ASSERT_EQ(Exec("SetGameMode(4, '') DeletePlayerData('playerdata')"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(Eval("GetGameMode()"), "4");
}

TEST_F(SettingsTest, PlayerDataPresentUntilDeleted) {
    MakeUsers(2);
    EXPECT_EQ(Eval("HasPlayerData('playerdata')"), "false");
    const uint8_t record[28] = {1, 2, 3};
    ASSERT_TRUE(S().GetPrefs()->SetData("playerdata", record, 28, 1, true));
    EXPECT_EQ(Eval("HasPlayerData('playerdata')"), "true");
    ASSERT_EQ(Exec("SetCurrentUser(0)"), "");
    EXPECT_EQ(Eval("HasPlayerData('playerdata')"), "false");
    ASSERT_EQ(Exec("SetCurrentUser(1) DeletePlayerData('playerdata')"), "");
    EXPECT_EQ(Eval("HasPlayerData('playerdata')"), "false");
    // Emptied, not removed: one zero byte.
    EXPECT_EQ(S().GetPrefs()->GetData("playerdata", nullptr, 0, 1), 1);
}

TEST_F(SettingsTest, NoUserPastTheCap) {
    TPrefsDB* prefs = S().GetPrefs();
    for (int i = 0; i < TPrefsDB::kMaxUsers - 1; ++i)
        ASSERT_TRUE(prefs->SetValue("name", str::Format("u%d", i), i, i == TPrefsDB::kMaxUsers - 2));
    ASSERT_EQ(prefs->GetUserCount(), 1023);
    ASSERT_EQ(Exec("CreateNewUser('last')"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), "1024");
    EXPECT_EQ(CurUser(), 1023);
    ASSERT_EQ(Exec("CreateNewUser('one too many')"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), "1024");
    EXPECT_EQ(CurUser(), 1023);
    EXPECT_EQ(Eval("IsUserNameInUse('one too many')"), "false");
}

// Two copies of the game (--multiple) on one preferences file: the other
// copy is a program of its own (this one started anew, the case below),
// with a store of its own. Each adds a player while the other is open;
// neither loses one.
TEST_F(SettingsTest, TwoCopiesOfTheGameKeepEachOthersPlayers) {
    const auto otherCopyAdds = [&](const char* name) {
        EXPECT_EQ(VO50::test::RunOtherCopy("SettingsTest.DISABLED_TheOtherCopyAddsAPlayer",
                                           {{"ZV_PREFS_FOLDER", log.Dir()}, {"ZV_PLAYER_NAME", name}}),
                  "")
            << name;
    };
    // This copy made a player; the other copy adds one, then this copy
    // adds one more without looking at the list in between.
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    otherCopyAdds("Bob");
    ASSERT_EQ(Exec("CreateNewUser('Cid')"), "");
    otherCopyAdds("Dee");
    EXPECT_EQ(Eval("GetNumUsers()"), "4");
    for (const char* name : {"Ann", "Bob", "Cid", "Dee"})
        EXPECT_EQ(Eval(std::string("IsUserNameInUse('") + name + "')"), "true") << name;
    // This copy's new player is its current one, whatever the other added
    // and chose since: the other's Dee is not this copy's player.
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Cid");
    ASSERT_EQ(Exec("CreateNewUser('Eve')"), "");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Eve");
    // And a later start finds all five, with the player chosen last.
    Open();
    EXPECT_EQ(Eval("GetNumUsers()"), "5");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Eve");
}

// The other copy of the test above, started by it: it opens the store on
// the first copy's file, adds the player it is given and ends.
TEST_F(SettingsTest, DISABLED_TheOtherCopyAddsAPlayer) {
    const std::string folder = VO50::test::OtherCopyValue("ZV_PREFS_FOLDER");
    const std::string name = VO50::test::OtherCopyValue("ZV_PLAYER_NAME");
    if (folder.empty()) GTEST_SKIP() << "started by TwoCopiesOfTheGameKeepEachOthersPlayers only";
    Settings::Destroy();
    new Settings(str(folder.c_str()));
    S().CreateNewUser(str(name.c_str()));
    ASSERT_TRUE(S().IsUserNameInUse(str(name.c_str())));
    Settings::Destroy();
    VO50::test::MarkOtherCopyDone();
}

TEST_F(SettingsTest, ValuesSurviveARestart) {
    MakeUsers(3);
    ASSERT_EQ(Exec("SetCurrentUser(1) SetGameMode(2, '') SetDifficulty(0) SetMuteAllSound(true) "
                   "SetCursorOSuse(true)"),
              "");
    Open();
    EXPECT_EQ(Eval("GetNumUsers()"), "3");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "user1");
    EXPECT_EQ(Eval("GetGameMode()"), "2");
    EXPECT_EQ(Eval("GetDifficulty()"), "0");
    // Options reach the flags when they are applied.
    EXPECT_EQ(Eval("IsMuteAllSound()"), "false");
    S().ApplySettings();
    EXPECT_EQ(Eval("IsMuteAllSound()"), "true");
    EXPECT_EQ(Eval("IsUsingCursorOS()"), "true");
    EXPECT_FALSE(S().GetCursorOverlay()->active);
}

constexpr const char* kClearing =
    "ERROR:Clearing profiles because of version mismatch   FILE:settings.cpp LINE:324";

TEST_F(SettingsTest, VersionChangeClearsProfiles) {
    MakeUsers(3);
    Open();  // same version: kept
    EXPECT_EQ(Eval("GetNumUsers()"), "3");
    EXPECT_EQ(Log().find(kClearing), std::string::npos);
    SetSetting("version", "1.1");
    Open();
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(CurUser(), -1);
    EXPECT_EQ(Eval("GetGameVersion()"), "1.1");
    EXPECT_NE(Log().find(kClearing), std::string::npos);
    EXPECT_EQ(S().GetPrefs()->GetValue("version", str(), -1), str("1.1"));
}

// A version that is missing from the file (its row deleted, its table
// dropped or set aside as damaged) is damage, not an older game: the
// profiles stay, one line says so, and the version is stored again, so the
// next start says nothing.
TEST_F(SettingsTest, AMissingVersionKeepsTheProfiles) {
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"the version's row deleted", "DELETE FROM globals WHERE key = 'version'"},
        {"the globals dropped", "DROP TABLE globals"},
        {"the globals of other columns", "DROP TABLE globals; CREATE TABLE globals(a, b)"},
    };
    const std::string file = log.Dir() + "/prefsdb.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Destroy();
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
        Open();
        MakeUsers(3);
        Settings::Destroy();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, c.damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        const size_t before = Log().size();
        Open();
        const std::string said = Log().substr(before);
        EXPECT_EQ(Eval("GetNumUsers()"), "3");
        EXPECT_EQ(Eval("IsUserNameInUse('user1')"), "true");
        EXPECT_EQ(said.find(kClearing), std::string::npos) << said;
        EXPECT_NE(
            said.find("Settings: the game version stored in the preferences is missing; the 3 profiles are "
                      "kept and version '1.0' is stored\n"),
            std::string::npos)
            << said;
        const size_t again = Log().size();
        Open();
        EXPECT_EQ(Eval("GetNumUsers()"), "3");
        EXPECT_EQ(Log().substr(again).find("Settings:"), std::string::npos) << Log().substr(again);
    }
}

TEST_F(SettingsTest, ApplySettingsMakesTheRootGroups) {
    FakeAudio audio;
    S().ApplySettings();
    ASSERT_EQ(audio.groups.size(), 2u);
    EXPECT_EQ(audio.groups[0].id, 0);
    EXPECT_EQ(audio.groups[0].parent, -1);
    EXPECT_FLOAT_EQ(audio.groups[0].volume, 0.964f);
    EXPECT_EQ(audio.groups[1].id, 1);
    EXPECT_FLOAT_EQ(audio.groups[1].volume, 0.964f);
    S().GetPrefs()->SetInt("musiclevel", 250, -1, true);
    audio.groups.clear();
    S().ApplySettings();
    EXPECT_FLOAT_EQ(audio.groups[1].volume, 0.25f);
}

TEST_F(SettingsTest, MuteSetsTheMasterVolume) {
    TSoundManager sound(std::make_unique<audio::NullAudioOutput>(false), false);
    ASSERT_EQ(Exec("SetMuteAllSound(true)"), "");
    EXPECT_FLOAT_EQ(sound.GetVolume(-1), 0.0f);
    EXPECT_EQ(Eval("IsMuteAllSound()"), "true");
    ASSERT_EQ(Exec("SetMuteAllSound(false)"), "");
    EXPECT_FLOAT_EQ(sound.GetVolume(-1), 1.0f);
    S().GetPrefs()->SetInt("muteallsound", 1, -1, true);
    S().ApplySettings();
    EXPECT_FLOAT_EQ(sound.GetVolume(-1), 0.0f);
}

// The file, and while the store is open the log and its index beside it.
TEST_F(SettingsTest, TheFileIsItsUsersAlone) {
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    for (const char* name : {"/prefsdb.dat", "/prefsdb.dat-wal", "/prefsdb.dat-shm"}) {
        struct stat info {};
        ASSERT_EQ(stat((log.Dir() + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(SettingsTest, FunctionsGoWithTheStore) {
    EXPECT_EQ(Eval("type(GetNumUsers)"), "function");
    Settings::Destroy();
    EXPECT_EQ(Eval("type(GetNumUsers)"), "nil");
    EXPECT_EQ(Eval("type(IsPreRelease)"), "nil");
}

TEST_F(SettingsTest, FocusFollowsTheStore) {
    SetGameFocus(false);
    EXPECT_FALSE(S().hasFocus);
    EXPECT_EQ(Eval("HasFocus()"), "false");
    S().hasFocus = true;
    EXPECT_TRUE(HasGameFocus());
}

}  // namespace
}  // namespace zvlib::test
