// A script that never gives control back is stopped: after the run limit,
// or soon after the program is asked to quit. The limit counts the run's
// work, its instructions and the processor time they take, its native
// calls included: neither the time a coroutine waits in a yield nor a wait
// for outside work (a picture decoded for it) counts. A script that builds
// without end, or makes its native calls keep more and more, is stopped at
// the memory limit. An error handler of the script's own cannot keep a
// stopped run going. A stop is the run's: it ends the run (whatever
// coroutine of it was running) or the boundary it leaves, no other script
// meets it, and it is said in one line.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/TOutsideWait.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TScriptWatch.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/core/script/lua/DeepPatternSupport.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

class ScriptWatch : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        TScriptWatch::SetRunLimit(kLimit);
        TScriptWatch::ClearQuitRequest();
    }
    void TearDown() override {
        TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
        TScriptWatch::SetMemoryLimit(TScriptWatch::kDefaultMemoryLimit);
        TScriptWatch::SetQuitProbe(nullptr);
        TScriptWatch::ClearQuitRequest();
        ScriptFixture::TearDown();
    }
    // The state still runs Lua as before (under the usual limit: a busy
    // machine may hold the run up longer than the cases' short one).
    void ExpectUsable() {
        TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
        ASSERT_EQ(script->DoLuaString("after = 6 * 7"), 0) << Log();
        EXPECT_EQ(Number("after"), 42);
    }
    static constexpr double kLimit = 0.2;
};

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct RunawayCase {
    const char* name;
    const char* text;
};

class Runaways : public ScriptWatch, public ::testing::WithParamInterface<RunawayCase> {};

// Each is stopped with one error whose text says why; the state goes on.
TEST_P(Runaways, AreStoppedAfterTheLimit) {
    str error;
    const int status = script->DoLuaString(GetParam().text, "events.loop", &error);
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_EQ(error.Find("events.loop:"), 0) << error.CStr();
    // Its place once, however many coroutines it came through.
    EXPECT_EQ(std::string(error.CStr()).find("events.loop:", 1), std::string::npos) << error.CStr();
    EXPECT_NE(std::string(error.CStr()).find("script stopped: it ran "), std::string::npos) << error.CStr();
    EXPECT_NE(std::string(error.CStr()).find("without yielding (the limit is 0.2 s)"), std::string::npos)
        << error.CStr();
    EXPECT_EQ(lua_gettop(L), 0);
    ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Script, Runaways,
    ::testing::Values(
        RunawayCase{"Loop", "while true do end"},
        RunawayCase{"PcallInALoop", "while true do pcall(function() while true do end end) end"},
        RunawayCase{"LuaCoroutine", "local co = coroutine.wrap(function() while true do end end) co()"},
        RunawayCase{"WrappedInAWrappedCoroutine",
                    "coroutine.wrap(function() coroutine.wrap(function() while true do end end)() end)()"},
        RunawayCase{"PcallOfNewLuaCoroutines",
                    "while true do pcall(coroutine.wrap(function() while true do end end)) end"},
        RunawayCase{"DeepRecursion",
                    "local function f(n) if n > 0 then return f(n - 1) end while true do "
                    "end end f(150)"},
        // The pattern functions work in native code, where no count hook
        // comes: they look at the run themselves.
        RunawayCase{"PatternFind", "string.find(string.rep('a', 20000), '.-.-.-.-b')"},
        RunawayCase{"PatternMatch", "local s = string.rep('a', 20000) s:match('.*.*.*.*b')"},
        RunawayCase{"PatternGsub", "string.gsub(string.rep('a', 20000), '(a-)(a-)(a-)b', '%2')"},
        RunawayCase{"PatternGmatch", "for w in string.gmatch(string.rep('a', 20000), '.-.-.-.-b') do end"},
        RunawayCase{"PatternInAPcall",
                    "while true do pcall(string.find, string.rep('a', 20000), '.-.-.-.-b') end"},
        // Each 'a?' calls the rest of the pattern: 5,000 deep, and trying
        // every way to leave an 'a' out before the 'b'.
        RunawayCase{"DeepPatternThatBacktracks",
                    "string.match(string.rep('a', 5000), string.rep('a?', 5000) .. 'b')"},
        // A long text with no special character tried at every place.
        RunawayCase{"GsubOfALongLiteral",
                    "string.gsub(string.rep('a', 2^20), string.rep('a', 2^19) .. 'b', '')"},
        RunawayCase{"GmatchOfALongLiteral",
                    "for w in string.gmatch(string.rep('a', 2^20), string.rep('a', 2^19) .. 'b') do end"},
        RunawayCase{"MatchOfALongLiteral",
                    "string.match(string.rep('a', 2^20), string.rep('a', 2^19) .. 'b')"}),
    [](const auto& info) { return std::string(info.param.name); });

// The deepest pattern of deepest(), made to try every way of leaving an 'a' out
// before a 'b': it works at the end of the stack until it is stopped.
constexpr const char* kBacktrackAtTheEnd = "string.match(string.rep('a', n), string.rep('a?', n) .. 'b')";

// A stop raised at the deepest a match can go, on the program's own stack,
// is raised and said like any other.
TEST_F(ScriptWatch, AMatchThatBacktracksAtTheEndOfTheStackIsStopped) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    ASSERT_EQ(script->DoLuaString(kDeepest), 0) << Log();
    ASSERT_EQ(script->DoLuaString("n = deepest()"), 0) << Log();
    std::printf("%.0f items deep on the program's stack\n", Number("n"));
    EXPECT_GE(Number("n"), 50000);
    TScriptWatch::SetRunLimit(kLimit);
    str error;
    EXPECT_EQ(script->DoLuaString(kBacktrackAtTheEnd, "events.loop", &error), LUA_ERRRUN);
    EXPECT_EQ(std::string(error.CStr()).find("events.loop:1: script stopped: it ran "), 0u) << error.CStr();
    ExpectUsable();
}

