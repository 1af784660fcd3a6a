// The player record over a real preferences file: its 28 bytes as stored,
// the profile functions from Lua, a stored value of the wrong size, a switch
// to a user without a record, the saturating counters, the location the
// scripts count, the global dialog option, and the user's conversation log
// going with the user.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TPrefsDB.h"
#include "core/foundation/TStringTable.h"
#include "game/base/ConversationLogFile.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/widgets/Settings.h"
#include "tests/lib/frame/HeartbeatSupport.h"
#include "tests/lib/frame/LibTestSupport.h"
#include "tests/support/OtherCopy.h"

namespace velmora::test {
namespace {

using namespace VO50;
using zvlib::test::LogFolder;

std::vector<uint8_t> Bytes(const PlayerDataRecord& record) {
    std::vector<uint8_t> out(PlayerDataRecord::kSize);
    record.ToBytes(out.data());
    return out;
}

class PlayerDataTest : public zvlib::test::HeartbeatFixture {
protected:
    void SetUp() override {
        HeartbeatFixture::SetUp();
        SetSetting("encryptionkey", "UGxheWVyS2V5");
        SetSetting("version", "1.0");
        const std::string strings =
            "<Workbook><Table><Row><Cell><Data>journal_dialog</Data></Cell>"
            "<Cell><Data>user:talk_%%s.log</Data></Cell></Row></Table></Workbook>";
        ASSERT_TRUE(
            table.LoadBytes(reinterpret_cast<const uint8_t*>(strings.data()), strings.size(), "test"));
        facade->Data().SetStringTable(&table);
        std::filesystem::create_directories(UserDir());
        SetFileFolders(str(UserDir().c_str()), str(), str());
        new zvlib::Settings(str(log.Dir().c_str()));
    }
    void TearDown() override {
        QLNPlayerData::Destroy();
        zvlib::Settings::Destroy();
        SetFileFolders(str(), str(), str());
        ClearFileMap();
        facade->Data().SetStringTable(nullptr);
        SetSetting("version", "");
        HeartbeatFixture::TearDown();
    }
    QLNPlayerData& Data() { return *QLNPlayerData::Instance(); }
    TPrefsDB& Prefs() { return *zvlib::Settings::Instance()->GetPrefs(); }
    int CurUser() { return zvlib::Settings::Instance()->GetCurrentUser(); }
    // The stored "playerdata" of a user, empty when there is none (the
    // users as the file holds them now).
    std::vector<uint8_t> Stored(int user, const char* key = "playerdata") {
        Prefs().GetUserCount();
        const int length = Prefs().GetData(key, nullptr, 0, user);
        if (length < 1) return {};
        std::vector<uint8_t> out(static_cast<size_t>(length));
        EXPECT_EQ(Prefs().GetData(key, out.data(), length, user), 0);
        return out;
    }

