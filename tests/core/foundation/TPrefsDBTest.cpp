#include "core/foundation/TPrefsDB.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/PrintableText.h"
#include "core/foundation/TEncryptor.h"
#include "core/foundation/Settings.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/support/ChildProcess.h"

namespace VO50 {
namespace {

using test::LogCapture;
using test::TestFolder;

// Reads the file behind the database's back, as another program would.
class RawFile {
public:
    explicit RawFile(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawFile() { sqlite3_close(mDb); }

    // Rows of the first column of sql, each as bytes.
    std::vector<std::string> Column(const char* sql, const std::string& param = {}) {
        std::vector<std::string> rows;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mDb, sql, -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(mDb);
            return rows;
        }
        if (sqlite3_bind_parameter_count(st) > 0)
            sqlite3_bind_text(st, 1, param.data(), int(param.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            rows.emplace_back(p ? p : "", size_t(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        return rows;
    }
    void SetValueBytes(const std::string& key, const std::string& bytes) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(mDb, "UPDATE globals SET value = ?2 WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

    // Runs sql, expecting it to work.
    void Exec(const char* sql) {
        EXPECT_EQ(sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

private:
    sqlite3* mDb = nullptr;
};

// The file in folder and its log as a process killed once run(db) has
// returned leaves them: the store is made in a child process, which is
// killed with SIGKILL.
std::pair<std::string, std::string> KilledRun(const std::string& folder,
                                              const std::function<void(TPrefsDB&)>& run) {
    const bool reached = VO50::test::KilledOnceReached([&] {
        // Left open for the kill.
        auto* db = new TPrefsDB(true, str(folder.c_str()));
        run(*db);
        return true;
    });
    EXPECT_TRUE(reached) << "the child process did not reach the moment of its kill";
    const std::string file = folder + "/prefsdb.dat";
    return {test::ReadFileBytes(file), test::ReadFileBytes(file + "-wal")};
}

// A stored text as the test's messages show it.
std::string Text(const str& s) {
    return std::string(s.CStr(), size_t(s.ByteLength()));
}

class TPrefsDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        SetSetting("encryptionkey", "UHJlZnNLZXk");
    }
    void TearDown() override { ClearSettings(); }

    std::unique_ptr<TPrefsDB> Open(bool autoCommit = true) {
        return std::make_unique<TPrefsDB>(autoCommit, str(mDir.Path().c_str()));
    }
    std::string DbPath() const { return mDir / "prefsdb.dat"; }
    static str Encrypted(const char* keyText, const char* plain) {
        TEncryptor e;
        e.SetKey(keyText);
        return e.EncryptString(plain);
    }

    // What the file keeps under the name kept: of the type, with the rows
    // of a table (-1: not counted).
    static void ExpectKept(RawFile& raw, const std::string& kept, const char* type, int rows) {
        EXPECT_EQ(raw.Column("SELECT type FROM sqlite_master WHERE name = ?1", kept),
                  std::vector<std::string>{type});
        if (rows >= 0) {
            EXPECT_EQ(raw.Column(("SELECT count(*) FROM " + kept).c_str()),
                      std::vector<std::string>{std::to_string(rows)});
        }
    }

    // Runs damage on the file at rest, or in an editor killed while it held
    // the file, which leaves it in the log.
    void Damage(const std::string& damage, bool inALog) {
        if (!inALog) {
            RawFile(DbPath()).Exec(damage.c_str());
            return;
        }
        ASSERT_TRUE(test::KilledOnceReached([&] {
            sqlite3* db = nullptr;
            // Left open for the kill.
            return sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                   sqlite3_exec(db,
                                ("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; " + damage).c_str(),
                                nullptr, nullptr, nullptr) == SQLITE_OK;
        }));
        ASSERT_GT(test::ReadFileBytes(DbPath() + "-wal").size(), 0u);
    }

    TestFolder mDir;
    LogCapture mLog;
};

TEST_F(TPrefsDBTest, FreshFileHoldsLastKeyAndOneInstallation) {
    {
        auto db = Open();
        ASSERT_TRUE(db->IsOpen());
        EXPECT_EQ(db->GetCurrentUser(), -1);
        EXPECT_EQ(db->GetUserCount(), 0);
    }
    RawFile raw(DbPath());
    // Without "install.txt" or "installkey" the key is "unknown", enciphered.
    const str k = Encrypted("UHJlZnNLZXk", "unknown");
    const std::string withZero(k.CStr(), size_t(k.ByteLength()) + 1);
    EXPECT_EQ(raw.Column("SELECT value FROM metaglobals WHERE key = 'lastkey'"),
              std::vector<std::string>{withZero});
    EXPECT_EQ(raw.Column("SELECT key FROM install"), std::vector<std::string>{k.CStr()});
    EXPECT_EQ(mLog.Count("No encryption key"), 0);
}

TEST_F(TPrefsDBTest, MissingEncryptionKeyIsLoggedAndTheFillerKeyUsed) {
    ClearSettings();
    auto db = Open();
    EXPECT_EQ(mLog.Count("ERROR: No encryption key set before TPrefsDB construction!"), 1);
    ASSERT_TRUE(db->SetValue("a", "b", -1, true));
    EXPECT_EQ(db->GetValue("a", "", -1), str("b"));
}

TEST_F(TPrefsDBTest, CurrentUserIsReadAgainAfterAGlobalWrite) {
    auto db = Open();
    ASSERT_TRUE(db->SetValue("name", "Cleo", 2, true));
    ASSERT_TRUE(db->SetValue("name", "Global", -1, true));
    EXPECT_EQ(db->GetValue("name", "", -2), str("Global"));  // no current user: the globals
    ASSERT_TRUE(db->SetInt("curuser", 2, -1, true));
    EXPECT_EQ(db->GetValue("name", "", -2), str("Cleo"));
    EXPECT_EQ(db->GetCurrentUser(), 2);
    // Writes for -2 now go to user 2.
    ASSERT_TRUE(db->SetValue("level", "7", -2, true));
    EXPECT_EQ(db->GetValue("level", "", 2), str("7"));
    EXPECT_EQ(db->GetValue("level", "none", -1), str("none"));
}

TEST_F(TPrefsDBTest, WritingAUserPastTheCountAddsTheUsersBetween) {
    auto db = Open();
    ASSERT_TRUE(db->SetValue("name", "First", 0, true));
    ASSERT_EQ(db->GetUserCount(), 1);
    ASSERT_TRUE(db->SetValue("name", "Ann", 3, true));
    EXPECT_EQ(db->GetUserCount(), 4);
    EXPECT_EQ(db->GetValue("name", "-", 1), str("-"));
    EXPECT_EQ(db->GetValue("name", "-", 2), str("-"));
    EXPECT_EQ(db->GetValue("name", "-", 3), str("Ann"));
    EXPECT_EQ(db->GetValue("name", "-", 4), str("-"));  // reads never add users
    EXPECT_EQ(db->GetData("name", nullptr, 0, 9), -1);
    EXPECT_EQ(db->GetUserCount(), 4);
}

TEST_F(TPrefsDBTest, UserNumbersFrom1024AreRefused) {
    auto db = Open();
    for (int user : {1024, 5000, -3}) {
        SCOPED_TRACE(user);
        EXPECT_FALSE(db->SetValue("name", "x", user, true));
        EXPECT_FALSE(db->SetData("blob", "x", 1, user, true));
        EXPECT_EQ(db->GetValue("name", "d", user), str("d"));
    }
    EXPECT_EQ(db->GetUserCount(), 0);
    EXPECT_EQ(mLog.Count("TPrefsDB: user 5000 refused"), 2);
}

TEST_F(TPrefsDBTest, CachedDefaultOfTheCurrentUserSticks) {
    auto db = Open();
    ASSERT_TRUE(db->SetValue("seen", "", 0, true));
    ASSERT_TRUE(db->SetInt("curuser", 0, -1, true));
    EXPECT_EQ(db->GetValue("missing", "first", -2), str("first"));
    EXPECT_EQ(db->GetValue("missing", "second", -2), str("first"));
    EXPECT_EQ(db->GetValue("missing", "third", 0), str("first"));
    // Other users and the globals are not cached.
    EXPECT_EQ(db->GetValue("missing", "a", 1), str("a"));
    EXPECT_EQ(db->GetValue("missing", "b", 1), str("b"));
    EXPECT_EQ(db->GetValue("missing", "c", -1), str("c"));
    EXPECT_EQ(db->GetValue("missing", "d", -1), str("d"));
}

TEST_F(TPrefsDBTest, DataTwoCallProtocol) {
    auto db = Open();
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 0, 9, 8, 7, 6, 5, 4};
    ASSERT_TRUE(db->SetData("blob", bytes, sizeof bytes, -1, true));
    EXPECT_EQ(db->GetData("blob", nullptr, 0, -1), int(sizeof bytes));
    unsigned char small[4];
    EXPECT_EQ(db->GetData("blob", small, sizeof small, -1), int(sizeof bytes));
    unsigned char back[sizeof bytes] = {};
    EXPECT_EQ(db->GetData("blob", back, sizeof back, -1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), sizeof back),
              std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_EQ(db->GetData("nothing", back, sizeof back, -1), -1);
    EXPECT_EQ(db->GetData("blob", back, sizeof back, -2), -1);  // no current user
    RawFile raw(DbPath());
    for (const std::string& v : raw.Column("SELECT value FROM globals")) EXPECT_EQ(v.size() % 8, 0u);
}

TEST_F(TPrefsDBTest, InstallationsShareTheFileWithSeparateData) {
    auto openAs = [&](const char* installKey) {
        SetSetting("installkey", installKey);
        return Open();
    };
    {
        auto a = openAs("Alpha");
        ASSERT_TRUE(a->SetValue("music", "on", -1, true));
        ASSERT_TRUE(a->SetValue("name", "Ann", 0, true));
    }
    {
        auto b = openAs("beta");
        EXPECT_EQ(b->GetUserCount(), 0);
        EXPECT_EQ(b->GetValue("music", "unset", -1), str("unset"));
        ASSERT_TRUE(b->SetValue("music", "off", -1, true));
    }
    {
        auto a = openAs("ALPHA");  // lower-cased: the same installation
        EXPECT_EQ(a->GetUserCount(), 1);
        EXPECT_EQ(a->GetValue("music", "", -1), str("on"));
        EXPECT_EQ(a->GetValue("name", "", 0), str("Ann"));
    }
    RawFile raw(DbPath());
    EXPECT_EQ(raw.Column("SELECT key FROM install ORDER BY id"),
              (std::vector<std::string>{Encrypted("UHJlZnNLZXk", "alpha").CStr(),
                                        Encrypted("UHJlZnNLZXk", "beta").CStr()}));
}

TEST_F(TPrefsDBTest, InstallTextChoosesTheInstallation) {
    test::WriteFileBytes(mDir / "install.txt", "Shop-42");
    { ASSERT_TRUE(Open()->SetValue("k", "shop", -1, true)); }
    RawFile raw(DbPath());
    EXPECT_EQ(raw.Column("SELECT key FROM install"),
              std::vector<std::string>{Encrypted("UHJlZnNLZXk", "shop-42").CStr()});
    // An empty file keeps the last installation.
    test::WriteFileBytes(mDir / "install.txt", "");
    EXPECT_EQ(Open()->GetValue("k", "", -1), str("shop"));
    EXPECT_EQ(raw.Column("SELECT key FROM install").size(), 1u);
}

// Blanks an editor adds or a file is saved with (line ends, spaces, a tab,
// a byte-order mark) are no key: a file of nothing else is an empty one,
// and around a key they leave it the same key. A home made by either keeps
// its players whatever of them the file gains or loses, and its installation
// stays the one row of the file.
TEST_F(TPrefsDBTest, BlanksAroundTheInstallTextAreNoKey) {
    const struct {
        const char* made;  // install.txt when the player was made
        std::vector<std::string> edits;
    } homes[] = {
        {"", {"\n", "\r\n", "   ", "\t", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n", " \t\r\n\n", ""}},
        {"Shop-42",
         {"shop-42\n", "  SHOP-42\r\n", "\xEF\xBB\xBFShop-42", "\tshop-42 \n", "\xEF\xBB\xBF shop-42\r\n",
          "Shop-42"}},
    };
    for (const auto& home : homes) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((DbPath() + suffix).c_str());
        test::WriteFileBytes(mDir / "install.txt", home.made);
        { ASSERT_TRUE(Open()->SetValue("name", "ann", 0, true)); }
        for (const std::string& edit : home.edits) {
            SCOPED_TRACE(std::string("made with '") + PrintableText(home.made).CStr() + "', then '" +
                         PrintableText(str::FromBytes(edit.data(), int(edit.size()))).CStr() + "'");
            test::WriteFileBytes(mDir / "install.txt", edit);
            LogCapture said;
            auto db = Open();
            EXPECT_EQ(db->GetUserCount(), 1);
            EXPECT_EQ(Text(db->GetValue("name", "", 0)), "ann");
            EXPECT_EQ(said.Text(), "");
            db.reset();
            EXPECT_EQ(RawFile(DbPath()).Column("SELECT count(*) FROM install"),
                      std::vector<std::string>{"1"});
        }
    }
}

// A home of installations whose players lie under other keys: one made by
// the file as shipped (under "unknown"), one named in install.txt, and two
// that earlier releases keyed by their program folders (their key, as
// their install.txt then held it, with a line end). Each comes back when
// its key is in install.txt; an empty file follows the installation last
// played, and when that leaves players of other installations unseen, or
// a key new to the home does, one line says whose they are and how to
// come back to them.
TEST_F(TPrefsDBTest, PlayersOfAnotherInstallationAreSaidAndComeBackByTheirKey) {
    // text: install.txt (null: none); shows: player 0's name ("" none, and
    // then the player named make is added); says: the line, if any.
    auto start = [&](const char* text, const char* shows, const std::string& says, const char* make = "") {
        SCOPED_TRACE(std::string("install.txt '") + (text ? PrintableText(text).CStr() : "(none)") + "'");
        std::remove((mDir / "install.txt").c_str());
        if (text) test::WriteFileBytes(mDir / "install.txt", text);
        LogCapture said;
        auto db = Open();
        EXPECT_EQ(Text(db->GetValue("name", "", 0)), shows);
        if (*make) {
            EXPECT_TRUE(db->SetValue("name", make, db->GetUserCount(), true));
        }
        db.reset();
        EXPECT_EQ(said.Text().empty() ? std::string() : said.Text().substr(said.Text().find("TPrefsDB: ")),
                  says.empty() ? std::string() : "TPrefsDB: " + says + "\n");
    };
    const std::string file = DbPath();
    const std::string back = ": their key in install.txt shows them (see the README)";
    start("", "", "", "ann");
    start("Beta", "",
          "the installation 'beta' is new to " + file +
              "; 1 player of other installations is kept in it: 'unknown' (1)" + back,
          "bo");
    start("", "bo",
          "install.txt holds no key, so the players of the installation last played ('beta') are shown; 1 "
          "player of other installations is kept in " +
              file + ": 'unknown' (1)" + back);
    start("unknown\n", "ann", "");
    start("", "ann", "");
    start("beta", "bo", "");
    // Earlier releases without install.txt, in two folders.
    SetSetting("installkey", "/old/one\n");
    start(nullptr, "",
          "the installation '/old/one\\x0A' is new to " + file +
              "; 2 players of other installations are kept in it: 'unknown' (1), 'beta' (1)" + back,
          "cy");
    SetSetting("installkey", "/old/two");
    start(nullptr, "",
          "the installation '/old/two' is new to " + file +
              "; 3 players of other installations are kept in it: 'unknown' (1), 'beta' (1), "
              "'/old/one\\x0A' (1)" +
              back,
          "di");
    start(
        "", "di",
        "install.txt holds no key, so the players of the installation last played ('/old/two') are shown; 3 "
        "players of other installations are kept in " +
            file + ": 'unknown' (1), 'beta' (1), '/old/one\\x0A' (1)" + back);
    start("/OLD/ONE", "cy", "");
    start("unknown", "ann", "");
    EXPECT_EQ(RawFile(DbPath()).Column("SELECT count(*) FROM install"), std::vector<std::string>{"4"});
}

// A home whose earlier release made two rows of one key, once with blanks
// around it and once without (or once of blanks alone, once empty): each
// was a list of its own, with its own players. The line that names the
// players left unseen gives the key that shows them; written into
// install.txt, that key shows them.
TEST_F(TPrefsDBTest, TheKeySaidForUnseenPlayersShowsThem) {
    struct Home {
        const char* text;  // install.txt (null: none, and installkey is key)
        const char* key;
        const char* name;  // its player
    };
    const struct {
        const char* name;
        std::vector<Home> made;  // in this order
        const char* said;        // ann's installation as the line gives it
        const char* written;     // its key written into install.txt
    } cases[] = {
        {"a key with a line end, then without",
         {{nullptr, "shop-42\n", "ann"}, {nullptr, "shop-42", "bo"}},
         "'shop-42\\x0A' (1)",
         "shop-42\n"},
        {"the file as shipped, then a file of a line end",
         {{"", nullptr, "bo"}, {nullptr, "\n", "ann"}},
         "'\\x0A' (1)",
         "\n"},
        {"the file as shipped, then no file and no setting",
         {{"", nullptr, "ann"}, {nullptr, nullptr, "bo"}},
         "'unknown' (1), 'unknown' (1)",
         "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((DbPath() + suffix).c_str());
        for (const Home& home : c.made) {
            std::remove((mDir / "install.txt").c_str());
            if (home.text) test::WriteFileBytes(mDir / "install.txt", home.text);
            SetSetting("installkey", home.key ? home.key : "");
            auto db = Open();
            ASSERT_EQ(db->GetUserCount(), 0);
            ASSERT_TRUE(db->SetValue("name", home.name, 0, true));
        }
        // A key new to the home leaves both unseen and names them.
        test::WriteFileBytes(mDir / "install.txt", "new");
        {
            LogCapture said;
            auto db = Open();
            EXPECT_EQ(db->GetUserCount(), 0);
            EXPECT_EQ(said.Count(c.said), 1) << said.Text();
        }
        test::WriteFileBytes(mDir / "install.txt", c.written);
        LogCapture said;
        auto db = Open();
        EXPECT_EQ(Text(db->GetValue("name", "", 0)), "ann")
            << "the key the line gave for ann's installation does not show it; said: " << said.Text();
    }
}

TEST_F(TPrefsDBTest, WrongKeyTextGivesTheDefault) {
    { ASSERT_TRUE(Open()->SetValue("secret", "treasure", -1, true)); }
    SetSetting("encryptionkey", "T3RoZXJLZXk");
    // The installation key is enciphered too: an empty "install.txt" keeps
    // the stored one, so the other key text reaches the same row.
    test::WriteFileBytes(mDir / "install.txt", "");
    auto db = Open();
    EXPECT_EQ(db->GetValue("secret", "default", -1), str("default"));
    EXPECT_EQ(db->GetData("secret", nullptr, 0, -1), -1);
    EXPECT_EQ(mLog.Count("stored value of 'secret' cannot be deciphered"), 2);
}

TEST_F(TPrefsDBTest, BrokenStoredValuesAreFailedReads) {
    { ASSERT_TRUE(Open()->SetValue("v", "good", -1, true)); }
    const std::string broken[] = {
        std::string(),                                       // no block at all
        std::string(7, 'x'),                                 // not a multiple of 8
        std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),  // garbage block
    };
    int expectedLogLines = 0;
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        RawFile(DbPath()).SetValueBytes("v", bytes);
        auto db = Open();
        EXPECT_EQ(db->GetValue("v", "fallback", -1), str("fallback"));
        EXPECT_EQ(mLog.Count("stored value of 'v' cannot be deciphered"), ++expectedLogLines);
    }
}

TEST_F(TPrefsDBTest, ValuesReachTheFileOnlyAtCommitPoints) {
    auto db = Open();
    ASSERT_TRUE(db->SetValue("pending", "1", -1, false));
    RawFile raw(DbPath());
    const char* keys = "SELECT key FROM globals ORDER BY key";
    EXPECT_EQ(raw.Column(keys), std::vector<std::string>{});
    ASSERT_TRUE(db->SetValue("committed", "1", -1, true));
    EXPECT_EQ(raw.Column(keys), (std::vector<std::string>{"committed", "pending"}));
    ASSERT_TRUE(db->SetValue("last", "1", -1, false));
    db.reset();  // destruction commits
    EXPECT_EQ(raw.Column(keys), (std::vector<std::string>{"committed", "last", "pending"}));
}

TEST_F(TPrefsDBTest, WithoutAutoCommitNothingSurvives) {
    {
        auto db = Open(false);
        ASSERT_TRUE(db->SetValue("a", "1", -1, true));
        ASSERT_TRUE(db->SetValue("b", "2", 0, true));
        EXPECT_EQ(db->GetValue("a", "", -1), str("1"));
    }
    auto db = Open();
    EXPECT_EQ(db->GetValue("a", "gone", -1), str("gone"));
    EXPECT_EQ(db->GetUserCount(), 0);
}

TEST_F(TPrefsDBTest, KeysAreStoredAsTheyAre) {
    const char* keys[] = {"it's", "a\"b", "x; DROP TABLE globals; --", "') OR 1=1 --", "%s%n", "name"};
    {
        auto db = Open();
        for (const char* k : keys) ASSERT_TRUE(db->SetValue(k, str("v:") + k, 1, true));
    }
    auto db = Open();
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        EXPECT_EQ(db->GetValue(k, "", 1), str("v:") + k);
    }
    RawFile raw(DbPath());
    EXPECT_EQ(raw.Column("SELECT key FROM userpairs WHERE key = ?1", "x; DROP TABLE globals; --"),
              std::vector<std::string>{"x; DROP TABLE globals; --"});
    EXPECT_EQ(raw.Column("SELECT count(*) FROM userpairs"), std::vector<std::string>{"6"});
    EXPECT_EQ(raw.Column("SELECT key FROM userpairs WHERE key = ?1", "') OR 1=1 --"),
              std::vector<std::string>{"') OR 1=1 --"});
}

TEST_F(TPrefsDBTest, RemoveUserMovesLaterUsersDown) {
    auto db = Open();
    for (int u = 0; u < 3; ++u) ASSERT_TRUE(db->SetValue("name", str::Format("user%d", u), u, true));
    ASSERT_TRUE(db->SetInt("curuser", 1, -1, true));
    EXPECT_EQ(db->GetValue("name", "", -2), str("user1"));
    EXPECT_TRUE(db->RemoveUser(1));
    EXPECT_FALSE(db->RemoveUser(7));
    EXPECT_EQ(db->GetUserCount(), 2);
    EXPECT_EQ(db->GetValue("name", "", 0), str("user0"));
    // User 1 is now the former user 2, also through the current-user cache.
    EXPECT_EQ(db->GetValue("name", "", -2), str("user2"));
    db.reset();
    EXPECT_EQ(Open()->GetValue("name", "", 1), str("user2"));
}

TEST_F(TPrefsDBTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    const std::string junk(3000, 'j');
    test::WriteFileBytes(DbPath(), junk);
    {
        auto db = Open();
        ASSERT_TRUE(db->IsOpen());
        EXPECT_EQ(db->GetValue("a", "d", -1), str("d"));
        EXPECT_TRUE(db->SetValue("a", "b", -1, true));
    }
    const std::string aside = DbPath() + ".damaged";
    EXPECT_EQ(mLog.Count("TPrefsDB: " + DbPath() + " was damaged; it is kept as " + aside), 1) << mLog.Text();
    EXPECT_TRUE(test::ReadFileBytes(aside) == junk);
    // The next session finds what this one saved.
    EXPECT_EQ(Open()->GetValue("a", "", -1), str("b"));
    EXPECT_EQ(mLog.Text().find("UHJlZnNLZXk"), std::string::npos);  // the key text never

    // A second damaged file does not overwrite the first one kept.
    test::WriteFileBytes(DbPath(), std::string(100, 'k'));
    EXPECT_TRUE(Open()->IsOpen());
    EXPECT_TRUE(test::ReadFileBytes(aside) == junk);
    EXPECT_EQ(test::ReadFileBytes(aside + "-2"), std::string(100, 'k'));
}

// A log beside the file that is not its own: another home's beside a file
// at rest, the next session's beside a killed session's file, another
// database's in place of a killed session's own. Each is said in one line,
// kept aside, and the file's own values come back. A file damaged alone
// too is then moved aside as any damaged file, said in a line of its own.
// The same through a link to the file elsewhere: the log is the one beside
// the file, and so are the names it and the damaged file are kept under.
TEST_F(TPrefsDBTest, ALogThatIsNotTheFilesOwnIsSaidAndKeptAside) {
    TestFolder saves;
    // Where the file lies: DbPath(), or the file the link leads to.
    std::string home;
    // The file and its log as a kill now leaves them.
    auto killed = [](const std::string& file) {
        return std::make_pair(test::ReadFileBytes(file), test::ReadFileBytes(file + "-wal"));
    };
    // A killed session's file (ann, and bob in its log) with the log of the
    // next session, killed too; with every page but the first wiped, the
    // file is damaged alone too.
    // A killed session's file and log: ann in the file, bob in its log.
    auto killedSession = [&] {
        Open()->SetValue("name", "ann", 0, true);
        auto db = Open();
        db->SetValue("name", "bob", 1, true);
        return killed(home);
    };
    auto layNextLog = [&](bool wipe) {
        std::pair<std::string, std::string> first = killedSession();
        test::WriteFileBytes(home, first.first);
        test::WriteFileBytes(home + "-wal", first.second);
        auto db = Open();
        db->SetValue("name", "ann!", 0, true);
        const std::string next = killed(home).second;
        db.reset();
        if (wipe) std::fill(first.first.begin() + 4096, first.first.end(), '\0');
        test::WriteFileBytes(home, first.first);
        test::WriteFileBytes(home + "-wal", next);
    };
    const struct {
        const char* name;
        std::function<void()> lay;
        const char* why;
        bool damagedAlone;
    } cases[] = {
        {"another home's log beside a file at rest",
         [&] {
             Open()->SetValue("name", "ann", 0, true);
             TestFolder otherHome;
             TPrefsDB other(true, str(otherHome.Path().c_str()));
             for (int i = 0; i < 5; ++i) other.SetValue("name", str::Format("bob%d", i), i, true);
             test::WriteFileBytes(home + "-wal", killed(otherHome / "prefsdb.dat").second);
         },
         "its header says it keeps no log", false},
        {"the next session's log beside a killed session's file", [&] { layNextLog(false); },
         "the two together fail the check: damaged file (", false},
        {"the same with the file damaged alone too", [&] { layNextLog(true); },
         "the two together fail the check: damaged file (", true},
        {"another database's log in place of a killed session's own",
         [&] {
             const std::string file = killedSession().first;
             TestFolder elsewhere;
             const std::string notes = elsewhere / "notes.db";
             sqlite3* db = nullptr;
             sqlite3_open(notes.c_str(), &db);
             EXPECT_EQ(sqlite3_exec(db,
                                    "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                    " CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);"
                                    " INSERT INTO notes VALUES(1, 'a note');",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             test::WriteFileBytes(home, file);
             test::WriteFileBytes(home + "-wal", test::ReadFileBytes(notes + "-wal"));
             sqlite3_close(db);
         },
         "the two together fail the check: the game's table 'metaglobals' is missing", false},
        // The same game started with another installation key in a home of
        // its own: its log brings that installation's row and player, and
        // loses this one's, which the file alone holds.
        {"another installation's log in place of a killed session's own",
         [&] {
             const std::string file = killedSession().first;
             TestFolder otherHome;
             SetSetting("installkey", "Elsewhere");
             std::string otherLog;
             {
                 TPrefsDB other(true, str(otherHome.Path().c_str()));
                 other.SetValue("name", "zed", 0, true);
                 otherLog = killed(otherHome / "prefsdb.dat").second;
             }
             ClearSettings();
             SetSetting("encryptionkey", "UHJlZnNLZXk");
             test::WriteFileBytes(home, file);
             test::WriteFileBytes(home + "-wal", otherLog);
         },
         "the two together fail the check: an installation's row that the file holds is missing", false},
        // Another home of the same installation played before: its later
        // session's log holds only its player's pages.
        {"a later session's log of another home in place of a killed session's own",
         [&] {
             const std::string file = killedSession().first;
             TestFolder otherHome;
             TPrefsDB(true, str(otherHome.Path().c_str())).SetValue("name", "zed", 0, true);
             const std::string otherLog = KilledRun(otherHome.Path(), [](TPrefsDB& db) {
                                              db.SetValue("name", "zed!", 0, true);
                                          }).second;
             test::WriteFileBytes(home, file);
             test::WriteFileBytes(home + "-wal", otherLog);
         },
         "the two together fail the check: the log carries another file's identity", false},
    };
    for (const bool linked : {false, true}) {
        // Through three links, each relative to where it lies.
        home = linked ? mDir / "saves/prefsdb.dat" : DbPath();
        const std::string log = home + "-wal";
        const std::string kept = home + "-wal.stray";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (linked ? ", through three links" : ""));
            for (const std::string& name : {DbPath(), home})
                for (const char* suffix : {"", "-wal", "-shm", "-wal.stray", "-shm.stray", ".damaged"})
                    std::remove((name + suffix).c_str());
            if (linked) {
                for (const char* folder : {"saves", "links", "chain"}) mkdir((mDir / folder).c_str(), 0700);
                for (const std::string& link : {mDir / "links/one.dat", mDir / "chain/two.dat"})
                    std::remove(link.c_str());
                ASSERT_EQ(symlink("../saves/prefsdb.dat", (mDir / "chain/two.dat").c_str()), 0);
                ASSERT_EQ(symlink("../chain/two.dat", (mDir / "links/one.dat").c_str()), 0);
                ASSERT_EQ(symlink("links/one.dat", DbPath().c_str()), 0);
            }
            c.lay();
            const std::string laidFile = test::ReadFileBytes(home);
            const std::string laidLog = test::ReadFileBytes(log);
            // The lines of this open only.
            LogCapture said;
            auto db = Open();
            ASSERT_TRUE(db->IsOpen());
            EXPECT_EQ(said.Count("TPrefsDB: " + log + " is not the log of " + DbPath() + " (" + c.why), 1)
                << said.Text();
            EXPECT_EQ(said.Count(" is not the log of "), 1);
            EXPECT_EQ(said.Count("; it is kept as " + kept + " and the file is opened without it"), 1)
                << said.Text();
            EXPECT_TRUE(test::ReadFileBytes(kept) == laidLog);
            // Every line of the log is a line of its own, stamped.
            std::istringstream lines(said.Text());
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(std::regex_search(
                    line, std::regex("^\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: ")))
                    << line;
            if (c.damagedAlone) {
                EXPECT_EQ(said.Count("TPrefsDB: " + DbPath() + " was damaged; it is kept as " + home +
                                     ".damaged and a new file is started"),
                          1)
                    << said.Text();
                EXPECT_TRUE(test::ReadFileBytes(home + ".damaged") == laidFile);
                EXPECT_EQ(db->GetUserCount(), 0);
            } else {
                EXPECT_EQ(said.Count(" was damaged"), 0) << said.Text();
                EXPECT_EQ(db->GetUserCount(), 1);
                EXPECT_EQ(db->GetValue("name", "", 0), str("ann"));
            }
            // Saved through the link, into the file it leads to.
            EXPECT_TRUE(db->SetValue("name", "cid", 2, true));
            db.reset();
            if (linked) {
                struct stat info {};
                EXPECT_TRUE(lstat(DbPath().c_str(), &info) == 0 && S_ISLNK(info.st_mode));
                EXPECT_EQ(access((DbPath() + "-wal.stray").c_str(), F_OK), -1);
                EXPECT_EQ(access((DbPath() + ".damaged").c_str(), F_OK), -1);
            }
            // The file holds them: the users before cid added with it.
            EXPECT_EQ(RawFile(home).Column("SELECT count(*) FROM users"), std::vector<std::string>{"3"});
            // This installation's row alone, as the file held it.
            EXPECT_EQ(RawFile(home).Column("SELECT key FROM install"),
                      std::vector<std::string>{Encrypted("UHJlZnNLZXk", "unknown").CStr()});
            EXPECT_EQ(Open()->GetValue("name", "", 2), str("cid"));
        }
    }
}

// Headers that SQLite opens but cannot use: a schema format number it does
// not know ("unsupported file format"), and a write version above its own,
// which makes every write fail. Each is damage like any other: kept aside,
// and a new file started that takes writes.
// The identity of a damaged or hand-edited file, in every shape tried.
// Anything but the game's own table under its name is kept under another
// name, said in one line, and the file takes a new identity; a damaged
// count, or no identity at all, is taken as it is. Either way the player
// is there and every save goes on, and the next start says nothing more.
// The same damage left in a log by an editor killed while it held the
// file opens too, with the player.
TEST_F(TPrefsDBTest, ADamagedIdentityLeavesThePlayerAndTheSavesAsTheyWere) {
    const std::string own =
        "CREATE TABLE fileid(one INTEGER PRIMARY KEY CHECK(one = 1), mark BLOB NOT NULL,"
        " saves INTEGER NOT NULL, base INTEGER NOT NULL)";
    const struct {
        const char* name;
        const char* damage;  // run on the file at rest
        const char* why;     // empty: nothing is set aside
        const char* kept;    // the name it is kept under
        const char* keptType;
        int keptRows;  // a table's rows kept; -1 for a view or an index
    } cases[] = {
        {"a view",
         "DROP TABLE fileid; CREATE VIEW fileid AS SELECT 1 AS one, x'01' AS mark, 5 AS saves, -1 AS base",
         "'fileid' is a view", "fileid_damaged", "view", -1},
        {"a view that shows nothing",
         "DROP TABLE fileid; CREATE VIEW fileid(one, mark, saves, base) AS SELECT 1, x'01', 5, -1 WHERE 0",
         "'fileid' is a view", "fileid_damaged", "view", -1},
        {"a table of other columns",
         "DROP TABLE fileid; CREATE TABLE fileid(id INTEGER PRIMARY KEY, note TEXT);"
         " INSERT INTO fileid VALUES(1, 'a note'), (2, 'another')",
         "'fileid' is a table of another form", "fileid_damaged", "table", 2},
        {"the columns without the key, the row duplicated",
         "CREATE TABLE copied AS SELECT * FROM fileid; DROP TABLE fileid;"
         " CREATE TABLE fileid(one, mark, saves, base);"
         " INSERT INTO fileid SELECT * FROM copied; INSERT INTO fileid SELECT * FROM copied; DROP TABLE "
         "copied",
         "'fileid' is a table of another form", "fileid_damaged", "table", 2},
        {"a null mark",
         "DROP TABLE fileid; CREATE TABLE fileid(one INTEGER PRIMARY KEY, mark BLOB, saves INTEGER NOT NULL,"
         " base INTEGER NOT NULL); INSERT INTO fileid VALUES(1, NULL, 3, -1)",
         "'fileid' is a table of another form", "fileid_damaged", "table", 1},
        {"a table of the name in capitals", "DROP TABLE fileid; CREATE TABLE \"FILEID\"(x)",
         "'FILEID' is a table of another form", "fileid_damaged", "table", 0},
        {"an index of the name", "DROP TABLE fileid; CREATE INDEX fileid ON users(install)",
         "'fileid' is an index", "fileid_damaged", "index", -1},
        {"a trigger on the table that refuses a save",
         "CREATE TRIGGER guard BEFORE UPDATE ON fileid BEGIN SELECT RAISE(ABORT, 'no'); END",
         "'fileid' has a trigger", "fileid_damaged", "table", 1},
        {"a view, with one kept before",
         "CREATE TABLE fileid_damaged(x); DROP TABLE fileid; CREATE VIEW fileid AS SELECT 1 AS one",
         "'fileid' is a view", "fileid_damaged_2", "view", -1},
        {"missing", "DROP TABLE fileid", "", "", "", 0},
        {"emptied", "DELETE FROM fileid", "", "", "", 0},
        {"a huge count", "UPDATE fileid SET saves = 9223372036854775807, base = 9223372036854775807", "", "",
         "", 0},
        {"negative counts", "UPDATE fileid SET saves = -5, base = -7", "", "", "", 0},
        {"counts that are text", "UPDATE fileid SET saves = 'many', base = 'few'", "", "", "", 0},
        {"a trigger of the name on another table",
         "CREATE TRIGGER fileid AFTER INSERT ON users BEGIN SELECT 1; END", "", "", "", 0},
    };
    for (const bool inALog : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inALog ? ", in a killed editor's log" : ""));
            for (const char* suffix : {"", "-wal", "-shm", "-wal.stray", "-shm.stray"})
                std::remove((DbPath() + suffix).c_str());
            Open()->SetValue("name", "ann", 0, true);
            ASSERT_NO_FATAL_FAILURE(Damage(c.damage, inALog));
            {
                LogCapture said;
                auto db = Open();
                EXPECT_TRUE(db->IsOpen()) << said.Text();
                EXPECT_EQ(db->GetUserCount(), 1);
                EXPECT_EQ(db->GetValue("name", "", 0), str("ann"));
                EXPECT_TRUE(db->SetValue("name", "ann!", 0, true));
                EXPECT_TRUE(db->SetValue("place", "grotto", 0, true));
                EXPECT_EQ(said.Count("storage error"), 0) << said.Text();
                if (!inALog) {
                    const std::string line = std::string("TPrefsDB: the identity in ") + DbPath() +
                                             " is damaged (" + c.why + "); it is kept in the file as '" +
                                             c.kept + "' and a new one is made";
                    EXPECT_EQ(said.Count(" is damaged ("), *c.why ? 1 : 0) << said.Text();
                    if (*c.why) {
                        EXPECT_EQ(said.Count(line), 1) << said.Text();
                    }
                }
            }
            LogCapture said;
            auto db = Open();
            EXPECT_EQ(db->GetValue("name", "", 0), str("ann!"));
            EXPECT_EQ(db->GetValue("place", "", 0), str("grotto"));
            EXPECT_EQ(said.Text(), "");
            db.reset();
            RawFile raw(DbPath());
            EXPECT_EQ(raw.Column("SELECT sql FROM sqlite_master WHERE name = 'fileid' COLLATE NOCASE AND "
                                 "type != 'trigger'"),
                      std::vector<std::string>{own});
            EXPECT_EQ(raw.Column("SELECT count(*) FROM fileid"), std::vector<std::string>{"1"});
            if (!inALog && *c.why) ExpectKept(raw, c.kept, c.keptType, c.keptRows);
        }
    }
}

// Every other table a save writes, damaged or edited by hand into another
// kind (a view, a table of other columns or without its key, a trigger or
// an index of its own that refuses a save, another object under the name
// of the game's index): what held the name is kept in the file under
// another name, said in one line, and made again with the rows of it that
// fit, so the player is there and every save goes on. The next start says
// nothing more. The same damage in a killed editor's log opens too, with
// the player, and saves.
TEST_F(TPrefsDBTest, ATableOfAnotherKindIsKeptAsideAndMadeAgainWithItsRows) {
    // The game's own statements, as a new file holds them.
    test::TestFolder freshFolder;
    { TPrefsDB fresh(true, str(freshFolder.Path().c_str())); }
    RawFile fresh(freshFolder / "prefsdb.dat");
    const struct {
        const char* name;
        const char* damage;  // run on the file at rest
        const char* object;  // the game's object it hits
        const char* why;     // empty: nothing is set aside
        const char* kept;    // the name it is kept under (or that stays)
        const char* keptType;
        int keptRows;       // rows of a kept table; -1 for a view or an index
        int taken;          // rows taken back; -1 for an index
        const char* name0;  // player 0's name once opened
    } cases[] = {
        {"userpairs as a view of its rows",
         "CREATE TABLE saved AS SELECT * FROM userpairs; DROP TABLE userpairs;"
         " CREATE VIEW userpairs AS SELECT * FROM saved",
         "userpairs", "'userpairs' is a view", "userpairs_damaged", "view", -1, 1, "ann"},
        {"userpairs as a view that shows nothing",
         "DROP TABLE userpairs; CREATE VIEW userpairs(user, key, value) AS SELECT 0, 'name', x'' WHERE 0",
         "userpairs", "'userpairs' is a view", "userpairs_damaged", "view", -1, 0, ""},
        {"userpairs without its key, the row doubled",
         "CREATE TABLE saved AS SELECT * FROM userpairs; DROP TABLE userpairs;"
         " CREATE TABLE userpairs(user, key, value); INSERT INTO userpairs SELECT * FROM saved;"
         " INSERT INTO userpairs SELECT * FROM saved; DROP TABLE saved",
         "userpairs", "'userpairs' is a table of another form", "userpairs_damaged", "table", 2, 1, "ann"},
        {"userpairs with a trigger that refuses a save",
         "CREATE TRIGGER guard BEFORE INSERT ON userpairs BEGIN SELECT RAISE(ABORT, 'no'); END", "userpairs",
         "'userpairs' refuses a save (no)", "userpairs_damaged", "table", 1, 1, "ann"},
        {"userpairs with a unique index of its own", "CREATE UNIQUE INDEX one_name ON userpairs(key)",
         "userpairs", "'userpairs' refuses a save (UNIQUE constraint failed: userpairs.key)",
         "userpairs_damaged", "table", 1, 1, "ann"},
        {"userpairs with a trigger and an index that refuse nothing",
         "CREATE TRIGGER note AFTER INSERT ON userpairs BEGIN SELECT 1; END;"
         " CREATE INDEX by_key ON userpairs(key)",
         "userpairs", "", "note", "trigger", -1, -1, "ann"},
        {"userpairs as a view, with one kept before",
         "CREATE TABLE userpairs_damaged(x); CREATE TABLE saved AS SELECT * FROM userpairs;"
         " DROP TABLE userpairs; CREATE VIEW userpairs AS SELECT * FROM saved",
         "userpairs", "'userpairs' is a view", "userpairs_damaged_2", "view", -1, 1, "ann"},
        {"globals of other columns",
         "DROP TABLE globals; CREATE TABLE globals(a, b); INSERT INTO globals VALUES(1, 2)", "globals",
         "'globals' is a table of another form", "globals_damaged", "table", 1, 0, "ann"},
        {"users without its key",
         "CREATE TABLE saved AS SELECT * FROM users; DROP TABLE users; CREATE TABLE users(id, install);"
         " INSERT INTO users SELECT * FROM saved; DROP TABLE saved",
         "users", "'users' is a table of another form", "users_damaged", "table", 1, 1, "ann"},
        {"users with a trigger that refuses a new player",
         "CREATE TRIGGER guard BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'no'); END", "users",
         "'users' refuses a save (no)", "users_damaged", "table", 1, 1, "ann"},
        {"install with a trigger that refuses a new installation",
         "CREATE TRIGGER guard BEFORE INSERT ON install BEGIN SELECT RAISE(ROLLBACK, 'no'); END", "install",
         "'install' refuses a save (no)", "install_damaged", "table", 1, 1, "ann"},
        {"metaglobals as a view",
         "CREATE TABLE saved AS SELECT * FROM metaglobals; DROP TABLE metaglobals;"
         " CREATE VIEW metaglobals AS SELECT * FROM saved",
         "metaglobals", "'metaglobals' is a view", "metaglobals_damaged", "view", -1, 1, "ann"},
        {"a table under the name of the users' index",
         "DROP INDEX users_by_install; CREATE TABLE users_by_install(x)", "users_by_install",
         "'users_by_install' is a table", "users_by_install_damaged", "table", 0, -1, "ann"},
    };
    for (const bool inALog : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inALog ? ", in a killed editor's log" : ""));
            for (const char* suffix : {"", "-wal", "-shm", "-wal.stray", "-shm.stray"})
                std::remove((DbPath() + suffix).c_str());
            {
                auto db = Open();
                ASSERT_TRUE(db->SetValue("name", "ann", 0, true));
                ASSERT_TRUE(db->SetValue("music", "on", -1, true));
            }
            ASSERT_NO_FATAL_FAILURE(Damage(c.damage, inALog));
            {
                LogCapture said;
                auto db = Open();
                EXPECT_TRUE(db->IsOpen()) << said.Text();
                EXPECT_EQ(db->GetUserCount(), 1);
                if (!inALog) {
                    EXPECT_EQ(Text(db->GetValue("name", "", 0)), c.name0);
                }
                EXPECT_TRUE(db->SetValue("name", "ann!", 0, true));
                EXPECT_TRUE(db->SetValue("place", "grotto", 0, true));
                EXPECT_TRUE(db->SetValue("music", "off", -1, true));
                EXPECT_EQ(db->AddUser(), 1);
                EXPECT_TRUE(db->SetValue("name", "bo", 1, true));
                EXPECT_EQ(said.Count("storage error"), 0) << said.Text();
                EXPECT_EQ(said.Count("not saved"), 0) << said.Text();
                if (!inALog && !*c.why) {
                    EXPECT_EQ(said.Count(" is damaged ("), 0) << said.Text();
                } else if (!inALog) {
                    const bool index = std::string(c.object) == "users_by_install";
                    std::string line = std::string("TPrefsDB: the ") + (index ? "index" : "table") + " '" +
                                       c.object + "' in " + DbPath() + " is damaged (" + c.why +
                                       "); it is kept in the file as '" + c.kept + "' and a new one is made";
                    if (c.taken >= 0) line += ", with " + std::to_string(c.taken) + " rows taken from it";
                    EXPECT_EQ(said.Count(line + "\n"), 1) << said.Text();
                    EXPECT_EQ(said.Count(" is damaged ("), 1) << said.Text();
                }
            }
            LogCapture said;
            auto db = Open();
            EXPECT_EQ(db->GetUserCount(), 2);
            EXPECT_EQ(Text(db->GetValue("name", "", 0)), "ann!");
            EXPECT_EQ(Text(db->GetValue("place", "", 0)), "grotto");
            EXPECT_EQ(Text(db->GetValue("name", "", 1)), "bo");
            EXPECT_EQ(Text(db->GetValue("music", "", -1)), "off");
            EXPECT_EQ(said.Text(), "");
            db.reset();
            RawFile raw(DbPath());
            const char* schema =
                "SELECT sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE AND type != 'trigger'";
            EXPECT_EQ(raw.Column(schema, c.object), fresh.Column(schema, c.object));
            if (!inALog) ExpectKept(raw, c.kept, c.keptType, c.keptRows);
        }
    }
}

