#include "core/script/lua/TScriptWatch.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/foundation/TOutsideWait.h"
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
size_t gMemoryLimit = TScriptWatch::kDefaultMemoryLimit;
std::function<bool()> gQuitProbe;
// The probe talks to the window system: only the thread that installed it
// asks it (a script run on another thread does not).
std::thread::id gProbeThread;

// The Lua heap of a state of NewState.
struct Heap {
    size_t bytes = 0;
    size_t peak = 0;
    lua_State* main = nullptr;
};

struct RunState {
    int depth = 0;
    // Which run this is (from 1): a native call's scope that outlives its
    // run (a coroutine's, across a yield) leaves a later run alone.
    uint64_t serial = 0;
    uint64_t instructions = 0;
    // Of them, the steps of native work counted as instructions (the
    // string library's matching, TScriptWatch::Look).
    uint64_t steps = 0;
    Clock::time_point start;
    Clock::time_point lastProbe;
    // The run's own time at the last look.
    double ownAtLook = 0;
    // At the start: the thread's processor time, and what its waits for
    // outside work had taken (TOutsideWait) in processor time and steady
    // time.
    double cpuStart = 0;
    double waitCpuStart = 0;
    double waitSteadyStart = 0;
    // The program's memory, and what this thread's waits had grown it by,
    // at the start.
    size_t memoryStart = 0;
    int64_t waitMemoryStart = 0;
    // What outside work on other threads had grown it by, and how much of
    // that came inside this thread's waits.
    int64_t workMemoryStart = 0;
    int64_t workInWaitsStart = 0;
    // When the processor clock and the program's memory were last read.
    Clock::time_point lastClock;
    Clock::time_point lastMemoryLook;
    // The script's Lua code runs inside a protected entry (Protected), on
    // this state.
    bool protectedLua = false;
    lua_State* entered = nullptr;
    // The main state of the run's first protected entry: the script whose
    // run it is. Another script that runs inside one of its native calls
    // (a particle effect's) is a guest.
    const Heap* owner = nullptr;
    // The run's first entry has set its state's count to kFirstLook.
    bool firstEntered = false;
    size_t grownSinceLook = 0;
    // The heap whose growth stopped the run.
    Heap* overLimit = nullptr;
    // The stop's own error is being made: never refused.
    bool sayingStop = false;
    // Every thread of the owner's that the watch knows of is looked at
    // before its next instruction.
    bool threadsLookSoon = false;
    bool stopping = false;
    // The thread's processor time when the stop was decided, and whether a
    // line has said it.
    double stoppedAt = 0;
    bool said = false;
    char reason[320] = {};
    // The stop's error as first raised, with the place it was raised at.
    char message[320] = {};
};
thread_local RunState t_run;

// How the last run that ended on this thread ended: stopped, and said.
thread_local bool t_lastStopped = false;
thread_local bool t_lastSaid = false;

// When this thread first saw the quit request; unset until then.
thread_local bool t_quitSeen = false;
thread_local Clock::time_point t_quitSeenAt;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadSeconds() {
    return TOutsideWait::ThreadCpuSeconds();
}

// The run's own time on the steady clock: since its start, less its waits
// for outside work. Never less than its processor time.
double OwnSeconds(const RunState& run, Clock::time_point now) {
    return Seconds(now - run.start) - (TOutsideWait::SteadySeconds() - run.waitSteadyStart);
}

// The growth of the program's memory since the run began, less what its
// waits for outside work account for, and less what outside work on other
// threads (the loader decoding a place's pictures) grew it by meanwhile,
// outside those waits.
int64_t MemoryGrowth(const RunState& run) {
    const int64_t work = (TOutsideWait::WorkMemoryBytes() - run.workMemoryStart) -
                         (TOutsideWait::WorkMemoryBytesInWaits() - run.workInWaitsStart);
    return int64_t(TOutsideWait::ProgramMemoryBytes()) - int64_t(run.memoryStart) -
           (TOutsideWait::MemoryBytes() - run.waitMemoryStart) - work;
}