    // The preferences file's folder; "user:" below it.
    LogFolder log;
    std::string UserDir() const { return log.Dir() + "/user"; }
    TStringTable table;
};

TEST(PlayerDataRecordTest, TheRecordIsTwentyEightLittleEndianBytes) {
    PlayerDataRecord r;
    r.boardsCompleted = 0x04030201u;
    r.playTime = 0x08070605u;
    r.currentLocation = 0x0C0B0A09u;
    r.tutorialsShown = 0x100F0E0Du;
    r.magicsOwned = 0x14131211u;
    r.gameState = 0x18171615u;
    r.forFunDialogShown = 0x19;
    r.padding[0] = 0x1A;
    r.padding[1] = 0x1B;
    r.padding[2] = 0x1C;
    std::vector<uint8_t> expected;
    for (int i = 1; i <= 28; ++i) expected.push_back(uint8_t(i));
    EXPECT_EQ(Bytes(r), expected);
    const PlayerDataRecord back = PlayerDataRecord::FromBytes(expected.data());
    EXPECT_EQ(Bytes(back), expected);
    EXPECT_EQ(back.magicsOwned, 0x14131211u);
    EXPECT_EQ(back.forFunDialogShown, 0x19);
}

TEST(PlayerDataRecordTest, CountersStopAtTheirLargestValue) {
    PlayerDataRecord r;
    r.boardsCompleted = 0xFFFFFFFEu;
    r.AddBoardCompleted();
    EXPECT_EQ(r.boardsCompleted, 0xFFFFFFFFu);
    r.AddBoardCompleted();
    EXPECT_EQ(r.boardsCompleted, 0xFFFFFFFFu);
    r.playTime = 0xFFFFFF00u;
    r.AddPlayTime(0xFFu);
    EXPECT_EQ(r.playTime, 0xFFFFFFFFu);
    r.AddPlayTime(5000);
    EXPECT_EQ(r.playTime, 0xFFFFFFFFu);
    r.playTime = 10;
    r.AddPlayTime(5);
    EXPECT_EQ(r.playTime, 15u);
}

TEST(MagicTypeTest, KeysAndIndicesConvertExactly) {
    const char* keys[] = {"magic_earth", "magic_air", "magic_water", "magic_fire", "magic_aether"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(MagicNameToIndex(keys[i]), i) << keys[i];
        EXPECT_STREQ(MagicIndexToName(i).CStr(), keys[i]);
    }
    for (const char* other : {"Magic_earth", "MAGIC_AIR", "magic_earth ", "magic", "", "magic_none"})
        EXPECT_EQ(MagicNameToIndex(other), kMagicNone) << other;
    for (int index : {-1, 5, 7, 1000}) EXPECT_STREQ(MagicIndexToName(index).CStr(), "") << index;
}

TEST_F(PlayerDataTest, SavedFromLuaAndLoadedBackByteForByte) {
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    QLNPlayerData::Create();
    // The nine functions belong to the record; DeleteUser is its own, not
    // the profile store's.
    for (const char* name : kPlayerDataFunctions) EXPECT_TRUE(zvlib::IsBoundTo(L, name, &Data())) << name;
    ASSERT_EQ(Exec("NewGame()"), "");
    Data().record.boardsCompleted = 3;
    Data().record.playTime = 123456;
    Data().record.tutorialsShown = 0x80000001u;
    Data().record.magicsOwned = 1 | 4 | 16;
    Data().record.gameState = 3;
    Data().record.forFunDialogShown = 1;
    ASSERT_EQ(Exec("SetCurrentLocation(2) SaveProfile()"), "");
    const std::vector<uint8_t> expected = {3, 0,    0,  0, 0x40, 0xE2, 0x01, 0, 2, 0, 0, 0, 1, 0,
                                           0, 0x80, 21, 0, 0,    0,    3,    0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Stored(0), expected);

    Data().record = PlayerDataRecord();
    ASSERT_EQ(Exec("LoadProfile()"), "");
    EXPECT_EQ(Bytes(Data().record), expected);
    EXPECT_EQ(Eval("GetGameState()"), "3");
    EXPECT_EQ(Eval("GetCurrentLocation(true)"), "2");
    EXPECT_EQ(Eval("GetCurrentLocation(false)"), "3");
    EXPECT_EQ(Eval("GetCurrentLocation()"), "3");
}

// A negative place number is kept as the record holds it (no place has
// it), and said once per call.
TEST_F(PlayerDataTest, ANegativePlaceNumberIsSaid) {
    QLNPlayerData::Create();
    ASSERT_EQ(Exec("NewGame() SetCurrentLocation(-1)"), "");
    EXPECT_EQ(Data().record.currentLocation, 4294967295u);
    EXPECT_NE(Log().find("SetCurrentLocation: -1 is no place's number; the record holds it as 4294967295"),
              std::string::npos)
        << Log();
    const size_t before = Log().size();
    ASSERT_EQ(Exec("SetCurrentLocation(0) SetCurrentLocation(6)"), "");
    EXPECT_EQ(Log().substr(before).find("SetCurrentLocation"), std::string::npos) << Log();
    EXPECT_EQ(Data().record.currentLocation, 6u);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const kMismatch =
    "ERROR:PlayerData sizeof mismatch!  Deleting profile...   FILE:qlnplayerdata LINE:87";

TEST_F(PlayerDataTest, AWrongSizedRecordIsReportedAndReplacedByANewGame) {
    for (int size : {27, 29, 1000}) {
        SCOPED_TRACE(size);
        QLNPlayerData::Destroy();
        ASSERT_EQ(Exec("CreateNewUser('user" + std::to_string(size) + "')"), "");
        const int user = CurUser();
        std::vector<uint8_t> bad(size_t(size), 0xAB);
        ASSERT_TRUE(Prefs().SetData("playerdata", bad.data(), size, user, true));
        const uint8_t saved[] = {1, 2, 3, 4, 5};
        ASSERT_TRUE(Prefs().SetData("gamedata", saved, 5, user, true));
        const size_t reported = Count(Log(), kMismatch);
        QLNPlayerData::Create();
        EXPECT_EQ(Count(Log(), kMismatch), reported + 1) << Log();
        EXPECT_EQ(Bytes(Data().record), std::vector<uint8_t>(28, 0));
        EXPECT_EQ(Stored(user), std::vector<uint8_t>(28, 0));
        // The saved location went with it: "gamedata" is emptied.
        EXPECT_EQ(Stored(user, "gamedata"), std::vector<uint8_t>({0}));
        EXPECT_EQ(Eval("HasPlayerData('gamedata')"), "false");
    }
}

TEST_F(PlayerDataTest, AUserWithoutARecordStartsAfreshAndNothingCarriesOver) {
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    QLNPlayerData::Create();
    ASSERT_EQ(Exec("NewGame() SetCurrentLocation(4)"), "");
    Data().record.magicsOwned = 3;
    ASSERT_EQ(Exec("SaveProfile()"), "");
    // A second player: the record read for them is empty, and nothing is
    // written until the game saves.
    ASSERT_EQ(Exec("CreateNewUser('Bob') LoadProfile()"), "");
    EXPECT_EQ(CurUser(), 1);
    EXPECT_EQ(Bytes(Data().record), std::vector<uint8_t>(28, 0));
    EXPECT_TRUE(Stored(1).empty());
    EXPECT_EQ(Eval("GetCurrentLocation(true)"), "0");
    ASSERT_EQ(Exec("SaveProfile()"), "");
    EXPECT_EQ(Stored(1), std::vector<uint8_t>(28, 0));
    // Ann's progress is where she left it.
    ASSERT_EQ(Exec("SetCurrentUser(0) LoadProfile()"), "");
    EXPECT_EQ(Data().record.currentLocation, 4u);
    EXPECT_EQ(Data().record.magicsOwned, 3u);
}

TEST_F(PlayerDataTest, ANewGameClearsTheFieldsKeepsThePaddingAndEmptiesTheLocation) {
    ASSERT_EQ(Exec("CreateNewUser('Ann')"), "");
    QLNPlayerData::Create();
    PlayerDataRecord& r = Data().record;
    r.currentLocation = 5;
    r.forFunDialogShown = 1;
    r.padding[0] = 7;
    r.padding[2] = 9;
    const uint8_t saved[] = {9, 9, 9};
    ASSERT_TRUE(Prefs().SetData("gamedata", saved, 3, 0, true));
    ASSERT_EQ(Exec("NewGame()"), "");
    std::vector<uint8_t> expected(28, 0);
    expected[25] = 7;
    expected[27] = 9;
    EXPECT_EQ(Bytes(r), expected);
    EXPECT_EQ(Stored(0), expected);
    EXPECT_EQ(Stored(0, "gamedata"), std::vector<uint8_t>({0}));
    EXPECT_EQ(Eval("GetCurrentLocation(false)"), "1");
    EXPECT_EQ(Eval("GetCurrentLocation(true)"), "0");
}

TEST_F(PlayerDataTest, WithoutUsersNothingIsSaved) {
    QLNPlayerData::Create();
    Data().record.currentLocation = 6;
    ASSERT_EQ(Exec("SaveProfile()"), "");
    EXPECT_TRUE(Stored(-1).empty());
    const uint8_t bytes[] = {1, 2};
    Data().WriteGameData(bytes, 2);
    EXPECT_TRUE(Stored(-1, "gamedata").empty());
}

TEST_F(PlayerDataTest, GameDataIsTheCurrentUsersOwn) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob')"), "");
    QLNPlayerData::Create();
    const uint8_t bytes[] = {5, 6, 7};
    Data().WriteGameData(bytes, 3);
    EXPECT_EQ(Stored(1, "gamedata"), std::vector<uint8_t>({5, 6, 7}));
    EXPECT_TRUE(Stored(0, "gamedata").empty());
    EXPECT_EQ(Data().ReadGameData(nullptr, 0), 3);
    uint8_t back[3] = {};
    EXPECT_EQ(Data().ReadGameData(back, 3), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>({5, 6, 7}));
}

TEST_F(PlayerDataTest, TheFullDialogOptionIsOneValueForEveryUser) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob')"), "");
    QLNPlayerData::Create();
    EXPECT_EQ(Eval("GetFullCharacterDialogState()"), "true");  // default 1
    ASSERT_EQ(Exec("SetFullCharacterDialogState(false)"), "");
    EXPECT_EQ(Prefs().GetInt("characterdialog", -5, -1), 0);
    ASSERT_EQ(Exec("SetCurrentUser(0)"), "");
    EXPECT_EQ(Eval("GetFullCharacterDialogState()"), "false");
    ASSERT_EQ(Exec("SetFullCharacterDialogState(true)"), "");
    ASSERT_EQ(Exec("SetCurrentUser(1)"), "");
    EXPECT_EQ(Eval("GetFullCharacterDialogState()"), "true");
}

TEST_F(PlayerDataTest, AllTutorialsMarkedShownSetsEveryBit) {
    QLNPlayerData::Create();
    Data().MarkAllTutorialsShown();
    EXPECT_EQ(Data().record.tutorialsShown, 0xFFFFFFFFu);
}

TEST_F(PlayerDataTest, ASecondCreateKeepsTheFirstInstance) {
    QLNPlayerData* first = QLNPlayerData::Create();
    first->record.gameState = 9;
    EXPECT_EQ(QLNPlayerData::Create(), first);
    EXPECT_EQ(Data().record.gameState, 9u);
}

TEST_F(PlayerDataTest, DeletingAUserRemovesTheirConversationLogOnly) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob') CreateNewUser('Cid')"), "");
    QLNPlayerData::Create();
    EXPECT_STREQ(Data().GetUserDialogText(1).CStr(), "user:talk_Bob.log");
    EXPECT_STREQ(Data().GetCurrentUserDialogText().CStr(), "user:talk_Cid.log");
    for (const char* name : {"Ann", "Bob", "Cid"})
        ASSERT_TRUE(ConversationLogFile::AppendBlock(str("user:talk_") + name + ".log", {{1, "hello"}}));
    ASSERT_EQ(Exec("DeleteUser(1)"), "");
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk_Ann.log"));
    EXPECT_FALSE(fs::exists(fs::path(UserDir()) / "talk_Bob.log"));
    EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk_Cid.log"));
    EXPECT_EQ(Eval("GetNumUsers()"), "2");
    EXPECT_EQ(CurUser(), 1);  // Cid, moved down
    // A user that does not exist: nothing is removed, and the log says so.
    for (const char* index : {"7", "99", "-1", "2"}) {
        ASSERT_EQ(Exec(std::string("DeleteUser(") + index + ")"), "");
        EXPECT_NE(Log().find(std::string("DeleteUser: no user ") + index), std::string::npos) << Log();
    }
    EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk_Ann.log"));
    EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk_Cid.log"));
    EXPECT_EQ(Eval("GetNumUsers()"), "2");
    EXPECT_EQ(CurUser(), 1);
}