// The statement a view under a game table's name is kept by is the one the
// file gives, which an edit of the schema may have made carry more after
// it: only the view is made again, and what follows runs nowhere.
TEST_F(TPrefsDBTest, AViewKeptAsideRunsNothingItsStatementCarries) {
    {
        auto db = Open();
        ASSERT_TRUE(db->SetValue("name", "ann", 0, true));
    }
    RawFile(DbPath()).Exec(
        "CREATE TABLE saved AS SELECT * FROM userpairs; DROP TABLE userpairs;"
        " CREATE VIEW userpairs AS SELECT * FROM saved; PRAGMA writable_schema = ON;"
        " UPDATE sqlite_master SET sql = sql || '; DELETE FROM users' WHERE name = 'userpairs';"
        " PRAGMA writable_schema = OFF");
    LogCapture said;
    auto db = Open();
    EXPECT_EQ(db->GetUserCount(), 1) << said.Text();
    EXPECT_EQ(Text(db->GetValue("name", "", 0)), "ann") << said.Text();
}

// A game killed after its saves leaves them in the log; an editor that
// then made a game table a view, killed too, leaves that in the same log.
// The table is kept aside as at rest, and the saves of the game are there.
TEST_F(TPrefsDBTest, AViewInALogAfterTheGamesSavesKeepsTheSaves) {
    { ASSERT_TRUE(Open()->SetValue("name", "ann", 0, true)); }
    KilledRun(mDir.Path(), [](TPrefsDB& db) {
        ASSERT_TRUE(db.SetValue("place", "grotto", 0, true));
        ASSERT_TRUE(db.SetValue("music", "off", -1, true));
    });
    ASSERT_GT(test::ReadFileBytes(DbPath() + "-wal").size(), 0u);
    ASSERT_NO_FATAL_FAILURE(
        Damage("CREATE TABLE saved AS SELECT * FROM metaglobals; DROP TABLE metaglobals;"
               " CREATE VIEW metaglobals AS SELECT * FROM saved",
               true));
    LogCapture said;
    auto db = Open();
    EXPECT_EQ(Text(db->GetValue("place", "", 0)), "grotto") << said.Text();
    EXPECT_EQ(Text(db->GetValue("music", "", -1)), "off") << said.Text();
}