// Everything a run measures, from now.
void BeginMeasure(RunState& run) {
    run.start = run.lastProbe = Clock::now();
    run.instructions = 0;
    run.steps = 0;
    run.ownAtLook = 0;
    // A system call, about a microsecond and a half here; the real program
    // makes about a hundred runs a second.
    run.cpuStart = ThreadSeconds();
    run.waitCpuStart = TOutsideWait::CpuSeconds();
    run.waitSteadyStart = TOutsideWait::SteadySeconds();
    // A read of a file kept open, about 3 microseconds.
    run.memoryStart = TOutsideWait::ProgramMemoryBytes();
    run.waitMemoryStart = TOutsideWait::MemoryBytes();
    run.workMemoryStart = TOutsideWait::WorkMemoryBytes();
    run.workInWaitsStart = TOutsideWait::WorkMemoryBytesInWaits();
    run.lastClock = run.lastMemoryLook = run.start;
    run.grownSinceLook = 0;
    run.overLimit = nullptr;
    run.stopping = false;
    run.threadsLookSoon = false;
    run.said = false;
    run.reason[0] = '\0';
    run.message[0] = '\0';
}

void StopWith(RunState& run, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StopWith(RunState& run, const char* format, ...) {
    run.stopping = true;
    run.stoppedAt = ThreadSeconds();
    // The owner's main state (an event's) is looked at before its next
    // instruction, wherever the stop was decided.
    if (run.owner && lua_gethook(run.owner->main) == &TScriptWatch::Hook)
        lua_sethook(run.owner->main, &TScriptWatch::Hook, LUA_MASKCOUNT, 1);
    va_list args;
    va_start(args, format);
    std::vsnprintf(run.reason, sizeof run.reason, format, args);
    va_end(args);
}

// The state of the innermost protected entry is looked at before its next
// instruction (a coroutine of the script's own inside it is not). A hook
// other than the watch's (a coroutine being cancelled) stays.
void LookSoon(RunState& run) {
    run.grownSinceLook = 0;
    if (run.protectedLua && run.entered && lua_gethook(run.entered) == &TScriptWatch::Hook)
        lua_sethook(run.entered, &TScriptWatch::Hook, LUA_MASKCOUNT, 1);
}

// May the heap grow by more bytes? In a run, past the memory limit the run
// is stopped; past twice the limit the allocation is refused, but only
// where Lua's memory error unwinds to the run's protected entry.
bool MayGrow(Heap& heap, size_t more) {
    RunState& run = t_run;
    if (run.depth == 0) return true;
    run.grownSinceLook += more;
    if (run.grownSinceLook >= TScriptWatch::kLookBytes) LookSoon(run);
    const size_t after = heap.bytes + more;
    if (gMemoryLimit == 0 || after <= gMemoryLimit || run.sayingStop) return true;
    if (!run.stopping)
        StopWith(run, "its state's memory went past %g MB, the limit", double(gMemoryLimit) / (1 << 20));
    if (!run.overLimit) {
        run.overLimit = &heap;
        LookSoon(run);
    }
    return !run.protectedLua || after / 2 <= gMemoryLimit;
}

// Lua 5.1 frees and shrinks through here too: those always go through.
void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    Heap& heap = *static_cast<Heap*>(ud);
    if (!block) oldSize = 0;
    if (newSize == 0) {
        std::free(block);
        heap.bytes -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && !MayGrow(heap, newSize - oldSize)) return nullptr;
    void* moved = std::realloc(block, newSize);
    if (!moved) return nullptr;
    heap.bytes = heap.bytes - oldSize + newSize;
    heap.peak = std::max(heap.peak, heap.bytes);
    return moved;
}