// A player's index that is no number deletes nobody: the call is refused
// with a line naming the function and its argument (it used to be read as
// 0, the first player).
TEST_F(PlayerDataTest, DeleteUserWithoutANumberDeletesNobody) {
    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob')"), "");
    QLNPlayerData::Create();
    for (const char* name : {"Ann", "Bob"})
        ASSERT_TRUE(ConversationLogFile::AppendBlock(str("user:talk_") + name + ".log", {{1, "hello"}}));
    const struct {
        const char* call;
        const char* line;
    } cases[] = {
        {"DeleteUser('Ann')", "argument 1 of DeleteUser is not a number ('Ann'): the call is refused"},
        {"DeleteUser()", "argument 1 of DeleteUser is missing: the call is refused"},
        {"DeleteUser(nil)", "argument 1 of DeleteUser is not a number (<nil>): the call is refused"},
        {"DeleteUser({})", "argument 1 of DeleteUser is not a number (<table>): the call is refused"},
        {"DeleteUser(0/0)", "argument 1 of DeleteUser is not a number (nan): the call is refused"},
        {"DeleteUser('nan')", "argument 1 of DeleteUser is not a number ('nan'): the call is refused"},
    };
    namespace fs = std::filesystem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Exec(c.call), "");
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        EXPECT_EQ(Eval("GetNumUsers()"), "2");
        EXPECT_STREQ(Data().GetUserDialogText(0).CStr(), "user:talk_Ann.log");
        EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk_Ann.log"));
    }
    // A numeric text is a number, as Lua reads it.
    ASSERT_EQ(Exec("DeleteUser('0')"), "");
    EXPECT_EQ(Eval("GetNumUsers()"), "1");
    EXPECT_STREQ(Data().GetUserDialogText(0).CStr(), "user:talk_Bob.log");
    EXPECT_FALSE(fs::exists(fs::path(UserDir()) / "talk_Ann.log"));
}

