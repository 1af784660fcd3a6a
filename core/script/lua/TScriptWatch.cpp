#include "core/script/lua/TScriptWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/host/fiber/Fiber.h"

namespace VO50 {

namespace {

using Clock = std::chrono::steady_clock;

// Set from signal handlers: a lock-free flag and nothing else.
std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

double gRunLimit = TScriptWatch::kDefaultRunLimit;
// The run limit in instructions; 0: none.
uint64_t gRunBudget = uint64_t(TScriptWatch::kDefaultRunLimit * TScriptWatch::kInstructionsPerSecond);
std::function<bool()> gQuitProbe;
// The probe talks to the window system: only the thread that installed it
// asks it (a script run on another thread does not).
std::thread::id gProbeThread;

struct RunState {
    int depth = 0;
    uint64_t instructions = 0;
    Clock::time_point start;
    Clock::time_point lastProbe;
    bool stopping = false;
    char reason[160] = {};
};
thread_local RunState t_run;

// When this thread first saw the quit request; unset until then.
thread_local bool t_quitSeen = false;
thread_local Clock::time_point t_quitSeenAt;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Raised where the run is now (the looping function's line), not where
// its caller is, as luaL_error would say. From then on the thread is looked
// at every instruction: a pcall that a loop calls again and again would
// otherwise catch nearly every error, as nearly every look would land in it.
int Stop(lua_State* L, const char* reason) {
    lua_sethook(L, lua_gethook(L), LUA_MASKCOUNT, 1);
    luaL_where(L, 0);
    lua_pushfstring(L, "%s: %s", TScriptWatch::kStoppedText, reason);
    lua_concat(L, 2);
    return lua_error(L);
}

// The script's own handler (the upvalue) with the error; while the run is
// stopped, the error as it is: Lua runs a handler without hooks when the
// error was raised by one, so a handler that loops would never be stopped.
int WatchedHandler(lua_State* L) {
    lua_settop(L, 1);
    if (TScriptWatch::IsStopping()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// xpcall (f, handler) as the base library has it, with the handler wrapped.
int WatchedXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    TScriptWatch::WrapErrorHandler(L);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

}  // namespace

void TScriptWatch::Attach(lua_State* L) {
    if (L) lua_sethook(L, &TScriptWatch::Hook, LUA_MASKCOUNT, kHookInstructions);
}

void TScriptWatch::SetRunLimit(double seconds) {
    gRunLimit = seconds;
    // Past this a run would go on for years; a limit that large is none.
    constexpr double kMost = 1e18;
    const double budget = seconds * kInstructionsPerSecond;
    gRunBudget = budget > 0 && budget < kMost ? std::max<uint64_t>(uint64_t(budget), 1) : 0;
}

double TScriptWatch::GetRunLimit() {
    return gRunLimit;
}

void TScriptWatch::SetQuitProbe(std::function<bool()> probe) {
    gQuitProbe = std::move(probe);
    gProbeThread = std::this_thread::get_id();
}

void TScriptWatch::RequestQuit() {
    gQuitRequested.store(true, std::memory_order_relaxed);
}

bool TScriptWatch::IsQuitRequested() {
    return gQuitRequested.load(std::memory_order_relaxed);
}

void TScriptWatch::ClearQuitRequest() {
    gQuitRequested.store(false, std::memory_order_relaxed);
    t_quitSeen = false;
}

bool TScriptWatch::IsStopping() {
    return t_run.depth > 0 && t_run.stopping;
}

void TScriptWatch::WrapErrorHandler(lua_State* L) {
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1)) return;
    lua_pushcclosure(L, &WatchedHandler, 1);
}

void TScriptWatch::OpenWatchedXpcall(lua_State* L) {
    lua_pushcfunction(L, &WatchedXpcall);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
}

TScriptWatch::Run::Run() {
    // A coroutine's stack runs inside the resume that started its run.
    if (host::Fiber::Current()) return;
    mCounted = true;
    if (t_run.depth++ > 0) return;
    t_run.start = t_run.lastProbe = Clock::now();
    t_run.instructions = 0;
    t_run.stopping = false;
    t_run.reason[0] = '\0';
}

TScriptWatch::Run::~Run() {
    if (!mCounted) return;
    if (--t_run.depth > 0) return;
    t_run.stopping = false;
}

void TScriptWatch::Hook(lua_State* L, lua_Debug* ar) {
    if (ar->event != LUA_HOOKCOUNT) return;
    RunState& run = t_run;
    // The instructions since the last look: the count this thread was set to.
    const int counted = lua_gethookcount(L);
    const bool stopping = run.depth > 0 && run.stopping;
    // A thread looked at every instruction for a stop that is over.
    if (!stopping && counted != kHookInstructions)
        lua_sethook(L, &TScriptWatch::Hook, LUA_MASKCOUNT, kHookInstructions);
    if (run.depth == 0) return;
    if (stopping) {
        Stop(L, run.reason);
        return;
    }
    run.instructions += uint64_t(std::max(counted, 1));
    if (gRunBudget > 0 && run.instructions > gRunBudget) {
        run.stopping = true;
        std::snprintf(run.reason, sizeof run.reason,
                      "it ran %llu instructions, %.1f s of script work, without yielding (the limit is %g s)",
                      static_cast<unsigned long long>(run.instructions),
                      double(run.instructions) / kInstructionsPerSecond, gRunLimit);
        Stop(L, run.reason);
        return;
    }
    if (!t_quitSeen) {
        const Clock::time_point now = Clock::now();
        if (!IsQuitRequested() && gQuitProbe && Seconds(now - run.lastProbe) >= kProbeInterval &&
            std::this_thread::get_id() == gProbeThread) {
            run.lastProbe = now;
            if (gQuitProbe()) RequestQuit();
        }
        if (!IsQuitRequested()) return;
        t_quitSeen = true;
        t_quitSeenAt = now;
    }
    if (Seconds(Clock::now() - std::max(run.start, t_quitSeenAt)) <= kQuitGrace) return;
    run.stopping = true;
    std::snprintf(run.reason, sizeof run.reason, "the program is quitting");
    Stop(L, run.reason);
}

}  // namespace VO50