// The same on a script coroutine's stack: the stop ends the coroutine, and
// the log says it.
TEST_F(ScriptWatch, AMatchThatBacktracksAtTheEndOfACoroutinesStackIsStopped) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    ASSERT_EQ(script->DoLuaString(kDeepest), 0) << Log();
    const std::string chunk = std::string("return function() n = deepest() coroutine.yield() ") +
                              kBacktrackAtTheEnd + " after = 1 end";
    ASSERT_EQ(script->DoLuaString(chunk.c_str()), 0) << Log();
    ASSERT_TRUE(script->IsSuspended()) << Log();
    std::printf("%.0f items deep on a coroutine's stack\n", Number("n"));
    EXPECT_GE(Number("n"), 50000);
    TScriptWatch::SetRunLimit(kLimit);
    const int result = script->Resume(0);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, LUA_YIELD);
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(Number("after"), 0);
    EXPECT_EQ(CountOf(Log(), "script stopped: it ran "), 1u) << Log();
    ExpectUsable();
}

// An empty string repeated two billion times is empty at once: a loop of
// them is no work to stop (the library's own loop worked seconds unseen in
// each call, and the run was stopped at its first look).
TEST_F(ScriptWatch, AnEmptyStringRepeatedIsNoWork) {
    str error;
    EXPECT_EQ(script->DoLuaString(
                  "n, size = 0, 0 for i = 1, 200 do n = n + 1 size = size + #string.rep('', 2^31 - 1) end",
                  "events.rep", &error),
              0)
        << error.CStr();
    EXPECT_EQ(Number("n"), 200);
    EXPECT_EQ(Number("size"), 0);
}

// A script coroutine (a fiber of its own) that loops: its resume is
// stopped, the coroutine ends with the error, and the script runs on.
TEST_F(ScriptWatch, ACoroutineThatLoopsIsStoppedAndEnds) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() started = 1 while true do end end"),
              0);
    ASSERT_TRUE(script->IsSuspended());
    TScriptWatch::SetRunLimit(kLimit);
    const int result = script->Resume(0);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, LUA_YIELD);
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(script->GetNestedScript(), nullptr);
    EXPECT_EQ(Number("started"), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("script stopped: it ran "), std::string::npos) << log;
    ExpectUsable();
}

// A coroutine that works a little at every resume and waits in between runs
// as long as it likes: only the time between a resume and its yield counts.
// The limit here is long enough that a busy machine's pauses in a resume
// stay under it; the waits add up to well over it.
TEST_F(ScriptWatch, TheTimeACoroutineWaitsInAYieldDoesNotCount) {
    constexpr double kLongLimit = 1.0;
    TScriptWatch::SetRunLimit(kLongLimit);
    ASSERT_EQ(
        script->DoLuaString("return function() while true do coroutine.yield() rounds = (rounds or 0) + 1 "
                            "end end"),
        0);
    const auto begin = std::chrono::steady_clock::now();
    int rounds = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::duration<double>(2.5 * kLongLimit)) {
        // The time passing while it waits is the case itself, not a wait for a state.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(script->Resume(0), LUA_YIELD) << Log();
        ++rounds;
    }
    EXPECT_EQ(Number("rounds"), rounds);
    EXPECT_EQ(Log().find("script stopped"), std::string::npos) << Log();
}

// Asked to quit, a run that goes on is stopped even without a limit; runs
// that end by themselves are not touched.
TEST_F(ScriptWatch, AQuitRequestStopsARunThatGoesOn) {
    TScriptWatch::SetRunLimit(0);
    int probes = 0;
    TScriptWatch::SetQuitProbe([&] { return ++probes >= 2; });
    str error;
    EXPECT_EQ(script->DoLuaString("while true do end", "events.loop", &error), LUA_ERRRUN);
    EXPECT_GE(probes, 2);
    EXPECT_TRUE(TScriptWatch::IsQuitRequested());
    EXPECT_NE(std::string(error.CStr()).find("events.loop:1: script stopped: the program is quitting"),
              std::string::npos)
        << error.CStr();
    // The program's quit path runs scripts of its own: they finish.
    ASSERT_EQ(script->DoLuaString("local s = 0 for i = 1, 20000 do s = s + i end total = s"), 0) << Log();
    EXPECT_EQ(Number("total"), 200010000.0);
}

// A quit request from a signal handler: only a flag is set, and the run
// that is going on sees it.
TEST_F(ScriptWatch, AQuitRequestedBeforeTheRunStopsItToo) {
    TScriptWatch::SetRunLimit(0);
    TScriptWatch::RequestQuit();
    str error;
    EXPECT_EQ(script->DoLuaString("while true do end", "events.loop", &error), LUA_ERRRUN);
    EXPECT_NE(std::string(error.CStr()).find("the program is quitting"), std::string::npos) << error.CStr();
}

// The quit probe looks at the window system: a run on another thread never
// asks it, and its run limit holds there all the same.
TEST_F(ScriptWatch, AnotherThreadsRunDoesNotAskTheProbe) {
    std::atomic<int> probes{0};
    TScriptWatch::SetQuitProbe([&] {
        ++probes;
        return false;
    });
    int status = -1;
    std::string error;
    std::thread other([&] {
        TScript own;
        str message;
        status = own.DoLuaString("while true do end", "events.loop", &message);
        error = message.CStr();
    });
    other.join();
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_NE(error.find("script stopped: it ran "), std::string::npos) << error;
    EXPECT_EQ(probes.load(), 0);
}

// A native function in the middle: the run is the outermost entry, and a
// nested script call inside it neither restarts its count nor ends it.
int RunNested(lua_State* L) {
    TScript* self = TScript::FromState(L);
    self->DoLuaString(luaL_checkstring(L, 1));
    return 0;
}