TEST_F(PlayerDataTest, AHostileUserNameKeepsTheLogInTheUserFolder) {
    // The typed name only ever names a file directly in the user folder,
    // the same file for writing, reading and removing.
    ASSERT_EQ(Exec("CreateNewUser('../../evil') CreateNewUser('a/b\\\\c')"), "");
    QLNPlayerData::Create();
    const str first = Data().GetUserDialogText(0), second = Data().GetUserDialogText(1);
    EXPECT_STREQ(first.CStr(), "user:talk__._.__evil.log");
    EXPECT_STREQ(second.CStr(), "user:talk_a_b_c.log");
    ASSERT_TRUE(ConversationLogFile::AppendBlock(first, {{2, "line"}}));
    ASSERT_EQ(ConversationLogFile::Read(first).size(), 1u);
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(fs::path(UserDir()) / "talk__._.__evil.log"));
    ASSERT_EQ(Exec("DeleteUser(0)"), "");
    EXPECT_FALSE(fs::exists(fs::path(UserDir()) / "talk__._.__evil.log"));
}

// What the other copy of TwoCopiesSaveEachIntoThePlayerItPlays does, by
// name.
using OtherCopyPlay = std::function<void(QLNPlayerData&, zvlib::Settings&)>;
const std::map<std::string, OtherCopyPlay>& OtherCopyPlays() {
    static const std::map<std::string, OtherCopyPlay> plays = {
        // Plays Bob and saves his progress.
        {"Bob saves",
         [](QLNPlayerData& data, zvlib::Settings& settings) {
             settings.SetCurrentUser(1);
             data.LoadProfile();
             data.record.currentLocation = 5;
             data.SaveProfile();
             const uint8_t bobsPlace[4] = {50, 0, 0, 0};
             data.WriteGameData(bobsPlace, 4);
         }},
        {"removes the first", [](QLNPlayerData& data, zvlib::Settings&) { data.DeleteUser(0); }},
        {"removes the second", [](QLNPlayerData& data, zvlib::Settings&) { data.DeleteUser(1); }},
    };
    return plays;
}