// A save that fails while the game runs (another program made the file
// refuse it meanwhile) says which save and why, once for a run of failures
// however many saves fail in it; a save that succeeds ends the run, and
// the next failure is said again.
TEST_F(TPrefsDBTest, ASaveThatFailsIsSaidOncePerRunOfFailures) {
    const struct {
        const char* name;
        const char* guard;  // refuses the save, and not the player's name
        std::function<bool(TPrefsDB&)> save;
        const char* said;
    } cases[] = {
        {"a player's value",
         "CREATE TRIGGER guard BEFORE INSERT ON userpairs WHEN NEW.key = 'place'"
         " BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](TPrefsDB& db) { return db.SetValue("place", "grotto", 0, true); },
         "TPrefsDB: the value 'place' of player 0 is not saved (write: no);"},
        {"a global value",
         "CREATE TRIGGER guard BEFORE INSERT ON globals WHEN NEW.key = 'music'"
         " BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](TPrefsDB& db) { return db.SetInt("music", 0, -1, true); },
         "TPrefsDB: the global value 'music' is not saved (write: no);"},
        {"a player's data",
         "CREATE TRIGGER guard BEFORE INSERT ON userpairs WHEN NEW.key = 'map'"
         " BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](TPrefsDB& db) { return db.SetData("map", "ab", 2, 0, true); },
         "TPrefsDB: the value 'map' of player 0 is not saved (write: no);"},
        {"a new player", "CREATE TRIGGER guard BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](TPrefsDB& db) { return db.AddUser() >= 0; },
         "TPrefsDB: a new player is not saved (add user: no);"},
        {"a player removed",
         "CREATE TRIGGER guard BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'no'); END",
         [](TPrefsDB& db) { return db.RemoveUser(0); },
         "TPrefsDB: the removal of player 0 is not saved (remove user: no);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((DbPath() + suffix).c_str());
        LogCapture said;
        auto db = Open();
        ASSERT_TRUE(db->SetValue("name", "ann", 0, true));
        RawFile(DbPath()).Exec(c.guard);
        for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(c.save(*db));
        EXPECT_EQ(said.Count(c.said), 1) << said.Text();
        EXPECT_EQ(said.Count("is not saved"), 1) << said.Text();
        EXPECT_EQ(said.Count("storage error"), 0) << said.Text();
        EXPECT_TRUE(db->SetValue("name", "ann!", 0, true));
        for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(c.save(*db));
        EXPECT_EQ(said.Count(c.said), 2) << said.Text();
        EXPECT_EQ(said.Count("is not saved"), 2) << said.Text();
        db.reset();
        EXPECT_EQ(Text(Open()->GetValue("name", "", 0)), "ann!");
    }
}

TEST_F(TPrefsDBTest, AHeaderSqliteCannotUseIsMovedAsideAsDamage) {
    const struct {
        const char* name;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"schema format 5", 44, std::string("\0\0\0\x05", 4)},
        {"write version 3", 18, "\x03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((DbPath() + ".damaged").c_str());
        {
            auto db = Open();
            ASSERT_TRUE(db->SetValue("old", "1", -1, true));
        }
        std::string file = test::ReadFileBytes(DbPath());
        file.replace(c.offset, c.bytes.size(), c.bytes);
        test::WriteFileBytes(DbPath(), file);
        const int movedBefore = mLog.Count(" was damaged; it is kept as ");
        {
            auto db = Open();
            ASSERT_TRUE(db->IsOpen());
            EXPECT_EQ(db->GetValue("old", "none", -1), str("none"));
            EXPECT_TRUE(db->SetValue("new", "2", -1, true));
        }
        EXPECT_EQ(mLog.Count(" was damaged; it is kept as "), movedBefore + 1) << mLog.Text();
        EXPECT_TRUE(test::ReadFileBytes(DbPath() + ".damaged") == file);
        EXPECT_EQ(Open()->GetValue("new", "", -1), str("2"));
        std::remove(DbPath().c_str());
    }
}

// Another process holds the file (an exclusive lock) past the busy time-out
// while this one opens it: the session starts without a database, and the
// next write once the lock is gone opens it and is saved. The retry is said
// once, however many writes try.
TEST_F(TPrefsDBTest, AFileHeldAtOpenIsOpenedAgainByALaterWrite) {
    {
        auto db = Open();
        ASSERT_TRUE(db->SetValue("kept", "1", -1, true));
    }
    RawFile other(DbPath());
    other.Exec("BEGIN EXCLUSIVE");
    auto db = Open();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->GetValue("kept", "none", -1), str("none"));
    EXPECT_FALSE(db->SetValue("early", "x", -1, true));  // still held
    other.Exec("COMMIT");

    EXPECT_TRUE(db->SetValue("late", "2", -1, true));
    EXPECT_TRUE(db->IsOpen());
    EXPECT_EQ(db->GetValue("kept", "", -1), str("1"));
    EXPECT_EQ(mLog.Count("is not open; opening it again on each write until it opens"), 1) << mLog.Text();
    EXPECT_EQ(mLog.Count("prefsdb.dat opened"), 1) << mLog.Text();
    db.reset();
    auto next = Open();
    EXPECT_EQ(next->GetValue("late", "", -1), str("2"));
    EXPECT_EQ(next->GetValue("early", "none", -1), str("none"));
}

