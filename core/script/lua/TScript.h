#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TTask.h"
#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

class TLuaObjectWrapper;
class TLuaTable;
class TLuaThread;

// One Lua state (or one coroutine of another script's state) run as a timed
// task. Every Lua text the engine runs goes through a script.
//
// - The effective state (GetState) is the innermost nested coroutine's, so
//   while a coroutine exists every call below acts on its thread, which
//   shares the globals of the main state.
// - A chunk or function whose single result is a function starts that
//   function as a coroutine (a TLuaThread on a fiber stack of its own) and
//   schedules the task; each due task step resumes it until it ends.
// - Lua errors never escape: they come back as Lua error codes (LUA_ERRRUN
//   ...), are logged through the global "_ALERT" and the stack is restored.
// - Main thread only. A script must not be deleted from inside its own
//   running coroutine (windows go through the deferred destruction list).
class TScript : public TAnimTask {
public:
    // Null makes a new state ("_SCRIPT" is set to this script); a state
    // given is taken over. The task starts stopped.
    explicit TScript(lua_State* state = nullptr);
    ~TScript() override;
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    // The script that made the state's universe ("_SCRIPT"), or null.
    static TScript* FromState(lua_State* L);

    // The effective state (see above); the own state is GetOwnState.
    lua_State* GetState() const;
    lua_State* GetOwnState() const { return mState; }
    TScript* GetNestedScript() const { return mNested; }

    // A coroutine on this script's own state. cStackSize is the least C
    // stack the coroutine runs on (a negative size takes the default).
    TLuaThread* NewThread(int cStackSize);

    void InitState();
    void SetSearchPath(const str& path);
    const str& GetSearchPath() const { return mSearchPath; }

    // 0 or the Lua error code. nResults 0 leaves nothing on the stack; above
    // 0 the results stay on the effective stack.
    int DoLuaString(const str& text, int length = -1, int nResults = 0);
    // The same for a text that its caller names and reports: the chunk is
    // named chunkName as it stands (messages begin "chunkName:line:"), and
    // a failure is neither logged nor given to "LuaErrorMessage": Lua's
    // whole message comes back in *error. Nothing is left on the stack.
    int DoLuaString(const str& text, const str& chunkName, str* error);
    // Calls the function under its nArgs arguments on the effective stack.
    // On failure the error value is left on top.
    int RunFunction(int nArgs, int nResults);
    // The same without "_ALERT": the error stays on the stack for a caller
    // that says it itself.
    int RunFunctionUnlogged(int nArgs, int nResults);
    // Compiles (cached) and runs a script file; false when it is missing,
    // does not compile or fails.
    bool RunScript(const str& fileName);

    // Each reads and removes the value on top of the effective stack.
    double PopNumber();
    str PopString();
    TColor PopColor();
    bool PopBool();

    str GetGlobalString(const str& name);
    double GetGlobalNumber(const str& name);
    TLuaTable* GetGlobalTable(const str& name);  // caller owns; null when not a table
    void SetGlobalString(const str& name, const str& value);
    void SetGlobalNumber(const str& name, double value);

    // The effective coroutine waits in a yield.
    bool IsSuspended() const;

    void DeferDelete(TLuaObjectWrapper* wrapper);
    void FlushDeferredDeletes();

    // Shared flag, true while the script lives.
    std::shared_ptr<bool> GetAliveFlag() const { return mAlive; }

    // The task step: resumes the coroutine; a coroutine that ends or fails
    // stops the task. Always true (the list keeps the script).
    bool Animate() override;
    // Takes the closure on top of the effective stack to run later; the
    // base pops it and answers false (run it now).
    virtual bool InjectFunction();
    // Resumes the coroutine with nArgs values from the effective stack:
    // 1 yielded again, 0 ended, else the Lua error code.
    virtual int Resume(int nArgs);
    virtual bool IsThread() const { return false; }

protected:
    // Resumes this script's own state (no nested script involved).
    virtual int ResumeOwnState(int nArgs);
    // The own state waits in a yield.
    virtual bool IsOwnStateSuspended() const;
    // The own state is running on the C stack right now (a coroutine in
    // the middle of its work).
    virtual bool IsOwnStateRunning() const { return false; }

    void DeleteNested();
    void OpenLibs();

    lua_State* mState = nullptr;
    bool mOwnsState = false;

private:
    const TScript* Innermost() const;
    int RunText(const str& text, int length, int nResults, const char* chunkName, str* error);
    // RunFunction; alert false leaves the error unlogged (see above).
    int CallFunction(int nArgs, int nResults, bool alert);
    void StartCoroutine(lua_State* L);

    TScript* mNested = nullptr;
    int mCreatorThread = 0;
    std::vector<TLuaObjectWrapper*> mPendingDeletes;
    str mSearchPath;
    bool mSearchPathApplied = false;
    std::shared_ptr<bool> mAlive;
};

// The setting "nojit", read once per process.
bool IsNoJitSet();

// Turns the (stand-in) JIT off for the state's universe.
void DisableJit(lua_State* L);

// The default module search path.
extern const char* const kDefaultSearchPath;

}  // namespace VO50