// Two copies of the game (--multiple) on one preferences file, each with
// the player it chose: the other copy is a program of its own (this one
// started anew, the case below), with a store of its own. Whatever the
// other chooses, adds or removes meanwhile, each copy's progress record and
// saved place go into its own player's record; "curuser" names the player
// chosen last, which the next start takes.
TEST_F(PlayerDataTest, TwoCopiesSaveEachIntoThePlayerItPlays) {
    // The other copy starts, does what it is given and ends.
    const auto otherCopy = [&](const char* play) {
        EXPECT_EQ(VO50::test::RunOtherCopy("PlayerDataTest.DISABLED_TheOtherCopyPlays",
                                           {{"ZV_PREFS_FOLDER", log.Dir()},
                                            {"ZV_USER_FOLDER", UserDir()},
                                            {"ZV_OTHER_COPY_PLAY", play}}),
                  "")
            << play;
    };
    const auto location = [&](int user) {
        const std::vector<uint8_t> bytes = Stored(user);
        return bytes.size() == PlayerDataRecord::kSize
                   ? int(PlayerDataRecord::FromBytes(bytes.data()).currentLocation)
                   : -1;
    };
    const auto place = [&] {
        uint8_t bytes[4] = {};
        return Data().ReadGameData(bytes, 4) == 0 ? int(bytes[0]) : -1;
    };

    ASSERT_EQ(Exec("CreateNewUser('Ann') CreateNewUser('Bob') CreateNewUser('Cid') SetCurrentUser(0)"), "");
    QLNPlayerData::Create();
    ASSERT_EQ(Exec("NewGame() SetCurrentLocation(3) SaveProfile()"), "");
    // The other copy plays Bob and saves his progress.
    otherCopy("Bob saves");
    // This copy still plays Ann: her place and her record take its saves.
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Ann");
    const uint8_t annsPlace[4] = {30, 0, 0, 0};
    Data().WriteGameData(annsPlace, 4);
    EXPECT_EQ(place(), 30);
    Data().record.currentLocation = 4;
    ASSERT_EQ(Exec("SaveProfile()"), "");
    EXPECT_EQ(location(0), 4);
    EXPECT_EQ(location(1), 5);
    EXPECT_EQ(Stored(1, "gamedata"), std::vector<uint8_t>({50, 0, 0, 0}));
    // The file names the player chosen last, for the next start.
    EXPECT_EQ(Prefs().GetInt("curuser", -1, -1), 1);

    // This copy turns to Cid; the other removes Ann, before Cid: Cid's saves
    // follow him down, and Bob's record is left alone.
    ASSERT_EQ(Exec("SetCurrentUser(2) LoadProfile()"), "");
    Data().record.currentLocation = 2;
    otherCopy("removes the first");
    ASSERT_EQ(Exec("SaveProfile()"), "");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "Cid");
    EXPECT_EQ(location(0), 5);
    EXPECT_EQ(location(1), 2);
    // And when the other removes Cid himself, this copy's saves go into no
    // other player's record.
    otherCopy("removes the second");
    Data().record.currentLocation = 6;
    ASSERT_EQ(Exec("SaveProfile()"), "");
    EXPECT_EQ(Eval("GetCurrentUserName()"), "");
    ASSERT_EQ(Eval("GetNumUsers()"), "1");
    EXPECT_EQ(location(0), 5);
    EXPECT_EQ(Stored(0, "gamedata"), std::vector<uint8_t>({50, 0, 0, 0}));
}

// The other copy of the test above, started by it: the game's store and
// player data on the first copy's file and "user:" folder, then the play
// it is given.
TEST_F(PlayerDataTest, DISABLED_TheOtherCopyPlays) {
    const std::string folder = VO50::test::OtherCopyValue("ZV_PREFS_FOLDER");
    const std::string user = VO50::test::OtherCopyValue("ZV_USER_FOLDER");
    const auto play = OtherCopyPlays().find(VO50::test::OtherCopyValue("ZV_OTHER_COPY_PLAY"));
    if (folder.empty()) GTEST_SKIP() << "started by TwoCopiesSaveEachIntoThePlayerItPlays only";
    ASSERT_NE(play, OtherCopyPlays().end());
    QLNPlayerData::Destroy();
    zvlib::Settings::Destroy();
    SetFileFolders(str(user.c_str()), str(), str());
    ClearFileMap();
    auto* settings = new zvlib::Settings(str(folder.c_str()));
    auto* data = new QLNPlayerData();
    play->second(*data, *settings);
    QLNPlayerData::Destroy();
    zvlib::Settings::Destroy();
    VO50::test::MarkOtherCopyDone();
}

}  // namespace
}  // namespace velmora::test