TEST_F(ScriptWatch, ANestedCallBelongsToTheOuterRun) {
    // Each turn parses a chunk: a smaller limit keeps the case short.
    TScriptWatch::SetRunLimit(0.02);
    LuaBinding::RegisterRaw(L, "RunNested", &RunNested);
    str error;
    EXPECT_EQ(script->DoLuaString("while true do RunNested('x = (x or 0) + 1') end", "events.outer", &error),
              LUA_ERRRUN);
    EXPECT_NE(std::string(error.CStr()).find("events.outer:1: script stopped"), std::string::npos)
        << error.CStr();
    EXPECT_GT(Number("x"), 0);
    ExpectUsable();
}

// One stop, one line: a loop in a nested run (an event asked for by another)
// is said once, by the first that says it, not again by the outer run.
TEST_F(ScriptWatch, AStopInsideANestedRunIsSaidOnce) {
    LuaBinding::RegisterRaw(L, "RunNested", &RunNested);
    EXPECT_EQ(script->DoLuaString("RunNested('while true do end') after = 1"), LUA_ERRRUN);
    EXPECT_EQ(CountOf(Log(), "script stopped"), 1u) << Log();
    EXPECT_EQ(Number("after"), 0);
    ExpectUsable();
}

// A native call that takes long (a picture loaded from a busy disk, a
// screen built on a loaded machine), as many times as the script likes.
std::atomic<int> gStallMs{0};
int Stall(lua_State*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gStallMs.load()));
    return 0;
}

// A native call that waits without working (a file read from a busy disk)
// takes no processor time: a run whose native calls wait longer than the
// limit ends as it would without them.
TEST_F(ScriptWatch, ANativeCallThatWaitsDoesNotCount) {
    LuaBinding::RegisterRaw(L, "Stall", &Stall);
    gStallMs = int(2000 * kLimit);
    str error;
    EXPECT_EQ(script->DoLuaString("Stall() local s = 0 for i = 1, 1000 do s = s + i end Stall() total = s",
                                  "events.build", &error),
              0)
        << error.CStr();
    EXPECT_EQ(Number("total"), 500500.0);
    EXPECT_EQ(Log().find("script stopped"), std::string::npos) << Log();
}

// The processor time a thread has taken, in seconds.
double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The instructions the stop's error says the run had done ("<n>
// instructions"), or -1.
double InstructionsSaid(const std::string& error) {
    const size_t at = error.find(" instructions");
    size_t from = at;
    while (from != std::string::npos && from > 0 && std::isdigit(static_cast<unsigned char>(error[from - 1])))
        --from;
    if (at == std::string::npos || from == at) return -1;
    return std::strtod(error.c_str() + from, nullptr);
}

// A loop that never ends is stopped after the same work whatever its native
// calls wait: after the limit's instructions, or once its thread has spent
// the limit's processor time (how much of the loop that is depends on the
// machine and its load); never after the limit's time in waits. The loop
// waits 20 ms every 10,000 turns, more than the 50 ms limit in all after
// 30,000 turns, and is judged by the work the watch counts and by the
// processor time of its thread, not by the clock.
TEST_F(ScriptWatch, AnEndlessLoopIsStoppedAfterTheSameWorkHoweverSlowItsNativeCalls) {
    constexpr double kShortLimit = 0.05;
    constexpr int kTurnsAWait = 10000;
    TScriptWatch::SetRunLimit(kShortLimit);
    LuaBinding::RegisterRaw(L, "Stall", &Stall);
    clockid_t clock{};
    ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &clock), 0);
    const double budget = kShortLimit * TScriptWatch::kInstructionsPerSecond;
    for (int slow = 0; slow < 2; ++slow) {
        SCOPED_TRACE(slow ? "native calls that wait" : "native calls that return at once");
        gStallMs = slow ? 20 : 0;
        str error;
        const double start = CpuSeconds(clock);
        EXPECT_EQ(script->DoLuaString(("n = 0 while true do n = n + 1 if n % " + std::to_string(kTurnsAWait) +
                                       " == 0 then Stall() end end")
                                          .c_str(),
                                      "events.loop", &error),
                  LUA_ERRRUN);
        const double cpu = CpuSeconds(clock) - start;
        const std::string text = error.CStr();
        EXPECT_NE(text.find("without yielding (the limit is 0.05 s)"), std::string::npos) << text;
        const double said = InstructionsSaid(text);
        const double turns = Number("n");
        std::printf("%d turns, %.0f instructions, %.3f s of processor time\n", int(turns), said, cpu);
        // The waits went on past the limit: had they counted, the run would
        // have been stopped before.
        if (slow) {
            EXPECT_GT(turns * gStallMs / kTurnsAWait, 1000 * kShortLimit);
        }
        // Stopped by its work: the limit's instructions (a look's worth
        // more at most), or the limit's processor time.
        EXPECT_LE(said, budget + TScriptWatch::kHookInstructions) << text;
        EXPECT_TRUE(said >= budget || cpu >= 0.95 * kShortLimit) << text << "\n" << cpu << " s";
    }
}

class CountedRunaways : public ScriptWatch, public ::testing::WithParamInterface<RunawayCase> {};

