#pragma once

#include <cstddef>
#include <memory>

#include "core/script/lua/TScript.h"

namespace VO50 {

namespace host {
class Fiber;
}

class TLuaObjectWrapper;

// A script coroutine: a Lua thread of another script's state that runs on a
// fiber with a C stack of its own. A yield is a switch back to the resuming
// stack, so a coroutine may yield from a native function and from Lua code
// that native code called (dofile, a table.sort comparator, pcall).
//
// - Resume passes nArgs values from the thread's stack; they are the results
//   of the yield. After a yield the thread's stack holds exactly the values
//   yielded; after the end, the function's results; after an error, the
//   error value (logged through "_ALERT", or as "Lua error: ..." when
//   "_ALERT" is no function or fails).
// - Deleting a suspended coroutine resumes it cancelled: its yield raises a
//   Lua error, its stack unwinds (native destructors run) and it ends. A
//   suspended stack is never dropped.
// - Main thread only; never deleted while it runs.
class TLuaThread : public TScript {
public:
    // cStackSize: the least C stack in bytes; a negative size takes the
    // default and also turns the JIT off.
    TLuaThread(lua_State* parent, int cStackSize);
    ~TLuaThread() override;

    bool IsThread() const override { return true; }

    // Usable bytes of the coroutine's C stack.
    std::size_t GetStackSize() const { return mStackSize; }

    // Suspends the running script coroutine from native code: the nValues
    // values on top of L go to the resumer, and when resumed the values it
    // passed are left on top of L; returns their count. L is the coroutine's
    // state or any state of its universe running inside it. Raises a Lua
    // error outside a script coroutine and once the coroutine is cancelled.
    static int Yield(lua_State* L, int nValues);
    // A Yield from L would switch out now (it runs inside a thread's fiber,
    // in that thread's universe, not cancelled): callers that change state
    // before yielding ask first.
    static bool CanYield(lua_State* L);

    // "coroutine.yield" in every state: a script coroutine's own state
    // yields its fiber; Lua's own coroutines yield as usual.
    static int LuaYield(lua_State* L);

    // The Lua error text of a cancelled coroutine's yields.
    static constexpr const char* kCancelledText = "script cancelled";
    // True while the running script coroutine unwinds after a cancel: its
    // error is the end of the script, not a fault to report.
    static bool IsCancelling();

protected:
    int ResumeOwnState(int nArgs) override;
    bool IsOwnStateSuspended() const override;
    bool IsOwnStateRunning() const override { return mRunning; }

private:
    static int SwitchOut(lua_State* L);
    static void CancelHook(lua_State* L, lua_Debug* ar);
    void Body();
    int RunFiber(bool cancel);

    TLuaObjectWrapper* mThreadRef = nullptr;
    std::unique_ptr<host::Fiber> mFiber;
    std::size_t mStackSize = 0;
    int mResumeArgs = 0;
    int mStatus = 0;
    bool mRunning = false;
    bool mCancelled = false;
    TLuaThread* mOuter = nullptr;  // the coroutine that resumed this one
};

}  // namespace VO50
