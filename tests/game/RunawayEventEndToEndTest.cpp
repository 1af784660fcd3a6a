// A place whose event never ends (`while true do end`), played on the real
// program and our content: the harness walks into the first place as a new
// player and asks for the event. A SIGTERM still ends the program through
// its quit path, with the place saved; an event that runs past the run
// limit is stopped with one line naming it, and the place plays on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace {

namespace test = VO50::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The text the copy of the first place adds to its events.
const char* const kRunawayEvent = "ActivateLayerNow('runaway' .. '-begins') while true do end";

size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class RunawayEventEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv_runaway_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        program = CopyProgram();
    }
    void TearDown() override {
        if (HasFailure() && !root.empty()) test::PrintProgramOutputs(root);
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // Links every entry of from into to, except the way down to the file
    // that is replaced, whose folders are made for real.
    static void LinkTree(const fs::path& from, const fs::path& to, const fs::path& replaced) {
        fs::create_directories(to);
        const fs::path next = *replaced.begin();
        for (const fs::directory_entry& e : fs::directory_iterator(from)) {
            const fs::path name = e.path().filename();
            if (name != next) {
                fs::create_symlink(fs::canonical(e.path()), to / name);
            } else if (std::distance(replaced.begin(), replaced.end()) > 1) {
                LinkTree(e.path(), to / name, replaced.lexically_relative(next));
            }
        }
    }

    // The program and its harness in a folder of their own, with our
    // content; the first place's description also has the event "runaway".
    fs::path CopyProgram() {
        const fs::path folder = root / "program";
        fs::create_directories(folder);
        const fs::path built = fs::path(ZV_VELMORA).parent_path();
        fs::copy_file(ZV_VELMORA, folder / "velmora");
        fs::copy_file(built / ZV_MENU_HARNESS, folder / ZV_MENU_HARNESS);
        const fs::path place = "scripts/locations/location01.lua";
        LinkTree(built / "assets", folder / "assets", place);
        std::ifstream in(built / "assets" / place);
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream(folder / "assets" / place)
            << text.str() << "\ngameplayinstructions.events.runaway = [==[" << kRunawayEvent << "]==]\n";
        return folder / "velmora";
    }

    pid_t Start(const std::string& action, const std::vector<std::string>& args) {
        return test::StartHarnessed(test::HarnessedRun(root, ZV_MENU_HARNESS, root / "report.txt", action),
                                    program, args);
    }

    std::string Logs() const {
        std::string all;
        std::error_code ignored;
        for (auto e = fs::recursive_directory_iterator(root / "data", ignored);
             e != fs::recursive_directory_iterator(); e.increment(ignored))
            if (e->path().filename() == "logfile.txt") {
                std::ifstream in(e->path());
                all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return all;
    }

    std::string Report() const {
        std::ifstream in(root / "report.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Waits until the log says what is looked for: false when the child
    // ended first or the generous bound ran out (a run that is stuck
    // elsewhere).
    bool WaitForLog(pid_t child, const std::string& needle, std::chrono::minutes bound) {
        const auto deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            if (Logs().find(needle) != std::string::npos) return true;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The length of each value of the key the players' records hold.
    std::vector<int> StoredLengths(const char* key) const {
        std::vector<int> lengths;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "data")) {
            if (e.path().filename() != "prefsdb.dat") continue;
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT length(value) FROM userpairs WHERE key = ?", -1, &st,
                                       nullptr) == SQLITE_OK) {
                    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
                    while (sqlite3_step(st) == SQLITE_ROW) lengths.push_back(sqlite3_column_int(st, 0));
                }
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
        }
        return lengths;
    }

    fs::path root;
    fs::path program;
    int ended = -1;
};

// The event loops for good (no run limit): SIGTERM, as a kill or a log-out
// sends it, still ends the program, through its quit path: the loop is
// stopped, the window closes as a player closes it, and the place and the
// player's record are saved.
TEST_F(RunawayEventEndToEnd, SigtermEndsTheProgramWhileAnEventNeverEnds) {
    const pid_t child = Start("runaway", {"--multiple", "options=scriptrunlimit=0"});
    ASSERT_GT(child, 0);
    const bool looping =
        WaitForLog(child, "ActivateLayerNow: no layer 'runaway-begins'", std::chrono::minutes(8));
    if (!looping) kill(child, SIGKILL);
    ASSERT_TRUE(looping) << "status " << ended << "\n" << Report() << "\n" << Logs();

    const auto sent = Clock::now();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const int status = test::WaitChild(child, std::chrono::minutes(2));
    std::printf("SIGTERM to the end of the program: %.2f s\n",
                std::chrono::duration<double>(Clock::now() - sent).count());
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log;
    EXPECT_NE(report.find("event runaway "), std::string::npos) << report;
    EXPECT_NE(report.find("ended gone gone"), std::string::npos) << report;
    EXPECT_EQ(CountIn(log, "SIGTERM: the program ends as when its window is closed."), 1u) << log;
    EXPECT_EQ(CountIn(log, "location01.lua: events.runaway, asked for by GameplayActivateEvent in scene '"),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "': events.runaway:1: script stopped: the program is quitting\n"), 1u) << log;
    // The player's record and the place, written as the program ended.
    const std::vector<int> playerdata = StoredLengths("playerdata");
    ASSERT_EQ(playerdata.size(), 1u) << log;
    EXPECT_GE(playerdata[0], 28);
    const std::vector<int> gamedata = StoredLengths("gamedata");
    ASSERT_EQ(gamedata.size(), 1u) << log;
    EXPECT_GT(gamedata[0], 1) << "the place's state, not an emptied value";
}

// With a run limit, the event that never ends is stopped after it with one
// line that names the event, the scene and the place's file; the place
// plays on: Escape brings the pause, and "To the menu" leads out of it.
TEST_F(RunawayEventEndToEnd, AnEventThatRunsPastTheLimitIsStoppedAndThePlacePlaysOn) {
    const pid_t child = Start("runawayplay", {"--multiple", "options=scriptrunlimit=2"});
    ASSERT_GT(child, 0);
    const int status = test::WaitChild(child, std::chrono::minutes(8));
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log;
    for (const char* screen : {"screen play location", "event runaway ", "screen afterrunaway location",
                               "screen playpause playpause", "screen back mainmenu"})
        EXPECT_EQ(CountIn(report, screen), 1u) << screen << "\n" << report;
    EXPECT_EQ(CountIn(log, "location01.lua: events.runaway, asked for by GameplayActivateEvent in scene '"),
              1u)
        << log;
    EXPECT_EQ(CountIn(log, "': events.runaway:1: script stopped: it ran "), 1u) << log;
    EXPECT_EQ(CountIn(log, " without yielding (the limit is 2 s)\n"), 1u) << log;
    EXPECT_EQ(CountIn(log, "script stopped"), 1u) << "one line\n" << log;
}

}  // namespace
