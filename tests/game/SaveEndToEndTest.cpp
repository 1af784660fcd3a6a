// The saved place as a player meets it: the real program, started on our
// content in a fresh home, plays the first place by clicks up to a state
// (the cavern a while after "Skip tutorials", the spire made whole a while
// before, the inner chamber, an info box, the journal, the spirit's magic
// dialog, the magic's flight to its gem, the journal's board turned, the
// board solved and draining) and is then ended as a player's session ends:
// SIGTERM (a window close or a log-out), SIGKILL, or "To the menu".
// Started again, "Continue" brings back every step taken before the one
// under way, an info box open then open again; a gift whose dialog was
// open is offered again and taken; the board comes back from the star with
// every turn it had at rest, the same board, and plays on to the charge.
// A log of another database found beside the file at rest is kept aside,
// and the file's own moment comes back; so it does through a link to the
// file elsewhere, with that log in place of the file's own.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace saved_place {

namespace fs = std::filesystem;

class SaveEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv_save_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (HasFailure() && !root.empty()) VO50::test::PrintProgramOutputs(root);
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // The program with the save harness doing action; its wait status. The
    // report lines of this run are in report afterwards. A run is killed
    // only past the limit, which only a hung run reaches.
    int Run(const std::string& action) {
        const fs::path file = root / ("report-" + std::to_string(runs++) + ".txt");
        VO50::test::HarnessedRun harnessed{root, ZV_SAVE_HARNESS, file, action};
        harnessed.appendStderr = true;
        const pid_t child = VO50::test::StartHarnessed(harnessed, ZV_VELMORA, {"--multiple"});
        if (child < 0) return -1;
        const int status = VO50::test::WaitChild(child, VO50::test::kProgramRunBound);
        report.clear();
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) report.push_back(line);
        return status;
    }
    // The report line that starts with prefix, or empty.
    std::string Line(const std::string& prefix) const {
        for (const std::string& line : report)
            if (line.rfind(prefix, 0) == 0) return line;
        return "";
    }
    std::string Report() const {
        std::string all;
        for (const std::string& line : report) all += line + "\n";
        return all;
    }

    fs::path root;
    std::vector<std::string> report;
    int runs = 0;
};

struct Case {
    const char* state;
    const char* end;  // "sigterm", "sigkill" or "menu"
    // What "Continue" brings back, as the harness reports it.
    const char* restored;
    // The spire set again (where it is still to set) and the spirit's
    // dialog answered give the magic.
    bool giftTaken;
    // Before "Continue", the log of a database that is not the game's is
    // put beside the file at rest, as a copy put back may find one.
    bool strayLog = false;
    // After "Continue" the star is pressed: the board comes back as it was
    // last at rest, the same board and not a new one, without its
    // tutorial, and is solved by clicks.
    bool board = false;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.state) + "_" + info.param.end + (info.param.strayLog ? "_straylog" : "");
}

// The preferences file under root, or empty.
fs::path FindPrefs(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() == "prefsdb.dat") return entry.path();
    return {};
}

// The number of lines of the log of the last run in home that hold text.
int LinesSaying(const fs::path& home, const std::string& text) {
    std::ifstream in(home / "logfile.txt");
    int said = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) ++said;
    return said;
}

// Lays beside path the log (and its index) of another database, as a kill
// of its writer leaves them.
void LayStrayLog(const fs::path& path) {
    const fs::path other = path.parent_path() / "other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           " CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);"
                           " WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 300)"
                           " INSERT INTO notes SELECT n, printf('note %d', n) FROM i;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(other.string() + "-wal", path.string() + "-wal");
    fs::copy_file(other.string() + "-shm", path.string() + "-shm");
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(other.string() + suffix);
}

class SavedPlace : public SaveEndToEndTest, public ::testing::WithParamInterface<Case> {};

// Both halves taken and the inner chamber entered: the steps every state
// below has taken. Setting the spire is the step under way while its
// gift's dialog is open and the magic flies: it comes back untaken, the
// spire in the strip, and is taken again.
constexpr const char* kInTheChamber =
    "restored scene=crystalpuzzle parts=11 strip=amberspire plinth=0 owned=0 dialog=0";
// The plinth clicked bare: its info box, open when the place was saved,
// comes back open.
constexpr const char* kInTheChamberBoxOpen =
    "restored scene=crystalpuzzle parts=11 strip=amberspire plinth=0 owned=0 dialog=0 box=1";
// 600 frames in the cavern after "Skip tutorials": no tutorial comes back
// (the place answers at once), and nothing is taken yet.
constexpr const char* kInTheCavern =
    "restored scene=crystalcavern parts=00 strip=amberspire plinth=0 owned=0 dialog=0";
// The spire made whole 800 frames before the end: both halves come back.
constexpr const char* kSpireWhole =
    "restored scene=crystalcavern parts=11 strip=amberspire plinth=0 owned=0 dialog=0";