TEST_F(TPrefsDBTest, TwoStoresOnOneFileCommitInTurn) {
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first->IsOpen() && second->IsOpen());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each reads, then writes and commits, while the other stays open.
        EXPECT_EQ(first->GetInt("count", -1, -1), round == 0 ? -1 : 2 * round - 1);
        ASSERT_TRUE(first->SetInt("count", 2 * round, -1, true));
        EXPECT_EQ(second->GetInt("count", -1, -1), 2 * round);
        ASSERT_TRUE(second->SetInt("count", 2 * round + 1, -1, true));
        ASSERT_TRUE(second->SetValue(str::Format("user%d", round), "x", round, true));
    }
    EXPECT_EQ(mLog.Count("locked"), 0) << mLog.Text();
    EXPECT_EQ(Open()->GetUserCount(), 3);
}

// Two processes on one file, each with its own store: a user added by one
// never takes the slot of a user the other added since it last looked, and
// a user removed is the one the remover saw, wherever the other moved it.
TEST_F(TPrefsDBTest, TwoStoresAddAndRemoveUsersWithoutTouchingEachOthers) {
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first->IsOpen() && second->IsOpen());
    const auto add = [](TPrefsDB& db, const char* name) {
        const int n = db.AddUser();
        EXPECT_GE(n, 0) << name;
        EXPECT_TRUE(db.SetValue("name", name, n, true)) << name;
        return n;
    };
    const auto names = [](TPrefsDB& db) {
        std::vector<std::string> all;
        for (int i = 0; i < db.GetUserCount(); ++i) all.push_back(db.GetValue("name", "?", i).CStr());
        return all;
    };
    EXPECT_EQ(add(*first, "Ann"), 0);
    EXPECT_EQ(add(*second, "Bob"), 1);
    EXPECT_EQ(add(*first, "Cid"), 2);
    EXPECT_EQ(names(*first), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(names(*second), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    // The second sees Bob at 1; the first removes Ann; the second's removal
    // of its user 1 is still Bob's, not Cid's, who moved there.
    ASSERT_EQ(second->GetUserCount(), 3);
    ASSERT_TRUE(first->RemoveUser(0));
    ASSERT_TRUE(second->RemoveUser(1));
    EXPECT_EQ(names(*first), (std::vector<std::string>{"Cid"}));
    EXPECT_EQ(names(*Open()), (std::vector<std::string>{"Cid"}));
    // A user already gone when the other comes to remove it is not looked
    // for in another's place.
    add(*first, "Dee");
    ASSERT_EQ(second->GetUserCount(), 2);
    ASSERT_TRUE(first->RemoveUser(0));
    ASSERT_TRUE(second->RemoveUser(0));
    EXPECT_EQ(names(*second), (std::vector<std::string>{"Dee"}));
    EXPECT_EQ(mLog.Count("locked"), 0) << mLog.Text();
}

// Two processes on one file, each with its own store and its own current
// user: the other's choice is stored in "curuser" (a new store, the next
// start, takes it) but does not move this one's; this one's current user
// follows its row when the other removes users before it, and is none once
// the other removed it. A write to a user number as the writer saw it
// reaches that user wherever the other moved it, and nobody once it is gone.
TEST_F(TPrefsDBTest, TwoStoresEachKeepTheirOwnCurrentUser) {
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first->IsOpen() && second->IsOpen());
    for (const char* name : {"Ann", "Bob", "Cid", "Dee"}) {
        const int n = first->AddUser();
        ASSERT_TRUE(first->SetValue("name", name, n, true)) << name;
    }
    ASSERT_TRUE(first->SetInt("curuser", 2, -1, true));
    ASSERT_EQ(second->GetUserCount(), 4);
    ASSERT_TRUE(second->SetInt("curuser", 1, -1, true));
    EXPECT_EQ(first->GetCurrentUser(), 2);
    EXPECT_EQ(first->GetValue("name", "", -2), str("Cid"));
    EXPECT_EQ(second->GetValue("name", "", -2), str("Bob"));
    EXPECT_EQ(first->GetInt("curuser", -1, -1), 1);
    EXPECT_EQ(Open()->GetCurrentUser(), 1);

    // The second removes Ann: the first's Cid is number 1 now.
    ASSERT_TRUE(second->RemoveUser(0));
    EXPECT_EQ(first->GetCurrentUser(), 1);
    ASSERT_TRUE(first->SetValue("level", "7", -2, true));
    EXPECT_EQ(second->GetValue("level", "", 1), str("7"));
    EXPECT_EQ(second->GetValue("name", "", 1), str("Cid"));
    // The first saw Dee at 2; the second removes Bob before the first
    // writes: Dee takes the write where she moved.
    ASSERT_EQ(first->GetUserCount(), 3);
    ASSERT_TRUE(second->RemoveUser(0));
    ASSERT_TRUE(first->SetValue("level", "9", 2, true));
    ASSERT_EQ(second->GetUserCount(), 2);
    EXPECT_EQ(second->GetValue("level", "-", 1), str("9"));
    EXPECT_EQ(second->GetValue("level", "-", 0), str("7"));
    EXPECT_EQ(second->GetUserCount(), 2);
    // The second removes Cid, the first's current user: the first has none,
    // and its writes for the current user go to the globals.
    ASSERT_TRUE(second->RemoveUser(0));
    EXPECT_EQ(first->GetCurrentUser(), -1);
    ASSERT_TRUE(first->SetValue("level", "3", -2, true));
    EXPECT_EQ(second->GetValue("level", "-", 0), str("9"));
    EXPECT_EQ(second->GetValue("level", "-", -1), str("3"));
    // A write to a user removed since the writer saw it reaches nobody.
    ASSERT_EQ(first->GetUserCount(), 1);
    ASSERT_TRUE(second->RemoveUser(0));
    EXPECT_FALSE(first->SetValue("level", "5", 0, true));
    EXPECT_EQ(second->GetUserCount(), 0);
    EXPECT_EQ(mLog.Count("the user was removed by another process"), 1) << mLog.Text();
    // The lock went with the refused write: the other writes at once.
    EXPECT_TRUE(second->SetValue("after", "1", -1, true));
    EXPECT_EQ(mLog.Count("locked"), 0) << mLog.Text();
}

