// A place whose event never ends (`while true do end`, or an error handler
// that loops, or a loop that copies a long string or grows a table at each
// turn), played on the real program and our content: a harness walks into
// the first place as a new player and asks for the event. A SIGTERM still
// ends the program through its quit path, with the place saved; an event
// that runs past the run limit (or the memory limit) is stopped with one
// line naming it, and the place plays on, however long the native calls of
// its build take.
// Where nothing can stop the script (a __gc that loops: Lua runs it
// without hooks), a SIGTERM still ends the program a few seconds later,
// with one line, and "Continue" brings back the place as last saved.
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

// The events the copy of the first place adds; each logs
// "ActivateLayerNow: no layer '<name>-begins'" as it starts.
const char* const kRunawayEvents[][2] = {
    {"runaway", "ActivateLayerNow('runaway' .. '-begins') while true do end"},
    {"xpcallrunaway",
     "ActivateLayerNow('xpcallrunaway' .. '-begins') "
     "xpcall(function() while true do end end, function() while true do end end)"},
    {"gchang",
     "ActivateLayerNow('gchang' .. '-begins') local p = newproxy(true) "
     "getmetatable(p).__gc = function() while true do end end p = nil collectgarbage()"},
    // A few thousand instructions a second, each a copy or a table grown.
    {"stringrunaway",
     "ActivateLayerNow('stringrunaway' .. '-begins') local s = '' while true do s = s .. 'x' end"},
    {"copyrunaway",
     "ActivateLayerNow('copyrunaway' .. '-begins') "
     "local big = string.rep('x', 2^20) while true do local t = big .. 'y' end"},
    {"tablerunaway",
     "ActivateLayerNow('tablerunaway' .. '-begins') local t = {} while true do t[#t + 1] = 1 end"},
    // Loops over the game's functions, whose work is native; loops inside
    // coroutines the event made, and inside an event it asked for. What
    // follows a stop would log "no layer '<name>-after'".
    {"loopshowscene", "while true do ShowScene('greengrotto') end"},
    {"loopzoom", "while true do ShowSceneZoom('greengrotto') end"},
    {"loopaddevent", "while true do AddEventToScene('quiet', 'crystalcavern') end"},
    {"loopnames", "local i = 0 while true do i = i + 1 ActivateEvent('nosuch' .. i) end"},
    {"loopline", "while true do ShowConversation('ysolde_call_1') end"},
    {"loopitem", "while true do ActivateInventory('amberspire') end"},
    {"looplayer", "while true do ActivateLayer('pathmended') DeactivateLayer('pathmended') end"},
    {"loopjournal", "while true do ActivateJournalEntry('loc01_journal_spire') end"},
    {"loopsound", "while true do ActivateSound('grotto_ambience') DeactivateSound('grotto_ambience') end"},
    {"loopcoroutine",
     "local co = coroutine.create(function() while true do end end) coroutine.resume(co) "
     "ActivateLayerNow('loopcoroutine' .. '-after')"},
    {"loopcoco",
     "coroutine.resume(coroutine.create(function() coroutine.resume(coroutine.create(function() "
     "while true do ShowScene('greengrotto') end end)) ActivateLayerNow('loopcoco' .. '-after') end)) "
     "ActivateLayerNow('loopcoco' .. '-after')"},
    {"loopnested", "ActivateEvent('innerloop') ActivateLayerNow('loopnested' .. '-after')"},
    {"innerloop", "while true do end"},
    {"quiet", "local x = 1"},
    // Heavy events that end.
    {"arithmetic",
     "local s = 0 for i = 1, 20e6 do s = s + i % 7 end ActivateLayerNow('arithmetic' .. '-ended')"},
    {"scenechanges",
     "for i = 1, 1000 do ShowScene('crystalcavern') ShowScene('greengrotto') end "
     "ActivateLayerNow('scenechanges' .. '-ended')"},
    {"manyscenechanges",
     "for i = 1, 150000 do ShowScene('crystalcavern') ShowScene('greengrotto') end "
     "ActivateLayerNow('manyscenechanges' .. '-ended')"},
    {"bigtable", "local t = {} for i = 1, 500000 do t[i] = i end ActivateLayerNow('bigtable' .. '-ended')"},
};

// A native call in the main script's build of the place that takes longer
// than the run limit of the tests below (the harness's HarnessStall).
constexpr int kStallMs = 3000;