// The magic revealed on its gem: that step is kept too.
constexpr const char* kGiftTaken = "restored scene=crystalpuzzle parts=11 strip=- plinth=1 owned=1 dialog=0";

TEST_P(SavedPlace, ComesBackWithEveryStepTakenBeforeTheEnd) {
#ifdef ZV_SANITIZE
    // Two walks of the real program a case, minutes each where the software
    // rasteriser draws a few frames a second: the normal build plays them;
    // the same save paths run under the sanitizers in the play room's walks.
    GTEST_SKIP() << "a run the normal build plays";
#endif
    const Case& c = GetParam();
    const int first = Run(std::string(c.state) + ":" + c.end);
    ASSERT_NE(Line("reached " + std::string(c.state)), "") << Report();
    if (std::string(c.end) == "sigkill") {
        EXPECT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << first;
    } else {
        EXPECT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << first << "\n" << Report();
    }
    const fs::path prefs = FindPrefs(root);
    if (c.strayLog) {
        ASSERT_FALSE(prefs.empty());
        ASSERT_FALSE(fs::exists(prefs.string() + "-wal"));
        LayStrayLog(prefs);
    }
    const std::string board = Line("board ");
    if (c.board) {
        // Turned toward its solution and drawn so, with a turn left.
        ASSERT_NE(board, "") << Report();
        EXPECT_NE(Line("turned "), "turned 0") << Report();
    }
    if (std::string(c.end) != "menu") {
        const int second = Run(c.board ? "board" : "continue");
        EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second << "\n" << Report();
    }
    EXPECT_EQ(Line("restored"), c.restored) << Report();
    EXPECT_EQ(Line("gift taken") != "", c.giftTaken) << Report();
    if (c.board) {
        EXPECT_EQ(Line("board "), board) << "the board the star opens is not the one left at rest\n"
                                         << Report();
        EXPECT_EQ(Line("grew "), "grew 0") << "a new board was dealt\n" << Report();
        EXPECT_EQ(Line("tutorial "), "tutorial 0") << "the board's tutorial came again\n" << Report();
        EXPECT_EQ(Line("charged"), "charged") << Report();
    }
    if (c.strayLog) {
        // Said once, and kept.
        EXPECT_EQ(LinesSaying(prefs.parent_path(),
                              "TPrefsDB: " + prefs.string() + "-wal is not the log of " + prefs.string()),
                  1);
        EXPECT_TRUE(fs::exists(prefs.string() + "-wal.stray"));

        // The file moved elsewhere, a relative link in its place, as a run
        // killed as it started leaves it (its header says it keeps a log,
        // which the run had no time to fill), with another database's log
        // in place of its own beside it.
        const fs::path moved = root / "saves" / "prefsdb.dat";
        fs::create_directories(moved.parent_path());
        fs::rename(prefs, moved);
        {
            std::fstream file(moved, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(18);
            file.write("\x02\x02", 2);
        }
        fs::create_symlink(fs::relative(moved, prefs.parent_path()), prefs);
        LayStrayLog(moved);
        const int third = Run("restored");
        EXPECT_TRUE(WIFEXITED(third) && WEXITSTATUS(third) == 0) << third << "\n" << Report();
        EXPECT_EQ(Line("restored"), c.restored) << Report();
        EXPECT_EQ(LinesSaying(prefs.parent_path(), "TPrefsDB: " + moved.string() + "-wal is not the log of " +
                                                       prefs.string() + " (the two together fail the check"),
                  1);
        EXPECT_TRUE(fs::exists(moved.string() + "-wal.stray"));
        EXPECT_TRUE(fs::is_symlink(prefs));
    }
}

INSTANTIATE_TEST_SUITE_P(FirstPlace, SavedPlace,
                         ::testing::Values(Case{"cavernidle", "sigterm", kInTheCavern, false},
                                           Case{"cavernidle", "sigterm", kInTheCavern, false, true},
                                           Case{"whole", "sigterm", kSpireWhole, false},
                                           Case{"chamber", "sigkill", kInTheChamber, true},
                                           Case{"infobox", "sigkill", kInTheChamberBoxOpen, true},
                                           Case{"journal", "sigterm", kInTheChamber, true},
                                           Case{"journal", "sigkill", kInTheChamber, true},
                                           Case{"dialog", "sigterm", kInTheChamber, true},
                                           Case{"dialog", "sigkill", kInTheChamber, true},
                                           Case{"dialog", "menu", kInTheChamber, true},
                                           Case{"flight", "sigterm", kInTheChamber, true},
                                           Case{"flight", "sigkill", kInTheChamber, true},
                                           Case{"gift", "sigkill", kGiftTaken, false},
                                           Case{"board", "sigterm", kGiftTaken, false, false, true},
                                           Case{"board", "sigkill", kGiftTaken, false, false, true},
                                           Case{"drain", "sigkill", kGiftTaken, false, false, true}),
                         Name);

}  // namespace saved_place
