#include "core/script/lua/TLuaThread.h"

#include <algorithm>
#include <cstdlib>

#include "core/foundation/Log.h"
#include "core/host/fiber/Fiber.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

namespace {

// Lua stops C recursion at 200 nested calls (225 while it handles an
// error), but bounds depth, not bytes: a string.gsub callback level takes
// about 9 kB (its 8 kB buffer lives on the stack), so the deepest nesting
// Lua allows needs about 2 MB. The stack is reserved, not committed: only
// the pages a coroutine really uses take memory. One size for every build,
// so the limits a script meets are the same under the sanitizer.
constexpr std::size_t kLeastStack = 16 * 1024 * 1024;

// A cancelled coroutine whose Lua code goes on after a caught error gets an
// error at every instruction: any longer period could keep landing inside
// the same protected call of a loop.
constexpr int kCancelHookCount = 1;

// The innermost script coroutine that runs on this thread.
thread_local TLuaThread* gRunning = nullptr;

// The coroutine's message handler: hands the error to "_ALERT", as every
// protected call does. A script may have replaced "_ALERT" with something
// that is no function, or fails; Lua would then only report an error in the
// error handling and the error itself would go unlogged, so it is logged
// here. Answers what "_ALERT" answered, else the error.
int CoroutineAlert(lua_State* L) {
    lua_settop(L, 1);
    TScriptWatch::NameTheStop(L, 1);
    RawGetGlobal(L, "_ALERT");
    bool failed = false;
    if (lua_isfunction(L, 2)) {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 1, 1, 0) == 0) return 1;
        failed = true;  // its own error is on top
    }
    // A cancel is the end of the script, not an error to report; a stop is
    // said once.
    if (!TLuaThread::IsCancelling() && (!TScriptWatch::WasStopped() || TScriptWatch::ClaimStopLine())) {
        WriteLog(str::Format("Lua error: %s", DescribeValue(L, 1).CStr()));
        if (failed) WriteLog(str::Format("_ALERT failed: %s", DescribeValue(L, -1).CStr()));
    }
    lua_settop(L, 1);
    return 1;
}

lua_State* MakeThread(lua_State* parent) {
    return lua_newthread(parent);
}

}  // namespace

TLuaThread::TLuaThread(lua_State* parent, int cStackSize) : TScript(MakeThread(parent)) {
    // The new thread lies on the parent's stack until it is pinned here.
    TScriptWatch::KeepTrackOf(parent, -1);
    mThreadRef = new TLuaObjectWrapper(parent);
    mStackSize = std::max<std::size_t>(cStackSize < 0 ? 0 : std::size_t(cStackSize), kLeastStack);
    if (cStackSize < 0) DisableJit(mState);
}

TLuaThread::~TLuaThread() {
    FlushDeferredDeletes();
    if (mFiber) {
        if (mRunning) {
            // Its frames are on the stack right now; freeing them would pull
            // the stack from under the caller.
            WriteLog("TLuaThread deleted from inside its own coroutine");
            std::abort();
        }
        if (mFiber->IsSuspended()) {
            mCancelled = true;
            lua_sethook(mState, CancelHook, LUA_MASKCOUNT, kCancelHookCount);
            RunFiber(true);
        }
        mFiber.reset();
    }
    delete mThreadRef;
    mThreadRef = nullptr;
    mState = nullptr;  // the parent's state; not ours to close
}

bool TLuaThread::IsOwnStateSuspended() const {
    return mFiber && mFiber->IsSuspended();
}

int TLuaThread::ResumeOwnState(int nArgs) {
    if (!mFiber) {
        mFiber = std::make_unique<host::Fiber>([this] { Body(); }, mStackSize);
        if (!mFiber->IsValid()) {
            lua_pushliteral(mState, "no stack for the coroutine");
            return LUA_ERRMEM;
        }
    }
    if (mRunning || mFiber->IsFinished()) {
        lua_pushliteral(mState, "cannot resume dead coroutine");
        return LUA_ERRRUN;
    }
    mResumeArgs = std::clamp(nArgs, 0, lua_gettop(mState));
    return RunFiber(false);
}