int Collect(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int Panic(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// The heap every state of a universe of NewState shares; null for others.
const Heap* UniverseOf(lua_State* L) {
    void* ud = nullptr;
    return L && lua_getallocf(L, &ud) == &Allocate ? static_cast<const Heap*>(ud) : nullptr;
}

// The registry's key of the weak table of a universe's threads.
char gThreadsKey;

// A coroutine of the script's that caught the stop (a pcall around the
// resume of one that was stopped) would run on to its own next look: every
// thread the universe of L has made is looked at before its next
// instruction. Once a run, from a look (the stack has room).
void ThreadsLookSoon(RunState& run, lua_State* L) {
    if (run.threadsLookSoon) return;
    // A guest's threads are looked at too, but the owner's still are once
    // the stop reaches its universe.
    if (!run.owner || UniverseOf(L) == run.owner) run.threadsLookSoon = true;
    lua_pushlightuserdata(L, &gThreadsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_State* thread = lua_tothread(L, -2);
            if (thread && lua_gethook(thread) == &TScriptWatch::Hook)
                lua_sethook(thread, &TScriptWatch::Hook, LUA_MASKCOUNT, 1);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// Raised where the run is now (the looping function's line), not where
// its caller is, as luaL_error would say. From then on the thread is looked
// at every instruction: a pcall that a loop calls again and again would
// otherwise catch nearly every error, as nearly every look would land in it.
int Stop(lua_State* L, const char* reason, int level) {
    RunState& run = t_run;
    lua_sethook(L, lua_gethook(L), LUA_MASKCOUNT, 1);
    // The run's own entry too: a coroutine of the script's that the stop
    // ends hands the error to its resumer, which goes on no further.
    if (run.entered && run.entered != L && lua_gethook(run.entered) == &TScriptWatch::Hook)
        lua_sethook(run.entered, &TScriptWatch::Hook, LUA_MASKCOUNT, 1);
    {
        // Lua's errors are exceptions here: the flag falls with one.
        struct Saying {
            Saying() { t_run.sayingStop = true; }
            ~Saying() { t_run.sayingStop = false; }
        } saying;
        luaL_where(L, level);
        lua_pushfstring(L, "%s: %s", TScriptWatch::kStoppedText, reason);
        lua_concat(L, 2);
    }
    // What the stop's error becomes on its way out (a wrapped coroutine
    // puts its place before it again) is said as last raised.
    std::snprintf(run.message, sizeof run.message, "%s", lua_tostring(L, -1));
    return lua_error(L);
}

// Raised in the script whose run it is at once; in a guest (another
// script's state, run by a native call of the run) only once it has worked
// kQuitGrace of processor time past the decision: a guest that ends soon (a
// particle effect's update) leaves the stop to its host's script, however
// loaded the machine.
bool MayRaiseIn(const RunState& run, lua_State* L) {
    const Heap* universe = UniverseOf(L);
    if (!run.owner || !universe || universe == run.owner) return true;
    return ThreadSeconds() - run.stoppedAt > TScriptWatch::kQuitGrace;
}

// Decided at a look in L: raised there when it may be, at the place of the
// function level calls up (0: the hook's, 1: a native look's caller).
void StopAt(RunState& run, lua_State* L, int level = 0) {
    if (!MayRaiseIn(run, L)) {
        // The owner's threads look at their next instruction: the coroutine
        // the run is in would otherwise go on to its next look, calling
        // guests that meet the stop once their grace is over.
        if (run.owner && lua_checkstack(run.owner->main, 2)) ThreadsLookSoon(run, run.owner->main);
        return;
    }
    ThreadsLookSoon(run, L);
    Stop(L, run.reason, level);
}

// The script's own handler (the upvalue) with the error; while the run is
// stopped, the stop's error as it is: Lua runs a handler without hooks when
// the error was raised by one, so a handler that loops would never be
// stopped.
int WatchedHandler(lua_State* L) {
    lua_settop(L, 1);
    if (TScriptWatch::IsStopping()) {
        TScriptWatch::NameTheStop(L, 1);
        return 1;
    }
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

// coroutine.resume as the base library has it (the upvalue), except that a
// stop that ended the coroutine goes on in its resumer: it is the run's.
int WatchedResume(lua_State* L) {
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    if (!TScriptWatch::IsStopping() || lua_gettop(L) == 0 || lua_toboolean(L, 1)) return lua_gettop(L);
    lua_settop(L, 2);
    TScriptWatch::NameTheStop(L, 2);
    return lua_error(L);
}

// coroutine.create and coroutine.wrap as the base library has them (the
// upvalue), the thread they make known to the watch.
int WatchedCreate(lua_State* L) {
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, 1);
    TScriptWatch::KeepTrackOf(L, -1);
    return 1;
}

int WatchedWrap(lua_State* L) {
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, 1);
    // The wrapping function holds its thread as its upvalue.
    if (lua_getupvalue(L, -1, 1)) {
        TScriptWatch::KeepTrackOf(L, -1);
        lua_pop(L, 1);
    }
    return 1;
}

void WrapWith(lua_State* L, const char* name, lua_CFunction watched) {
    lua_getfield(L, -1, name);
    if (lua_iscfunction(L, -1)) {
        lua_pushcclosure(L, watched, 1);
        lua_setfield(L, -2, name);
    } else {
        lua_pop(L, 1);
    }
}

}  // namespace

void TScriptWatch::KeepTrackOf(lua_State* L, int index) {
    if (!lua_isthread(L, index)) return;
    lua_pushvalue(L, index);
    lua_pushlightuserdata(L, &gThreadsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, &gThreadsKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_insert(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

lua_State* TScriptWatch::NewState() {
    auto* heap = new Heap;
    lua_State* L = lua_newstate(&Allocate, heap);
    if (!L) {
        delete heap;
        return nullptr;
    }
    lua_atpanic(L, &Panic);
    heap->main = L;
    return L;
}

void TScriptWatch::CloseState(lua_State* L) {
    if (!L) return;
    void* ud = nullptr;
    const lua_Alloc allocator = lua_getallocf(L, &ud);
    lua_close(L);
    if (allocator != &Allocate) return;
    if (t_run.overLimit == ud) t_run.overLimit = nullptr;
    if (t_run.owner == ud) t_run.owner = nullptr;
    delete static_cast<Heap*>(ud);
}

size_t TScriptWatch::PeakHeap(lua_State* L) {
    void* ud = nullptr;
    if (!L || lua_getallocf(L, &ud) != &Allocate) return 0;
    return static_cast<const Heap*>(ud)->peak;
}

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

void TScriptWatch::SetMemoryLimit(size_t bytes) {
    // Twice the limit is compared without overflow.
    gMemoryLimit = std::min(bytes, SIZE_MAX / 2);
}

size_t TScriptWatch::GetMemoryLimit() {
    return gMemoryLimit;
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

bool TScriptWatch::WasStopped() {
    return t_run.depth > 0 ? t_run.stopping : t_lastStopped;
}

bool TScriptWatch::ClaimStopLine() {
    RunState& run = t_run;
    if (run.depth > 0) {
        if (!run.stopping || run.said) return false;
        run.said = true;
        return true;
    }
    // Asked once the run is over: the last run's stop, asked for once.
    const bool claim = t_lastStopped && !t_lastSaid;
    t_lastStopped = t_lastSaid = false;
    return claim;
}

bool TScriptWatch::NameTheStop(lua_State* L, int index) {
    if (!IsStopping()) return false;
    const RunState& run = t_run;
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (index > lua_gettop(L)) lua_settop(L, index);
    if (lua_type(L, index) == LUA_TSTRING && std::strstr(lua_tostring(L, index), kStoppedText)) {
        // Left as it is, unless it is the stop as last raised with a place
        // put before it.
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        const size_t own = std::strlen(run.message);
        if (own == 0 || length <= own || std::strcmp(text + (length - own), run.message) != 0) return false;
        lua_pushstring(L, run.message);
    } else {
        lua_pushfstring(L, "%s: %s", kStoppedText, run.reason);
    }
    lua_replace(L, index);
    return true;
}

void TScriptWatch::OpenWatchedXpcall(lua_State* L) {
    lua_pushcfunction(L, &WatchedXpcall);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        WrapWith(L, "resume", &WatchedResume);
        WrapWith(L, "create", &WatchedCreate);
        WrapWith(L, "wrap", &WatchedWrap);
    }
    lua_pop(L, 1);
}

int TScriptWatch::ExplainStop(lua_State* L, int status, int handler) {
    if (status == 0 || status == LUA_YIELD || !IsStopping() || lua_gettop(L) == 0) return status;
    const bool unhandled = status == LUA_ERRMEM || status == LUA_ERRERR;
    // A handler has had the error already, and answered for it.
    if (handler != 0 && !unhandled) return LUA_ERRRUN;
    NameTheStop(L, -1);
    if (handler != 0) {
        lua_pushvalue(L, handler);
        lua_insert(L, -2);
        // As Lua does: what the handler answers is the error; its own
        // failure stands in for it.
        lua_pcall(L, 1, 1, 0);
    }
    return LUA_ERRRUN;
}

int TScriptWatch::CallAtBoundary(lua_State* L, int nArgs, int nResults) {
    RunState& run = t_run;
    // A stop decided before the call is not the call's: it goes on out.
    const bool stoppedBefore = IsStopping();
    int status;
    {
        const Protected entry(L);
        status = lua_pcall(L, nArgs, nResults, 0);
    }
    status = ExplainStop(L, status);
    if (stoppedBefore || run.depth == 0 || !run.stopping) return status;
    // The stop came out of the call: it ends here, and what follows is
    // measured afresh. What a run stopped for memory built is garbage now.
    Heap* heap = std::exchange(run.overLimit, nullptr);
    BeginMeasure(run);
    if (heap) lua_gc(heap->main, LUA_GCCOLLECT, 0);
    return status;
}

// The way into a run is native code: nothing is refused until its
// protected entry.
TScriptWatch::Run::Run() : mWasProtected(t_run.protectedLua) {
    RunState& run = t_run;
    run.protectedLua = false;
    // A coroutine's stack runs inside the resume that started its run.
    if (host::Fiber::Current()) return;
    mCounted = true;
    if (run.depth++ > 0) return;
    ++run.serial;
    run.owner = nullptr;
    run.firstEntered = false;
    t_lastStopped = t_lastSaid = false;
    BeginMeasure(run);
}

TScriptWatch::Run::~Run() {
    RunState& run = t_run;
    run.protectedLua = mWasProtected;
    if (!mCounted) return;
    if (--run.depth > 0) return;
    t_lastStopped = run.stopping;
    t_lastSaid = run.said;
    run.stopping = false;
    // What a run stopped for memory built is garbage now: left to the
    // collector's pace, it would stop the next run that allocates.
    if (Heap* heap = std::exchange(run.overLimit, nullptr)) {
        if (lua_cpcall(heap->main, &Collect, nullptr) != 0) lua_pop(heap->main, 1);
    }
}

TScriptWatch::Protected::Protected(lua_State* L) : mWas(t_run.protectedLua), mWasState(t_run.entered) {
    RunState& run = t_run;
    run.protectedLua = true;
    run.entered = L;
    if (run.depth > 0 && !run.owner) run.owner = UniverseOf(L);
    // A run's instructions may each take long: its first look comes early,
    // after a count of its own (what is left of an earlier run's would make
    // the pace seen at that look wrong). Once a run: a count set at every
    // entry could keep a look from ever coming.
    if (run.depth > 0 && !run.firstEntered && L) {
        run.firstEntered = true;
        if (lua_gethook(L) == &Hook)
            lua_sethook(L, &Hook, LUA_MASKCOUNT, std::min(lua_gethookcount(L), kFirstLook));
    }
}

TScriptWatch::Protected::~Protected() {
    t_run.protectedLua = mWas;
    t_run.entered = mWasState;
}

TScriptWatch::NativeCall::NativeCall() {
    RunState& run = t_run;
    if (run.depth == 0) return;
    mRun = run.serial;
    mWasProtected = run.protectedLua;
    run.protectedLua = false;
}

TScriptWatch::NativeCall::~NativeCall() {
    RunState& run = t_run;
    if (mRun == 0 || run.depth == 0 || run.serial != mRun) return;
    run.protectedLua = mWasProtected;
}

namespace {

// The run's limits, looked at from L with the run's own time own now:
// true when the run has been stopped.
bool LookAtLimits(RunState& run, lua_State* L, Clock::time_point now, double own, int level) {
    if (gRunBudget > 0 && run.instructions > gRunBudget) {
        // What was counted, and the count its limit allows: no time is
        // measured here.
        const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
        if (run.steps == 0)
            StopWith(run,
                     "it ran %llu instructions of Lua, counted as %g million a second, without yielding (the "
                     "limit "
                     "is %g s)",
                     n(run.instructions), TScriptWatch::kInstructionsPerSecond / 1e6, gRunLimit);
        else
            StopWith(run,
                     "it ran %llu instructions, counted as %g million a second (%llu steps of the string "
                     "library's "
                     "matching and %llu instructions of Lua), without yielding (the limit is %g s)",
                     n(run.instructions), TScriptWatch::kInstructionsPerSecond / 1e6, n(run.steps),
                     n(run.instructions - run.steps), gRunLimit);
        StopAt(run, L, level);
        return true;
    }
    // The steady clock's own time bounds the processor's: only past the
    // limit can the processor time have passed it.
    if (gRunBudget > 0 && own > gRunLimit && Seconds(now - run.lastClock) >= TScriptWatch::kClockInterval) {
        run.lastClock = now;
        const double cpu = ThreadSeconds() - run.cpuStart - (TOutsideWait::CpuSeconds() - run.waitCpuStart);
        if (cpu > gRunLimit) {
            StopWith(run,
                     "it ran %.1f s of processor time, its native calls included (%llu instructions), "
                     "without yielding (the limit is %g s)",
                     cpu, static_cast<unsigned long long>(run.instructions), gRunLimit);
            StopAt(run, L, level);
            return true;
        }
    }
    // What the run makes the program keep: its own state's heap (bounded
    // above) and what its native calls build and queue, looked at every
    // kClockInterval of the run.
    if (gMemoryLimit > 0 && Seconds(now - run.lastMemoryLook) >= TScriptWatch::kClockInterval) {
        run.lastMemoryLook = now;
        if (const int64_t grown = MemoryGrowth(run); grown / 2 > int64_t(gMemoryLimit)) {
            StopWith(run, "the program's memory grew by %.1f MB as it ran, past %g MB, the limit",
                     double(grown) / (1 << 20), 2 * double(gMemoryLimit) / (1 << 20));
            StopAt(run, L, level);
            return true;
        }
    }
    if (!t_quitSeen) {
        if (!TScriptWatch::IsQuitRequested() && gQuitProbe &&
            Seconds(now - run.lastProbe) >= TScriptWatch::kProbeInterval &&
            std::this_thread::get_id() == gProbeThread) {
            run.lastProbe = now;
            if (gQuitProbe()) TScriptWatch::RequestQuit();
        }
        if (!TScriptWatch::IsQuitRequested()) return false;
        t_quitSeen = true;
        t_quitSeenAt = now;
    }
    if (Seconds(now - std::max(run.start, t_quitSeenAt)) <= TScriptWatch::kQuitGrace) return false;
    StopWith(run, "the program is quitting");
    StopAt(run, L, level);
    return true;
}

}  // namespace

void TScriptWatch::Look(lua_State* L, uint64_t work) {
    RunState& run = t_run;
    // A state the watch is not on is looked at by no hook either.
    if (run.depth == 0 || lua_gethook(L) != &Hook) return;
    // Room for the stop's error, as a hook has (the native caller may have
    // used its own).
    if (!lua_checkstack(L, LUA_MINSTACK)) return;
    if (run.stopping) {
        StopAt(run, L, 1);
        return;
    }
    run.instructions += work;
    run.steps += work;
    const Clock::time_point now = Clock::now();
    LookAtLimits(run, L, now, OwnSeconds(run, now), 1);
}

void TScriptWatch::Hook(lua_State* L, lua_Debug* ar) {
    if (ar->event != LUA_HOOKCOUNT) return;
    RunState& run = t_run;
    // The instructions since the last look: the count this thread was set to.
    const int counted = lua_gethookcount(L);
    if (run.depth == 0) {
        // A thread looked at often for a run that is over.
        if (counted != kHookInstructions)
            lua_sethook(L, &TScriptWatch::Hook, LUA_MASKCOUNT, kHookInstructions);
        return;
    }
    if (run.stopping) {
        StopAt(run, L);
        return;
    }
    run.instructions += uint64_t(std::max(counted, 1));
    const Clock::time_point now = Clock::now();
    const double own = OwnSeconds(run, now);
    // The next look after about kLookPeriod of own time at the pace since
    // the last one: an instruction that copies a long string, or a native
    // call, may take a thousand times as long as one that adds. The count
    // grows fourfold at most, as a short look may have seen few slow
    // instructions.
    const double since = own - run.ownAtLook;
    run.ownAtLook = own;
    run.grownSinceLook = 0;
    const double most = std::min(4.0 * std::max(counted, 1), double(kHookInstructions));
    const double pace = since > 0 ? double(std::max(counted, 1)) * kLookPeriod / since : most;
    const int next = int(std::clamp(pace, 1.0, most));
    if (next != counted) lua_sethook(L, &TScriptWatch::Hook, LUA_MASKCOUNT, next);
    LookAtLimits(run, L, now, own, 0);
}

}  // namespace VO50