// A plain find counts each place it tries and each byte it compares there,
// which it does faster than a plain loop runs its instructions: a loop of
// finds of a long needle that nearly matches everywhere (each find more
// than the 4,096 steps counted at a time), or one such find,
// is stopped by that count, the limit's instructions, and not later by its
// processor time. The line says what it counted (the matcher's steps with
// the instructions of Lua), not seconds the run did not take.
TEST_P(CountedRunaways, AreStoppedByTheirCountedWork) {
    str error;
    EXPECT_EQ(script->DoLuaString(GetParam().text, "events.loop", &error), LUA_ERRRUN);
    const std::string text = error.CStr();
    EXPECT_EQ(text.find("events.loop:1: script stopped: it ran "), 0u) << text;
    EXPECT_NE(text.find(" instructions, counted as 100 million a second ("), std::string::npos) << text;
    const size_t steps = text.find(" steps of the string library's matching and ");
    ASSERT_NE(steps, std::string::npos) << text;
    EXPECT_NE(text.find(" instructions of Lua), without yielding (the limit is 0.2 s)"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(" s of "), std::string::npos) << text;
    // Most of the count is the matcher's.
    size_t from = steps;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1]))) --from;
    EXPECT_GT(std::strtod(text.c_str() + from, nullptr), 0.5 * InstructionsSaid(text)) << text;
    EXPECT_GT(InstructionsSaid(text), kLimit * TScriptWatch::kInstructionsPerSecond) << text;
    ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Script, CountedRunaways,
    ::testing::Values(RunawayCase{"PlainFindOfHalfAMegabyte",
                                  "local s, n = string.rep('a', 2^20), string.rep('a', 2^19) .. 'b' "
                                  "while true do string.find(s, n, 1, true) end"},
                      RunawayCase{"PlainFindOfEightKilobytes",
                                  "local s, n = string.rep('a', 2^14), string.rep('a', 2^13) .. 'b' "
                                  "while true do string.find(s, n, 1, true) end"},
                      // No special character: plain too.
                      RunawayCase{"FindWithoutSpecials",
                                  "local s, n = string.rep('a', 2^14), string.rep('a', 2^13) .. 'b' "
                                  "while true do string.find(s, n) end"},
                      RunawayCase{"PlainFindFromTheEnd",
                                  "local s, n = string.rep('a', 2^15), string.rep('a', 2^13) .. 'b' "
                                  "while true do string.find(s, n, -2^14, true) end"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Measured {
    int status = 0;
    std::string error;
    // Of the thread, over the run.
    double cpu = 0;
};

// Runs text as the event "events.loop". Should nothing stop it, a quit
// request does once the thread has spent bound seconds of processor time
// on it, and the error then says so.
Measured RunBounded(TScript* script, const char* text, double bound) {
    clockid_t clock{};
    EXPECT_EQ(pthread_getcpuclockid(pthread_self(), &clock), 0);
    const double start = CpuSeconds(clock);
    std::atomic<bool> done{false};
    std::thread guard([&] {
        while (!done.load()) {
            if (CpuSeconds(clock) - start > bound) {
                TScriptWatch::RequestQuit();
                return;
            }
            // Polls the other thread's processor clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Measured m;
    str error;
    m.status = script->DoLuaString(text, "events.loop", &error);
    m.cpu = CpuSeconds(clock) - start;
    done = true;
    guard.join();
    m.error = error.CStr();
    return m;
}

constexpr double kMB = 1 << 20;

struct HeavyCase {
    const char* name;
    const char* text;
};

class HeavyRunaways : public ScriptWatch, public ::testing::WithParamInterface<HeavyCase> {};

// A loop whose each instruction copies a long string or grows a table runs
// a few thousand instructions a second: it is stopped all the same after
// about the limit's processor time, with one error, and its heap stays
// under twice the memory limit.
TEST_P(HeavyRunaways, AreStoppedWithinAFewTimesTheLimit) {
    constexpr double kSecond = 1.0;
    TScriptWatch::SetRunLimit(kSecond);
    const Measured m = RunBounded(script, GetParam().text, 10 * kSecond);
    std::printf("%s: stopped after %.2f s of processor time, its heap at most %.0f MB\n", GetParam().name,
                m.cpu, double(TScriptWatch::PeakHeap(L)) / kMB);
    EXPECT_EQ(m.status, LUA_ERRRUN);
    EXPECT_EQ(m.error.find("events.loop:1: script stopped: "), 0u) << m.error;
    EXPECT_EQ(CountOf(m.error, "script stopped"), 1u) << m.error;
    EXPECT_EQ(m.error.find("quitting"), std::string::npos) << m.error;
    EXPECT_LT(m.cpu, 4 * kSecond);
    EXPECT_LE(TScriptWatch::PeakHeap(L), 2 * TScriptWatch::GetMemoryLimit());
    ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Script, HeavyRunaways,
    ::testing::Values(HeavyCase{"GrowingString", "local s = '' while true do s = s .. 'x' end"},
                      HeavyCase{"CopiedMegabyte",
                                "local big = string.rep('x', 2^20) while true do local t = big .. 'y' end"},
                      HeavyCase{"GrowingTable", "local t = {} while true do t[#t + 1] = 1 end"}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop whose instructions each copy a 16 MB string (none allocates) is
// looked at early enough to be stopped near the limit, here the time of 100
// of its instructions as measured first: a look after a thousand would come
// late.
TEST_F(ScriptWatch, ALoopOfSlowInstructionsIsLookedAtInTime) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    ASSERT_EQ(script->DoLuaString("big = 'x' for i = 1, 24 do big = big .. big end local t = big .. 'y'"), 0);
    clockid_t clock{};
    ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &clock), 0);
    const double start = CpuSeconds(clock);
    // Four instructions a turn, as in the loop below.
    ASSERT_EQ(script->DoLuaString("for i = 1, 50 do local t = big .. 'y' end"), 0);
    const double limit = std::max(0.02, 100 * (CpuSeconds(clock) - start) / 200);
    // A plain run after it looks at the state every thousand instructions.
    ASSERT_EQ(script->DoLuaString("local s = 0 for i = 1, 100000 do s = s + i end"), 0);
    TScriptWatch::SetRunLimit(limit);
    const Measured m = RunBounded(script, "while true do local t = big .. 'y' end", 100 * limit);
    std::printf("limit %.2f s, stopped after %.2f s of processor time: %s\n", limit, m.cpu, m.error.c_str());
    EXPECT_EQ(m.error.find("events.loop:1: script stopped: it ran "), 0u) << m.error;
    EXPECT_LT(m.cpu, 4 * limit);
}

// Past the memory limit a run is stopped; an allocation past twice the
// limit is refused, and the run is stopped with the same error even when
// the script catches the refusal.
class MemoryRunaways : public ScriptWatch, public ::testing::WithParamInterface<HeavyCase> {
protected:
    void SetUp() override {
        ScriptWatch::SetUp();
        TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
        TScriptWatch::SetMemoryLimit(kLimitBytes);
    }
    static constexpr size_t kLimitBytes = size_t(16) << 20;
};

TEST_P(MemoryRunaways, AreStoppedAtTheMemoryLimit) {
    const Measured m = RunBounded(script, GetParam().text, TScriptWatch::kDefaultRunLimit);
    std::printf("%s: stopped after %.2f s of processor time, its heap at most %.0f MB\n", GetParam().name,
                m.cpu, double(TScriptWatch::PeakHeap(L)) / kMB);
    EXPECT_EQ(m.status, LUA_ERRRUN);
    EXPECT_NE(m.error.find("script stopped: its state's memory went past 16 MB, the limit"),
              std::string::npos)
        << m.error;
    EXPECT_EQ(CountOf(m.error, "script stopped"), 1u) << m.error;
    EXPECT_LE(TScriptWatch::PeakHeap(L), 2 * kLimitBytes);
    // What the stopped run built is let go: the next run allocates under
    // the same limit.
    ASSERT_EQ(script->DoLuaString("local t = {} for i = 1, 100000 do t[i] = i end n = #t"), 0) << Log();
    EXPECT_EQ(Number("n"), 100000);
}

INSTANTIATE_TEST_SUITE_P(
    Script, MemoryRunaways,
    ::testing::Values(HeavyCase{"GrowingTable", "local t = {} while true do t[#t + 1] = 1 end"},
                      HeavyCase{"OneHugeString", "local s = string.rep('x', 2^28)"},
                      HeavyCase{"PcallAroundRefusals", "while true do pcall(string.rep, 'x', 2^25) end"},
                      HeavyCase{"MegabytesInALuaCoroutine",
                                "coroutine.wrap(function() local t = {} "
                                "while true do t[#t + 1] = string.rep('x', 2^20) .. #t end end)()"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain run and a script coroutine (a fiber of its own) refused an
// allocation: each names the stop in the log, as every other stop.
TEST_F(ScriptWatch, ARefusedAllocationIsLoggedAsTheStop) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    TScriptWatch::SetMemoryLimit(size_t(16) << 20);
    EXPECT_EQ(script->DoLuaString("local s = string.rep('x', 2^28)"), LUA_ERRRUN);
    EXPECT_EQ(CountOf(Log(), "Lua error: script stopped: its state's memory went past 16 MB, the limit"), 1u)
        << Log();
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() local s = string.rep('x', 2^28) end"),
              0);
    ASSERT_TRUE(script->IsSuspended());
    const int result = script->Resume(0);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, LUA_YIELD);
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(CountOf(Log(), "Lua error: script stopped: its state's memory went past 16 MB, the limit"), 2u)
        << Log();
    TScriptWatch::SetMemoryLimit(TScriptWatch::kDefaultMemoryLimit);
    ExpectUsable();
}

// Native code that pushes a string of that many megabytes, and the bytes it
// pushed last.
size_t gPushed = 0;
int PushMegabytes(lua_State* L) {
    const std::string big(size_t(luaL_checknumber(L, 1)) << 20, 'x');
    lua_pushlstring(L, big.data(), big.size());
    gPushed = lua_objlen(L, -1);
    return 1;
}

// Native code may take a heap past the limit, where a memory error could
// reach no protected call: outside a run, and inside a native call of a
// run, whose Lua code is stopped as it goes on.
TEST_F(ScriptWatch, NativeCodeMayGoPastTheMemoryLimit) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    constexpr size_t kLimitBytes = size_t(16) << 20;
    TScriptWatch::SetMemoryLimit(kLimitBytes);
    const std::string big(3 * kLimitBytes, 'x');
    lua_pushlstring(L, big.data(), big.size());
    lua_setfield(L, LUA_GLOBALSINDEX, "outside");
    EXPECT_GT(TScriptWatch::PeakHeap(L), 3 * kLimitBytes);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "outside");
    lua_gc(L, LUA_GCCOLLECT, 0);

    LuaBinding::RegisterRaw(L, "PushMegabytes", &PushMegabytes);
    str error;
    EXPECT_EQ(script->DoLuaString("local s = PushMegabytes(40) while true do end", "events.loop", &error),
              LUA_ERRRUN);
    EXPECT_EQ(gPushed, size_t(40) << 20);
    EXPECT_EQ(error.Find("events.loop:1: script stopped: its state's memory went past 16 MB, the limit"), 0)
        << error.CStr();
}

// Burns the thread's processor for the given milliseconds: a picture
// decoded, a screen built.
std::atomic<int> gBurnMs{0};
int Burn(lua_State*) {
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    volatile double sink = 0;
    while (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start < gBurnMs.load() / 1000.0)
        for (int i = 0; i < 10000; ++i) sink = sink + i;
    return 0;
}

// The same inside a wait for outside work (the loader's decoding, which
// the waiting thread helps along).
int WaitedBurn(lua_State* L) {
    const TOutsideWait outside;
    return Burn(L);
}

// What a run is let do: plain work, a wait for outside work that takes three
// times the limit, a few megabytes of strings and tables.
TEST_F(ScriptWatch, OrdinaryWorkIsNotStopped) {
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    ASSERT_EQ(script->DoLuaString("local s = 0 for i = 1, 20e6 do s = s + i % 7 end total = s"), 0) << Log();
    EXPECT_EQ(Number("total"), 60000003.0);

    ASSERT_EQ(
        script->DoLuaString(
            "local parts = {} for i = 1, 200000 do parts[i] = 'line ' .. i end "
            "local text = table.concat(parts, '\\n') "
            "local copy = {} for i = 1, #parts do copy[#copy + 1] = parts[i] .. text:sub(i, i + 20) end "
            "size = #text + #copy"),
        0)
        << Log();
    EXPECT_EQ(Number("size"), 2288894.0 + 200000.0);
    EXPECT_GT(TScriptWatch::PeakHeap(L), size_t(8) << 20);

    // A picture the loader decodes for it, however long it takes.
    constexpr double kSecond = 1.0;
    TScriptWatch::SetRunLimit(kSecond);
    LuaBinding::RegisterRaw(L, "WaitedBurn", &WaitedBurn);
    gBurnMs = int(3000 * kSecond);
    ASSERT_EQ(script->DoLuaString("WaitedBurn() local s = 0 for i = 1, 1000 do s = s + i end total = s"), 0)
        << Log();
    EXPECT_EQ(Number("total"), 500500.0);
    EXPECT_EQ(Log().find("script stopped"), std::string::npos) << Log();
}

// Calls of Burn so far; past kMostBurns the call fails by itself, so that a
// loop nothing stops ends the case quickly with an error that says so.
int gBurns = 0;
constexpr int kMostBurns = 400;
int CountedBurn(lua_State* L) {
    if (++gBurns > kMostBurns) return luaL_error(L, "not stopped after %d calls", kMostBurns);
    return Burn(L);
}

// The native calls' work is the run's: a loop of calls that each work 5 ms
// (a scene changed, a screen drawn) is stopped within a few times the
// limit, where its instructions alone would take it hundreds of times as
// long; the same work done in waits for outside work is not counted.
TEST_F(ScriptWatch, TheNativeCallsWorkCountsAndAWaitForOutsideWorkDoesNot) {
    LuaBinding::RegisterRaw(L, "Burn", &CountedBurn);
    LuaBinding::RegisterRaw(L, "WaitedBurn", &WaitedBurn);
    gBurnMs = 5;
    gBurns = 0;
    const Measured m = RunBounded(script, "while true do Burn() end", 20 * kLimit);
    std::printf("stopped after %d calls, %.2f s of processor time: %s\n", gBurns, m.cpu, m.error.c_str());
    EXPECT_EQ(m.status, LUA_ERRRUN);
    EXPECT_EQ(m.error.find("events.loop:1: script stopped: it ran "), 0u) << m.error;
    EXPECT_NE(m.error.find("its native calls included"), std::string::npos) << m.error;
    EXPECT_LT(m.cpu, 4 * kLimit);

    gBurnMs = int(2000 * kLimit);
    str error;
    EXPECT_EQ(script->DoLuaString("WaitedBurn() WaitedBurn() done = 1", "events.build", &error), 0)
        << error.CStr();
    EXPECT_EQ(Number("done"), 1);
    EXPECT_EQ(CountOf(Log(), "script stopped"), 0u) << Log();
}

// Blocks of a megabyte a native call keeps (a fade queued, a name
// remembered), touched so that they are the program's memory; each call
// works a millisecond besides, as a game function does.
std::vector<std::unique_ptr<char[]>> gKept;
int KeepMegabyte(lua_State* L) {
    if (gKept.size() >= 512) return luaL_error(L, "not stopped after %d MB", int(gKept.size()));
    gKept.emplace_back(new char[1 << 20]);
    std::memset(gKept.back().get(), 1, 1 << 20);
    gBurnMs = 1;
    return Burn(L);
}
int KeepMegabyteWaited(lua_State* L) {
    const TOutsideWait outside;
    return KeepMegabyte(L);
}
// A megabyte made and let go at once.
int UseMegabyte(lua_State*) {
    std::unique_ptr<char[]> block(new char[1 << 20]);
    std::memset(block.get(), 1, 1 << 20);
    return block[1 << 19];
}

// What a run's native calls make the program keep is bounded: a loop that
// keeps a megabyte a call is stopped once the program has grown by twice
// the memory limit, however fast it goes; what waits for outside work keep
// (pictures decoded for it) and what calls let go again are not counted.
TEST_F(ScriptWatch, WhatNativeCallsKeepIsBoundedByTheMemoryLimit) {
    constexpr size_t kLimitBytes = size_t(16) << 20;
    TScriptWatch::SetMemoryLimit(kLimitBytes);
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    LuaBinding::RegisterRaw(L, "Keep", &KeepMegabyte);
    LuaBinding::RegisterRaw(L, "KeepWaited", &KeepMegabyteWaited);
    LuaBinding::RegisterRaw(L, "Use", &UseMegabyte);
    gKept.clear();
    const size_t before = TOutsideWait::ProgramMemoryBytes();
    str error;
    EXPECT_EQ(script->DoLuaString("while true do Keep() end", "events.keep", &error), LUA_ERRRUN);
    const double grown = (double(TOutsideWait::ProgramMemoryBytes()) - double(before)) / kMB;
    const size_t kept = gKept.size();
    gKept.clear();
    std::printf("stopped after %zu MB kept, the program grown by %.0f MB: %s\n", kept, grown, error.CStr());
    EXPECT_EQ(error.Find("events.keep:1: script stopped: the program's memory grew by "), 0) << error.CStr();
    // Looked at every 10 ms of the run: ten calls late at most.
    EXPECT_LT(grown, 2 * double(kLimitBytes) / kMB + 16);

    EXPECT_EQ(script->DoLuaString("for i = 1, 40 do KeepWaited() end for i = 1, 100 do Use() end done = 1",
                                  "events.fine", &error),
              0)
        << error.CStr();
    gKept.clear();
    EXPECT_EQ(Number("done"), 1);
}

// Outside work on a thread of its own (the loader decoding a place's
// pictures) that keeps three times what a run may grow the program by, a
// megabyte at a time, while the run goes on.
std::atomic<bool> gOtherDone{false};
std::vector<std::unique_ptr<char[]>> gOtherKept;
std::thread gOther;
int StartOtherWork(lua_State*) {
    gOtherDone = false;
    gOther = std::thread([] {
        {
            const TOutsideWait::Work work;
            for (int i = 0; i < 96; ++i) {
                gOtherKept.emplace_back(new char[1 << 20]);
                std::memset(gOtherKept.back().get(), 1, 1 << 20);
            }
        }
        gOtherDone = true;
    });
    return 0;
}
int IsOtherWorkDone(lua_State* L) {
    lua_pushboolean(L, gOtherDone.load());
    return 1;
}

// What another thread's outside work keeps meanwhile is not the run's: a
// run that waits for it goes on; once it is over, what the run keeps
// itself is counted as before.
TEST_F(ScriptWatch, WhatOutsideWorkOnAnotherThreadKeepsIsNotTheRuns) {
    constexpr size_t kLimitBytes = size_t(16) << 20;
    TScriptWatch::SetMemoryLimit(kLimitBytes);
    // Only the memory rule: the run waits for the other thread however
    // loaded the machine.
    TScriptWatch::SetRunLimit(0);
    LuaBinding::RegisterRaw(L, "StartOther", &StartOtherWork);
    LuaBinding::RegisterRaw(L, "OtherDone", &IsOtherWorkDone);
    LuaBinding::RegisterRaw(L, "Keep", &KeepMegabyte);
    gKept.clear();
    str error;
    const int status = script->DoLuaString(
        "StartOther() while not OtherDone() do end waited = 1 "
        "while true do Keep() end",
        "events.start", &error);
    gOther.join();
    gOtherKept.clear();
    const size_t kept = gKept.size();
    gKept.clear();
    EXPECT_EQ(Number("waited"), 1) << error.CStr();
    EXPECT_EQ(status, LUA_ERRRUN);
    EXPECT_EQ(error.Find("events.start:1: script stopped: the program's memory grew by "), 0) << error.CStr();
    // Its own megabytes: about twice the limit, not what the other thread kept.
    EXPECT_GE(kept, 2 * kLimitBytes / (1 << 20) - 8) << error.CStr();
}

// Runs a line in a script of its own: a guest of the run, as a particle
// effect's update inside an event's native call. Counts the guest's
// failures.
TScript* gGuest = nullptr;
int gGuestFailures = 0;
int RunGuest(lua_State*) {
    str error;
    if (gGuest->DoLuaString("g = (g or 0) + 1 local s = 0 for i = 1, 2000 do s = s + i end", "guest",
                            &error) != 0)
        ++gGuestFailures;
    return 0;
}
// A guest of a few milliseconds: a loop of them spends most of its time in
// guests, so the stop is nearly always decided at a guest's look.
int RunLongGuest(lua_State*) {
    str error;
    if (gGuest->DoLuaString("local s = 0 for i = 1, 200000 do s = s + i end", "guest", &error) != 0)
        ++gGuestFailures;
    return 0;
}

struct CoroutineCase {
    const char* name;
    const char* text;
};

class StopsInACoroutine : public ScriptWatch, public ::testing::WithParamInterface<CoroutineCase> {
protected:
    void SetUp() override {
        ScriptWatch::SetUp();
        guest = std::make_unique<TScript>();
        gGuest = guest.get();
        gGuestFailures = 0;
        LuaBinding::RegisterRaw(L, "Guest", &RunGuest);
        LuaBinding::RegisterRaw(L, "LongGuest", &RunLongGuest);
    }
    void TearDown() override {
        gGuest = nullptr;
        guest.reset();
        ScriptWatch::TearDown();
    }
    std::unique_ptr<TScript> guest;
};

// A stop inside a coroutine the run made is the run's stop: the run ends
// there (what follows the resume does not run), with one error that names
// it, once in the log; a guest script run by a native call of the run
// meets nothing, before the stop or after it.
TEST_P(StopsInACoroutine, EndTheRunAndNoGuestMeetsThem) {
    str error;
    EXPECT_EQ(script->DoLuaString(GetParam().text, "events.co", &error), LUA_ERRRUN);
    EXPECT_EQ(error.Find("events.co:1: script stopped: "), 0) << error.CStr();
    EXPECT_EQ(std::string(error.CStr()).find("events.co:", 1), std::string::npos) << error.CStr();
    EXPECT_EQ(Number("after"), 0) << "the run went on after the stop";
    EXPECT_EQ(gGuestFailures, 0) << Log();
    ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Script, StopsInACoroutine,
    ::testing::Values(
        CoroutineCase{"Loop",
                      "local co = coroutine.create(function() while true do end end) "
                      "coroutine.resume(co) after = 1"},
        CoroutineCase{"LoopThenGuests",
                      "local co = coroutine.create(function() while true do end end) "
                      "coroutine.resume(co) for i = 1, 100 do Guest() end after = 1"},
        CoroutineCase{"LoopInACoroutineOfACoroutine",
                      "coroutine.resume(coroutine.create(function() "
                      "coroutine.resume(coroutine.create(function() while true do end end)) "
                      "after = 1 for i = 1, 100 do Guest() end end)) after = 1"},
        // A coroutine that catches the stop of another it resumed goes on no
        // further, whatever caught it.
        CoroutineCase{"CaughtByAPcallInACoroutine",
                      "coroutine.wrap(function() "
                      "pcall(coroutine.wrap(function() while true do end end)) "
                      "for i = 1, 100 do after = (after or 0) + 1 end end)() after = 1"},
        CoroutineCase{"CaughtByAPcallOfAResumeInACoroutine",
                      "coroutine.resume(coroutine.create(function() "
                      "pcall(coroutine.resume, coroutine.create(function() while true do end end)) "
                      "for i = 1, 100 do after = (after or 0) + 1 end end)) after = 1"},
        CoroutineCase{"CaughtByAnXpcallInACoroutine",
                      "coroutine.wrap(function() "
                      "xpcall(coroutine.wrap(function() while true do end end), "
                      "function(e) return e end) "
                      "for i = 1, 100 do after = (after or 0) + 1 end end)() after = 1"},
        CoroutineCase{"LoopOfGuests", "while true do Guest() end after = 1"},
        CoroutineCase{"LoopOfGuestsInACoroutine",
                      "coroutine.resume(coroutine.create(function() while true do Guest() end end)) "
                      "after = 1"},
        // A stop decided at a guest's look is looked at by the coroutine the
        // run is in at its next instruction, not hundreds of guests later.
        CoroutineCase{"LoopOfLongGuestsInACoroutine",
                      "coroutine.resume(coroutine.create(function() while true do LongGuest() end end)) "
                      "after = 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A native function that runs its argument as a boundary of the run (as a
// window script runs a command), answering as pcall does.
int Bounded(lua_State* L) {
    lua_settop(L, 1);
    const int status = TScriptWatch::CallAtBoundary(L, 0, 1);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return 2;
}

// A stop inside a boundary ends there: the run goes on after it, measured
// afresh, so a second call stopped in turn is stopped after the limit of
// its own; a stop decided outside goes on out through a later boundary.
TEST_F(ScriptWatch, AStopEndsAtTheBoundaryItLeaves) {
    LuaBinding::RegisterRaw(L, "Bounded", &Bounded);
    str error;
    ASSERT_EQ(
        script->DoLuaString("ok1, e1 = Bounded(function() while true do end end) ok1 = tostring(ok1) "
                            "ok2, e2 = Bounded(function() local t = {} while true do t[#t + 1] = i end end) "
                            "ok2 = tostring(ok2) ok3, r3 = Bounded(function() return 6 * 7 end) "
                            "ok3 = tostring(ok3)",
                            "events.commands", &error),
        0)
        << error.CStr();
    EXPECT_EQ(String("ok1"), "false");
    EXPECT_EQ(String("e1").find("events.commands:1: script stopped: it ran "), 0u) << String("e1");
    EXPECT_EQ(String("ok2"), "false");
    EXPECT_NE(String("e2").find("script stopped: "), std::string::npos) << String("e2");
    EXPECT_EQ(String("ok3"), "true");
    EXPECT_EQ(Number("r3"), 42);
    EXPECT_EQ(CountOf(Log(), "script stopped"), 0u) << "the caller says it\n" << Log();

    EXPECT_EQ(script->DoLuaString("while true do Bounded(function() end) end", "events.outer", &error),
              LUA_ERRRUN);
    EXPECT_EQ(error.Find("events.outer:1: script stopped: "), 0) << error.CStr();
    ExpectUsable();
}

struct HandlerCase {
    const char* name;
    const char* text;
};

class LoopingHandlers : public ScriptWatch, public ::testing::WithParamInterface<HandlerCase> {};

// Lua runs an error handler without hooks when the error comes from the
// hook (the stop itself): a handler of the script's own is passed by, and
// the run is stopped all the same, after the limit...
TEST_P(LoopingHandlers, AreStoppedAfterTheLimit) {
    str error;
    EXPECT_EQ(script->DoLuaString(GetParam().text, "events.loop", &error), LUA_ERRRUN);
    EXPECT_NE(std::string(error.CStr()).find("script stopped: it ran "), std::string::npos) << error.CStr();
    ExpectUsable();
}

// ... and once the program is asked to quit.
TEST_P(LoopingHandlers, AreStoppedWhenTheProgramQuits) {
    TScriptWatch::SetRunLimit(0);
    TScriptWatch::RequestQuit();
    str error;
    EXPECT_EQ(script->DoLuaString(GetParam().text, "events.loop", &error), LUA_ERRRUN);
    EXPECT_NE(std::string(error.CStr()).find("script stopped: the program is quitting"), std::string::npos)
        << error.CStr();
}

INSTANTIATE_TEST_SUITE_P(
    Script, LoopingHandlers,
    ::testing::Values(
        HandlerCase{"LoopAndHandlerLoop",
                    "xpcall(function() while true do end end, function() while true do end end)"},
        HandlerCase{"ErrorAndHandlerLoops",
                    "xpcall(function() error('x') end, function() while true do end end)"},
        HandlerCase{"HandlerThatCallsAgain",
                    "local function f() while true do end end "
                    "local function h() xpcall(f, h) while true do end end xpcall(f, h)"},
        HandlerCase{"XpcallInALoop",
                    "while true do xpcall(function() while true do end end, function(m) return m end) end"},
        HandlerCase{"HandlerInACoroutine",
                    "coroutine.wrap(function() xpcall(function() while true do end end, "
                    "function() while true do end end) end)()"}),
    [](const auto& info) { return std::string(info.param.name); });

// The script's own "_ALERT", the handler of a plain run, loops too: the run
// is stopped, and the plain run names the failure in the log.
TEST_F(ScriptWatch, AnAlertOfTheScriptsOwnThatLoopsIsPassedBy) {
    ASSERT_EQ(script->DoLuaString("_ALERT = function() while true do end end"), 0);
    EXPECT_EQ(script->DoLuaString("while true do end"), LUA_ERRRUN);
    const std::string log = Log();
    EXPECT_NE(log.find(":1: script stopped: it ran "), std::string::npos) << log;
    ExpectUsable();
}

// Outside a stop, xpcall and a handler of the script's own behave as Lua's.
TEST_F(ScriptWatch, XpcallStillCallsItsHandler) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"local ok, m = xpcall(function() error('boom', 0) end, function(e) return 'handled ' .. e end) "
         "result = tostring(ok) .. ' ' .. m",
         "false handled boom"},
        {"local ok, a, b = xpcall(function() return 1, 2 end, function(e) return e end) "
         "result = tostring(ok) .. ' ' .. a .. ' ' .. b",
         "true 1 2"},
        {"local ok, m = xpcall(function() error('boom', 0) end, nil) result = tostring(ok) .. ' ' .. m",
         "false error in error handling"},
        {"local ok, m = pcall(xpcall, function() end) result = tostring(ok) .. ' ' .. m",
         "false bad argument #2 to '?' (value expected)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(script->DoLuaString(c.text), 0) << Log();
        EXPECT_EQ(String("result"), c.result);
    }
}

// The plain DoLuaString names the failure in the log, as every error.
TEST_F(ScriptWatch, APlainRunIsStoppedWithItsLogLine) {
    EXPECT_EQ(script->DoLuaString("while true do end"), LUA_ERRRUN);
    const std::string log = Log();
    EXPECT_NE(log.find("Lua error: [string \"while true do end\"]:1: script stopped: it ran "),
              std::string::npos)
        << log;
    ExpectUsable();
}

}  // namespace
}  // namespace VO50::test