std::string Begins(const std::string& event) {
    return "ActivateLayerNow: no layer '" + event + "-begins'";
}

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
        program = CopyProgram(false);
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

    // The program and its harnesses in a folder of their own, with our
    // content; the first place's description also has the events above,
    // and with stall, as the main script reads it, it waits kStallMs in
    // a native call.
    fs::path CopyProgram(bool stall) {
        const fs::path folder = root / "program";
        const fs::path built = fs::path(ZV_VELMORA).parent_path();
        const fs::path place = "scripts/locations/location01.lua";
        if (!fs::exists(folder)) {
            fs::create_directories(folder);
            fs::copy_file(ZV_VELMORA, folder / "velmora");
            for (const char* harness : {ZV_MENU_HARNESS, ZV_SAVE_HARNESS})
                fs::copy_file(built / harness, folder / harness);
            LinkTree(built / "assets", folder / "assets", place);
        }
        std::ifstream in(built / "assets" / place);
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream out(folder / "assets" / place);
        out << text.str() << "\n";
        for (const auto& event : kRunawayEvents)
            out << "gameplayinstructions.events." << event[0] << " = [==[" << event[1] << "]==]\n";
        if (stall) out << "if HarnessStall then HarnessStall(" << kStallMs << ") end\n";
        return folder / "velmora";
    }

    // Replaces a file of the copy's content with text: the linked folders on
    // the way down become folders of links.
    void ReplaceContent(const fs::path& relative, const std::string& text) {
        fs::path at = root / "program" / "assets";
        for (const fs::path& part : relative.parent_path()) {
            at /= part;
            if (!fs::is_symlink(at)) continue;
            const fs::path target = fs::read_symlink(at);
            fs::remove(at);
            fs::create_directories(at);
            for (const fs::directory_entry& e : fs::directory_iterator(target))
                fs::create_symlink(fs::canonical(e.path()), at / e.path().filename());
        }
        at /= relative.filename();
        std::string original;
        if (fs::exists(at)) {
            std::ifstream in(at);
            original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            fs::remove(at);
        }
        std::ofstream(at) << original << "\n" << text;
    }

    pid_t Start(const std::string& action, const std::vector<std::string>& args,
                const std::string& event = "runaway") {
        test::HarnessedRun run(root, ZV_MENU_HARNESS, root / "report.txt", action);
        run.env.push_back({"ZV_HARNESS_EVENT", event});
        return test::StartHarnessed(run, program, args);
    }

    // The save harness doing action (SaveHarness.cpp), its report in its
    // own file.
    pid_t StartSaved(const std::string& action, const std::vector<std::string>& args,
                     const fs::path& report) {
        return test::StartHarnessed(test::HarnessedRun(root, ZV_SAVE_HARNESS, root / report, action), program,
                                    args);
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

    std::string Report(const fs::path& file = "report.txt") const {
        std::ifstream in(root / file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // What follows prefix on its line of the report, or "(none)".
    std::string ReportLine(const fs::path& file, const std::string& prefix) const {
        std::ifstream in(root / file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "(none)";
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
    const bool looping = WaitForLog(child, Begins("runaway"), test::kProgramRunBound);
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

// With a run limit, an event that never ends is stopped after it with one
// line that names the event, the scene and the place's file; the place
// plays on: Escape brings the pause, and "To the menu" leads out of it.
// The main script's build of the place waits in a native call for longer
// than the limit: that time is not the script's, and nothing of the build
// is stopped.
class RunawayEvents : public RunawayEventEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunawayEvents, AreStoppedAfterTheLimitAndThePlacePlaysOn) {
    const std::string event = GetParam();
    program = CopyProgram(true);
    const pid_t child = Start("runawayplay", {"--multiple", "options=scriptrunlimit=2"}, event);
    ASSERT_GT(child, 0);
    const int status = test::WaitChild(child, test::kProgramRunBound);
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log;
    for (const std::string& screen : std::vector<std::string>{
             "screen play location", "event " + event + " ", "screen afterrunaway location",
             "screen playpause playpause", "screen back mainmenu"})
        EXPECT_EQ(CountIn(report, screen), 1u) << screen << "\n" << report;
    EXPECT_EQ(
        CountIn(log, "location01.lua: events." + event + ", asked for by GameplayActivateEvent in scene '"),
        1u)
        << log;
    EXPECT_EQ(CountIn(log, "': events." + event + ":1: script stopped: it ran "), 1u) << log;
    EXPECT_EQ(CountIn(log, " without yielding (the limit is 2 s)\n"), 1u) << log;
    EXPECT_EQ(CountIn(log, "script stopped"), 1u) << "one line\n" << log;
}

INSTANTIATE_TEST_SUITE_P(FirstPlace, RunawayEvents, ::testing::Values("runaway", "xpcallrunaway"));

// Events that copy a long string or grow a table at each turn, one after
// the other in one run of the program: each is stopped with one line after
// about the limit's processor time (a table may reach the memory limit
// first), the place plays on, and the program's memory grows by less than
// twice the memory limit of a script's state.
TEST_F(RunawayEventEndToEnd, HeavyEventsAreStoppedAndThePlacePlaysOn) {
    const std::vector<std::string> events = {"stringrunaway", "copyrunaway", "tablerunaway"};
    constexpr double kLimit = 2;
    const pid_t child = Start("runawayplay", {"--multiple", "options=scriptrunlimit=2"},
                              "stringrunaway,copyrunaway,tablerunaway");
    ASSERT_GT(child, 0);
    const int status = test::WaitChild(child, test::kProgramRunBound);
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log;
    for (const char* screen : {"screen play location", "screen afterrunaway location",
                               "screen playpause playpause", "screen back mainmenu"})
        EXPECT_EQ(CountIn(report, screen), 1u) << screen << "\n" << report;
    for (const std::string& event : events) {
        EXPECT_EQ(CountIn(report, "event " + event + " "), 1u) << report;
        EXPECT_EQ(CountIn(log, "location01.lua: events." + event +
                                   ", asked for by GameplayActivateEvent in scene '"),
                  1u)
            << log;
        EXPECT_EQ(CountIn(log, "': events." + event + ":1: script stopped: "), 1u) << log;
    }
    EXPECT_EQ(CountIn(log, "script stopped"), events.size()) << "one line each\n" << log;

    // Before each event and at the step after the last: the peak resident
    // memory (kB) and the processor time of the process (ns).
    std::vector<std::pair<long, long long>> usage;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        long kb = 0;
        long long ns = 0;
        if (std::sscanf(line.c_str(), "usage %ld %lld", &kb, &ns) == 2) usage.push_back({kb, ns});
    }
    ASSERT_EQ(usage.size(), events.size() + 1) << report;
    for (size_t i = 0; i < events.size(); ++i) {
        const double cpu = double(usage[i + 1].second - usage[i].second) * 1e-9;
        std::printf("%s: %.2f s of processor time to the next step, peak memory %ld MB\n", events[i].c_str(),
                    cpu, usage[i + 1].first / 1024);
        EXPECT_LT(cpu, 4 * kLimit) << events[i];
    }
#ifndef ZV_SANITIZE
    // (The sanitizer's allocator keeps freed blocks and their shadow: what
    // it holds says nothing of the scripts'.)
    constexpr long kMemoryLimitKb = 64 * 1024;
    EXPECT_LT(usage.back().first - usage.front().first, 2 * kMemoryLimitKb) << report;
#endif
}

// What the report gives before each event and at the step after the last:
// the peak resident memory (kB), the processor time of the process (ns) and
// what its allocator holds handed out (kB).
struct Step {
    long peakKb = 0;
    long long cpuNs = 0;
    long heldKb = 0;
};
std::vector<Step> Usage(const std::string& report) {
    std::vector<Step> usage;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        Step step;
        if (std::sscanf(line.c_str(), "usage %ld %lld %ld", &step.peakKb, &step.cpuNs, &step.heldKb) == 3)
            usage.push_back(step);
    }
    return usage;
}

// One run of the program, one rule over the ways in, both sides. Events
// whose loops call the game's functions (a scene changed or zoomed to, an
// event queued or asked for by ever new names, a line, an item, a layer, a
// journal entry, a sound), or loop in a coroutine the event made (or one
// that coroutine made), or in an event they ask for, and a particle effect
// of the place (the HUD's hint meter) whose update never ends once it has
// run a while: each is stopped with one line that names it within a few
// times the limit's processor time, nothing after the stop runs, the
// program's memory stays bounded, the stopped effect is not run again, and
// the place plays on. Heavy events that end (20 M turns of arithmetic,
// 2,000 scene changes, 300,000 of them, a table of 500,000 entries built
// once) run to their end, and the changes they asked for leave no long
// frames behind them.
TEST_F(RunawayEventEndToEnd, GameFunctionLoopsAreStoppedAndThePlacePlaysOn) {
    const std::vector<std::string> stopped = {"loopshowscene", "loopzoom",      "loopaddevent", "loopnames",
                                              "loopline",      "loopitem",      "looplayer",    "loopjournal",
                                              "loopsound",     "loopcoroutine", "loopcoco",     "loopnested"};
    const std::vector<std::string> ending = {"arithmetic", "scenechanges", "manyscenechanges", "bigtable"};
    std::vector<std::string> events = stopped;
    events.insert(events.end(), ending.begin(), ending.end());
    constexpr double kLimit = 2;
    std::string list;
    for (const std::string& e : events) list += (list.empty() ? "" : ",") + e;
    ReplaceContent("scripts/particles/hintmeter.lua",
                   "local original = Update local calls = 0\n"
                   "function Update(seconds) calls = calls + 1 if calls == 20 then while true do end end "
                   "original(seconds) end\n");
    const pid_t child = Start("runawayplay", {"--multiple", "options=scriptrunlimit=2"}, list);
    ASSERT_GT(child, 0);
    const int status = test::WaitChild(child, test::kProgramRunBound);
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log.substr(0, 20000);
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log.substr(0, 20000);
    for (const char* screen : {"screen play location", "screen afterrunaway location",
                               "screen playpause playpause", "screen back mainmenu"})
        EXPECT_EQ(CountIn(report, screen), 1u) << screen << "\n" << report;
    for (const std::string& event : events) EXPECT_EQ(CountIn(report, "event " + event + " "), 1u) << report;
    for (const std::string& event : stopped) {
        // The event stopped inside another is said once, by the inner one.
        const std::string said = event == "loopnested"
                                     ? "events.innerloop, asked for by events.loopnested ("
                                     : "events." + event + ", asked for by GameplayActivateEvent";
        EXPECT_EQ(CountIn(log, said), 1u) << event;
        EXPECT_EQ(CountIn(log, "no layer '" + event + "-after'"), 0u) << event;
    }
    for (const std::string& event : ending)
        EXPECT_EQ(CountIn(log, "no layer '" + event + "-ended'"), 1u) << event;
    // One line each, and one for the effect.
    EXPECT_EQ(CountIn(log, "script stopped"), stopped.size() + 1) << log.substr(0, 20000);
    EXPECT_EQ(CountIn(log, "\twhen running Update of scripts/particles/hintmeter.lua; the effect ends\n"), 1u)
        << log.substr(0, 20000);
    EXPECT_EQ(CountIn(log, "Particle script"), 0u) << "no other script meets a stop";
    EXPECT_EQ(CountIn(log, "<nil>"), 0u);

    const std::vector<Step> usage = Usage(report);
    ASSERT_EQ(usage.size(), events.size() + 1) << report;
    for (size_t i = 0; i < events.size(); ++i) {
        const double cpu = double(usage[i + 1].cpuNs - usage[i].cpuNs) * 1e-9;
        std::printf("%s: %.2f s of processor time to the next step, peak memory %ld MB, held %ld MB\n",
                    events[i].c_str(), cpu, usage[i + 1].peakKb / 1024, usage[i + 1].heldKb / 1024);
        EXPECT_LT(cpu, 4 * kLimit) << events[i];
    }
    constexpr long kMemoryLimitKb = 64 * 1024;
    // What a stopped run made is not kept: twelve runs stopped at up to
    // twice the memory limit each leave the program holding less than the
    // limit more (the scenes' pictures loaded on the way among it).
    EXPECT_LT(usage.back().heldKb - usage.front().heldKb, kMemoryLimitKb) << report;
#ifndef ZV_SANITIZE
    // Twice the memory limit of growth stops a run; a look comes every 10 ms.
    EXPECT_LT(usage.back().peakKb - usage.front().peakKb, 3 * kMemoryLimitKb) << report;
#endif
}

// A window-script command that never ends, run by the front end as
// Escape's pause is: on the place, in the pause and on the menu. Each is
// stopped at the command with one line, and the front end's loop goes on:
// Escape brings the pause, its "Resume" and "To the menu" answer, and so
// does the menu's help.
TEST_F(RunawayEventEndToEnd, StoppedCommandsLeaveTheFrontEndAnswering) {
    const pid_t child = Start("runawaycommands", {"--multiple", "options=scriptrunlimit=2"});
    ASSERT_GT(child, 0);
    const int status = test::WaitChild(child, test::kProgramRunBound);
    const std::string report = Report(), log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << report << "\n" << log.substr(0, 20000);
    EXPECT_EQ(WEXITSTATUS(status), 0) << report << "\n" << log.substr(0, 20000);
    for (const char* screen :
         {"screen play location", "screen afterplace location", "screen pause playpause",
          "screen afterpause playpause", "screen resumed location", "screen pauseagain playpause",
          "screen menu mainmenu", "screen aftermenu mainmenu", "screen help help", "screen back mainmenu"})
        EXPECT_EQ(CountIn(report, screen), 1u) << screen << "\n" << report;
    EXPECT_EQ(CountIn(report, "event command "), 3u) << report;
    EXPECT_EQ(CountIn(log, "script stopped"), 3u) << "one line each\n" << log.substr(0, 20000);
    EXPECT_EQ(CountIn(log, "when running a command in WaitForMessage"), 3u) << log.substr(0, 20000);
    const std::vector<Step> usage = Usage(report);
    ASSERT_EQ(usage.size(), 6u) << report;
    for (size_t i = 0; i < usage.size(); i += 2) {
        const double cpu = double(usage[i + 1].cpuNs - usage[i].cpuNs) * 1e-9;
        std::printf("command %zu: %.2f s of processor time to the next step\n", i / 2, cpu);
        EXPECT_LT(cpu, 4 * 2.0);
    }
}

struct QuitCase {
    const char* event;
    int exitCode;
    // The line that says how the program ended.
    const char* line;
};

class AQuitWhileAnEventRuns : public RunawayEventEndToEnd, public ::testing::WithParamInterface<QuitCase> {};

// The place is saved in the crystal cavern, then an event that never ends
// runs (no run limit), and SIGTERM comes. An error handler that loops is
// stopped like the event and the program ends through its quit path; a
// __gc that loops cannot be stopped, and the program ends a few seconds
// later all the same, with its line and without its quit path. Either way,
// "Continue" brings the place back as it was saved.
TEST_P(AQuitWhileAnEventRuns, EndsTheProgramAndContinueBringsBackThePlace) {
    const QuitCase& c = GetParam();
    const pid_t child = StartSaved(std::string("cavern:event=") + c.event,
                                   {"--multiple", "options=scriptrunlimit=0"}, "first.txt");
    ASSERT_GT(child, 0);
    const bool looping = WaitForLog(child, Begins(c.event), test::kProgramRunBound);
    if (!looping) kill(child, SIGKILL);
    ASSERT_TRUE(looping) << "status " << ended << "\n" << Report("first.txt") << "\n" << Logs();
    const std::string reached = ReportLine("first.txt", "reached cavern ");

    const auto sent = Clock::now();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    // A program that does not end by itself is killed at the bound.
    const int status = test::WaitChild(child, std::chrono::minutes(3));
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("SIGTERM to the end of the program: %.2f s\n", took);
    const std::string log = Logs();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << log;
    EXPECT_EQ(CountIn(log, c.line), 1u) << log;
    EXPECT_EQ(CountIn(log, "SIGTERM: "), 1u) << "one line for the signal\n" << log;

    const pid_t again = StartSaved("restored", {"--multiple"}, "second.txt");
    ASSERT_GT(again, 0);
    const int second = test::WaitChild(again, test::kProgramRunBound);
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second << "\n" << Report("second.txt");
    EXPECT_EQ(reached.rfind("scene=crystalcavern ", 0), 0u) << reached;
    EXPECT_EQ(ReportLine("second.txt", "restored "), reached) << Report("second.txt");
}

INSTANTIATE_TEST_SUITE_P(
    FirstPlace, AQuitWhileAnEventRuns,
    ::testing::Values(
        QuitCase{"xpcallrunaway", 0, "': events.xpcallrunaway:1: script stopped: the program is quitting\n"},
        QuitCase{"gchang", 1,
                 "SIGTERM: the program has not answered for 5 s (a script or a native call keeps it "
                 "busy); it ends now, with what it saved at its last settled step.\n"}),
    [](const auto& info) { return std::string(info.param.event); });

}  // namespace