TEST_F(TPrefsDBTest, NoUserIsAddedPastTheLast) {
    auto db = Open();
    ASSERT_TRUE(db->SetValue("name", "last", TPrefsDB::kMaxUsers - 1, true));
    EXPECT_EQ(db->AddUser(), -1);
    EXPECT_EQ(db->GetUserCount(), TPrefsDB::kMaxUsers);
    EXPECT_EQ(Open()->GetUserCount(), TPrefsDB::kMaxUsers);
}

// Runs body in a child process that may not write files it does not own
// (a plain user: root writes anything), and expects it to end with 0.
template <typename Body>
void AsPlainUser(Body body) {
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            std::_Exit(body());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TPrefsDBTest, AReadOnlyFileIsReadAndRefusesWrites) {
    {
        auto db = Open();
        ASSERT_TRUE(db->SetValue("name", "kept", -1, true));
        ASSERT_TRUE(db->SetValue("level", "3", 0, true));
    }
    const std::string before = test::ReadFileBytes(DbPath());
    chmod(mDir.Path().c_str(), 0755);
    chmod(DbPath().c_str(), 0444);
    test::TestFolder logFolder;
    chmod(logFolder.Path().c_str(), 0777);
    AsPlainUser([&] {
        SetLogFolder(logFolder.Path().c_str());
        auto db = Open();
        int failures = 0;
        auto check = [&](bool ok, const char* what) {
            if (!ok) fprintf(stderr, "failed: %s\n", what), ++failures;
        };
        check(db->IsOpen(), "open");
        check(db->GetValue("name", "", -1) == str("kept"), "global value");
        check(db->GetValue("level", "", 0) == str("3"), "user value");
        check(db->GetUserCount() == 1, "user count");
        check(!db->SetValue("name", "new", -1, true), "write refused");
        check(db->GetValue("name", "", -1) == str("kept"), "value after refused write");
        db.reset();
        const std::string log = test::ReadFileBytes(logFolder / "logfile.txt");
        check(log.find("prefsdb.dat is read-only; values are read, writes are refused") != std::string::npos,
              "read-only log line");
        check(log.find("write: the file is read-only") != std::string::npos, "refused write log line");
        if (failures) fprintf(stderr, "%s", log.c_str());
        return failures;
    });
    EXPECT_TRUE(test::ReadFileBytes(DbPath()) == before);
}

}  // namespace
}  // namespace VO50
