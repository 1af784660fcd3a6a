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
    Clock::time_point start;
    Clock::time_point lastProbe;
    // The time spent in native calls, and the one going on, on the coarse
    // clock (nanoseconds).
    int64_t native = 0;
    bool inNative = false;
    int64_t nativeFrom = 0;
    // The run's own time at the last look.
    double ownAtLook = 0;
    // The thread's processor time at the start, and when the processor
    // clock was last read.
    double cpuStart = 0;
    Clock::time_point lastClock;
    // The script's Lua code runs inside a protected entry (Protected), on
    // this state.
    bool protectedLua = false;
    lua_State* entered = nullptr;
    // The run's first entry has set its state's count to kFirstLook.
    bool firstEntered = false;
    size_t grownSinceLook = 0;
    // The heap whose growth stopped the run.
    Heap* overLimit = nullptr;
    // The stop's own error is being made: never refused.
    bool sayingStop = false;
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

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Native calls are many and mostly short: each is timed on the coarse
// clock, a few nanoseconds a reading, whose ticks fall inside a call as
// often as the call is long, so that the sum comes out right.
int64_t CoarseNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The run's own time on the steady clock: since its start, less its native
// calls. Never less than its processor time of its own.
double OwnSeconds(const RunState& run, Clock::time_point now) {
    int64_t native = run.native;
    if (run.inNative) native += CoarseNanos() - run.nativeFrom;
    return Seconds(now - run.start) - double(native) * 1e-9;
}

void StopWith(RunState& run, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StopWith(RunState& run, const char* format, ...) {
    run.stopping = true;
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

// Raised where the run is now (the looping function's line), not where
// its caller is, as luaL_error would say. From then on the thread is looked
// at every instruction: a pcall that a loop calls again and again would
// otherwise catch nearly every error, as nearly every look would land in it.
int Stop(lua_State* L, const char* reason) {
    lua_sethook(L, lua_gethook(L), LUA_MASKCOUNT, 1);
    {
        // Lua's errors are exceptions here: the flag falls with one.
        struct Saying {
            Saying() { t_run.sayingStop = true; }
            ~Saying() { t_run.sayingStop = false; }
        } saying;
        luaL_where(L, 0);
        lua_pushfstring(L, "%s: %s", TScriptWatch::kStoppedText, reason);
        lua_concat(L, 2);
    }
    return lua_error(L);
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

}  // namespace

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

bool TScriptWatch::NameTheStop(lua_State* L, int index) {
    if (!IsStopping()) return false;
    if (lua_type(L, index) == LUA_TSTRING && std::strstr(lua_tostring(L, index), kStoppedText)) return false;
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (index > lua_gettop(L)) lua_settop(L, index);
    lua_pushfstring(L, "%s: %s", kStoppedText, t_run.reason);
    lua_replace(L, index);
    return true;
}

void TScriptWatch::OpenWatchedXpcall(lua_State* L) {
    lua_pushcfunction(L, &WatchedXpcall);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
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

// The way into a run is native code: nothing is refused until its
// protected entry.
TScriptWatch::Run::Run() : mWasProtected(t_run.protectedLua) {
    RunState& run = t_run;
    run.protectedLua = false;
    // A coroutine's stack runs inside the resume that started its run.
    if (host::Fiber::Current()) return;
    mCounted = true;
    if (run.depth++ > 0) {
        // Called from a native call: the script's own time again.
        if (run.inNative) {
            run.native += CoarseNanos() - run.nativeFrom;
            run.inNative = false;
            mPausedNative = true;
        }
        return;
    }
    ++run.serial;
    run.start = run.lastProbe = Clock::now();
    run.instructions = 0;
    run.native = 0;
    run.inNative = false;
    run.ownAtLook = 0;
    // A system call, about a microsecond and a half here; the real program
    // makes about a hundred runs a second.
    run.cpuStart = ThreadSeconds();
    run.lastClock = run.start;
    run.firstEntered = false;
    run.grownSinceLook = 0;
    run.overLimit = nullptr;
    run.stopping = false;
    run.reason[0] = '\0';
}

TScriptWatch::Run::~Run() {
    RunState& run = t_run;
    run.protectedLua = mWasProtected;
    if (!mCounted) return;
    if (--run.depth > 0) {
        if (mPausedNative) {
            run.inNative = true;
            run.nativeFrom = CoarseNanos();
        }
        return;
    }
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
    if (!run.inNative) {
        run.inNative = true;
        run.nativeFrom = CoarseNanos();
        mOpened = true;
    }
}

TScriptWatch::NativeCall::~NativeCall() {
    RunState& run = t_run;
    if (mRun == 0 || run.depth == 0 || run.serial != mRun) return;
    run.protectedLua = mWasProtected;
    if (mOpened && run.inNative) {
        run.native += CoarseNanos() - run.nativeFrom;
        run.inNative = false;
    }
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
        Stop(L, run.reason);
        return;
    }
    run.instructions += uint64_t(std::max(counted, 1));
    if (gRunBudget > 0 && run.instructions > gRunBudget) {
        StopWith(run, "it ran %llu instructions, %.1f s of script work, without yielding (the limit is %g s)",
                 static_cast<unsigned long long>(run.instructions),
                 double(run.instructions) / kInstructionsPerSecond, gRunLimit);
        Stop(L, run.reason);
        return;
    }
    const Clock::time_point now = Clock::now();
    const double own = OwnSeconds(run, now);
    // The next look after about kLookPeriod of own time at the pace since
    // the last one: an instruction that copies a long string may take a
    // thousand times as long as one that adds. The count grows fourfold at
    // most, as a short look may have seen few slow instructions.
    const double since = own - run.ownAtLook;
    run.ownAtLook = own;
    run.grownSinceLook = 0;
    const double most = std::min(4.0 * std::max(counted, 1), double(kHookInstructions));
    const double pace = since > 0 ? double(std::max(counted, 1)) * kLookPeriod / since : most;
    const int next = int(std::clamp(pace, 1.0, most));
    if (next != counted) lua_sethook(L, &TScriptWatch::Hook, LUA_MASKCOUNT, next);
    // The steady clock's own time bounds the processor's: only past the
    // limit can the processor time have passed it.
    if (gRunBudget > 0 && own > gRunLimit && Seconds(now - run.lastClock) >= kClockInterval) {
        run.lastClock = now;
        const double cpu = ThreadSeconds() - run.cpuStart - double(run.native) * 1e-9;
        if (cpu > gRunLimit) {
            StopWith(run,
                     "it ran %.1f s of processor time of its own (%llu instructions) without yielding (the "
                     "limit is %g s)",
                     cpu, static_cast<unsigned long long>(run.instructions), gRunLimit);
            Stop(L, run.reason);
            return;
        }
    }
    if (!t_quitSeen) {
        if (!IsQuitRequested() && gQuitProbe && Seconds(now - run.lastProbe) >= kProbeInterval &&
            std::this_thread::get_id() == gProbeThread) {
            run.lastProbe = now;
            if (gQuitProbe()) RequestQuit();
        }
        if (!IsQuitRequested()) return;
        t_quitSeen = true;
        t_quitSeenAt = now;
    }
    if (Seconds(now - std::max(run.start, t_quitSeenAt)) <= kQuitGrace) return;
    StopWith(run, "the program is quitting");
    Stop(L, run.reason);
}

}  // namespace VO50