int TLuaThread::RunFiber(bool cancel) {
    mOuter = gRunning;
    gRunning = this;
    mRunning = true;
    try {
        // The coroutine goes on inside its Lua code (its first start goes
        // through Body, which says so itself).
        const TScriptWatch::Protected entry(mState);
        if (cancel)
            mFiber->Cancel();
        else
            mFiber->Resume();
    } catch (...) {
        // The body is one protected call; nothing should come out of it.
        mStatus = LUA_ERRRUN;
        lua_pushliteral(mState, "coroutine failed");
    }
    mRunning = false;
    gRunning = mOuter;
    mOuter = nullptr;
    if (mFiber->IsSuspended()) return LUA_YIELD;
    return mStatus;
}

void TLuaThread::Body() {
    lua_State* L = mState;
    const int func = lua_gettop(L) - mResumeArgs;
    if (func < 1 || !lua_isfunction(L, func)) {
        lua_pushliteral(L, "cannot resume dead coroutine");
        mStatus = LUA_ERRRUN;
        return;
    }
    {
        // Native code until the protected call.
        const TScriptWatch::NativeCall glue;
        lua_pushcfunction(L, CoroutineAlert);
        lua_insert(L, func);
    }
    {
        const TScriptWatch::Protected entry(L);
        mStatus = lua_pcall(L, mResumeArgs, LUA_MULTRET, func);
    }
    mStatus = TScriptWatch::ExplainStop(L, mStatus, func);
    lua_remove(L, func);
}

int TLuaThread::SwitchOut(lua_State* L) {
    TLuaThread* self = gRunning;
    bool cancelled = false;
    try {
        host::Fiber::Yield();
    } catch (const host::FiberCancelled&) {
        cancelled = true;
    }
    if (cancelled) self->mCancelled = true;
    if (self->mCancelled) return 0;  // the caller raises the error
    // The values the resumer pushed are the results of the yield.
    return std::min(self->mResumeArgs, lua_gettop(L));
}

bool TLuaThread::CanYield(lua_State* L) {
    TLuaThread* self = gRunning;
    if (!self || !self->mRunning || host::Fiber::Current() != self->mFiber.get() || self->mCancelled)
        return false;
    return L == self->mState || SameUniverse(L, self->mState);
}

int TLuaThread::Yield(lua_State* L, int nValues) {
    TLuaThread* self = gRunning;
    if (!self || !self->mRunning || host::Fiber::Current() != self->mFiber.get())
        return luaL_error(L, "attempt to yield from outside a coroutine");
    if (self->mCancelled) return luaL_error(L, kCancelledText);
    lua_State* T = self->mState;
    if (L != T && !SameUniverse(L, T)) return luaL_error(L, "attempt to yield across Lua universes");
    nValues = std::clamp(nValues, 0, lua_gettop(L));

    int count = 0;
    if (L == T) {
        // Switching inside a fresh frame leaves the resumer a stack that
        // holds exactly the yielded values, as lua_resume would.
        const int base = lua_gettop(T) - nValues;
        lua_pushcfunction(T, SwitchOut);
        lua_insert(T, base + 1);
        lua_call(T, nValues, LUA_MULTRET);
        count = lua_gettop(T) - base;
    } else {
        // A Lua coroutine of the script's own, or another state of the
        // universe, running inside the fiber: the values travel over the
        // fiber's state, whose frame is left as it was.
        const int base = lua_gettop(T);
        lua_xmove(L, T, nValues);
        const int results = SwitchOut(T);
        if (!self->mCancelled) {
            lua_xmove(T, L, results);
            count = results;
        }
        lua_settop(T, base);
    }
    if (self->mCancelled) return luaL_error(L, kCancelledText);
    return count;
}

bool TLuaThread::IsCancelling() {
    return gRunning && gRunning->mCancelled;
}

int TLuaThread::LuaYield(lua_State* L) {
    TLuaThread* self = gRunning;
    if (self && self->mState == L) return Yield(L, lua_gettop(L));
    return lua_yield(L, lua_gettop(L));
}

void TLuaThread::CancelHook(lua_State* L, lua_Debug*) {
    luaL_error(L, kCancelledText);
}

}  // namespace VO50
