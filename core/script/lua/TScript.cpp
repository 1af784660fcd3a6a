/*
 * Runs Lua text, files and functions on a state the script makes itself or borrows from a parent,
 * and drives the coroutine a script may start. Calls pass through CallFunction; when one returns a
 * function as its single result, StartCoroutine moves it to a TLuaThread kept in mNested. From
 * then on GetState, IsSuspended and Resume address that thread until it ends or is replaced.
 * Animate advances it one step at a time. Wrappers handed to DeferDelete wait in the script found
 * through "_SCRIPT" and are freed when a call or resume begins.
 */
#include "core/script/lua/TScript.h"

#include <utility>

#include "core/foundation/Log.h"
#include "core/foundation/ThreadIndex.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/ScriptLibs.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TLuaThread.h"
#include "core/script/lua/TScriptCode.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/foundation/TFile.h"

namespace VO50 {

const char* const kDefaultSearchPath = "?.lua;scripts/?.lua;../?.lua;../../?.lua";

namespace {

// Less than TLuaThread's least stack, so the thread raises it: max(50000, 16777216) gives 16 MB.
constexpr int kCoroutineStackSize = 50000;

// Puts "_ALERT" under the function that lies under its nArgs arguments and
// returns the handler's index.
int InsertHandler(lua_State* L, int nArgs) {
    // With a function and two arguments at 1 to 3, func is 3 - 2 = 1; the handler then takes index
    // 1 and the function moves up to 2.
    const int func = lua_gettop(L) - nArgs;
    RawGetGlobal(L, "_ALERT");
    TScriptWatch::WrapErrorHandler(L);
    lua_insert(L, func);
    return func;
}

int ProtectedCall(lua_State* L, int nArgs, int nResults) {
    if (!MakeRoomForCall(L, nArgs)) return LUA_ERRRUN;
    const int handler = InsertHandler(L, nArgs);
    int status;
    {
        const TScriptWatch::Protected entry(L);
        status = lua_pcall(L, nArgs, nResults, handler);
    }
    status = TScriptWatch::ExplainStop(L, status, handler);
    // The handler lies beneath the results or the error value, so it is taken out by index; what
    // is left starts where the function was.
    lua_remove(L, handler);
    return status;
}

// The same without a handler: the error value stays as Lua made it, for a
// caller that reports it itself.
int QuietCall(lua_State* L, int nArgs, int nResults) {
    if (!MakeRoomForCall(L, nArgs)) return LUA_ERRRUN;
    int status;
    {
        const TScriptWatch::Protected entry(L);
        status = lua_pcall(L, nArgs, nResults, 0);
    }
    return TScriptWatch::ExplainStop(L, status);
}

}  // namespace

bool IsNoJitSet() {
    // Read once and kept for the whole process, so a later change of the setting has no effect.
    static const bool noJit = IsSettingTrue(SettingKeys::kNoJit);
    return noJit;
}

TScript::TScript(lua_State* state) {
    mCreatorThread = GetThreadIndex();
    if (!state) {
        state = TScriptWatch::NewState();
        mOwnsState = true;
        if (state) {
            // Must precede the MainStateOf test below, which tells a state of our own from a
            // coroutine's thread.
            SetMainState(state);
            TScriptWatch::Attach(state);
            lua_pushlightuserdata(state, this);
            lua_setfield(state, LUA_GLOBALSINDEX, "_SCRIPT");
            if (IsNoJitSet()) DisableJit(state);
        }
    }
    mState = state;
    Stop();
    mAlive = std::make_shared<bool>(true);
    if (!mState) {
        WriteLog("TScript: no Lua state could be made");
        return;
    }
    // A coroutine's thread shares its parent's globals: they are set up
    // already, and the script may have changed them since (its own print,
    // "_ALERT" or package.path), which must stay as they are.
    if (MainStateOf(mState) != mState) {
        mSearchPath = kDefaultSearchPath;
        return;
    }
    InitState();
    SetSearchPath(kDefaultSearchPath);
}

TScript::~TScript() {
    *mAlive = false;
    // The order matters: the nested thread belongs to this state and the deferred wrappers pin
    // values in it, so both go before the state is closed. For a TLuaThread mState is null by now,
    // which makes the flush return at once.
    DeleteNested();
    FlushDeferredDeletes();
    if (mOwnsState && mState) {
        lua_gc(mState, LUA_GCCOLLECT, 0);
        TScriptWatch::CloseState(mState);
    }
    mState = nullptr;
}

// Threads share their parent's globals, so from inside a coroutine this finds the script that made
// the state, not the TLuaThread. The type test covers a script that has overwritten "_SCRIPT".
TScript* TScript::FromState(lua_State* L) {
    if (!L) return nullptr;
    RawGetGlobal(L, "_SCRIPT");
    TScript* script =
        lua_type(L, -1) == LUA_TLIGHTUSERDATA ? static_cast<TScript*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return script;
}

const TScript* TScript::Innermost() const {
    const TScript* script = this;
    while (script->mNested) script = script->mNested;
    return script;
}

// The answer changes when StartCoroutine or DeleteNested runs, so values pushed before such a call
// may lie on a different stack from the one returned afterwards.
lua_State* TScript::GetState() const {
    return Innermost()->mState;
}

TLuaThread* TScript::NewThread(int cStackSize) {
    return new TLuaThread(mState, cStackSize);
}

void TScript::OpenLibs() {
    OpenScriptLibs(mState);
}

void TScript::InitState() {
    lua_State* L = mState;
    OpenLibs();
    if (IsNoJitSet()) DisableJit(L);
    lua_pushcfunction(L, ScriptAlert);
    lua_setfield(L, LUA_GLOBALSINDEX, "_ALERT");
    LuaBinding::Register(L, "DebugOut", &ScriptDebugOut);
    LuaBinding::RegisterRaw(L, "toparams", &ScriptToParams);
    RunBuiltinTexts(L);
}

void TScript::SetSearchPath(const str& path) {
    // Skipping an unchanged path also keeps a package.path that the script has since altered
    // itself.
    if (mSearchPathApplied && path == mSearchPath) return;
    mSearchPath = path;
    if (mState) SetPackagePath(mState, path);
    if (mNested) mNested->SetSearchPath(path);
    mSearchPathApplied = true;
}

int TScript::DoLuaString(const str& text, int length, int nResults) {
    return RunText(text, length, nResults, nullptr, nullptr);
}

int TScript::DoLuaString(const str& text, const str& chunkName, str* error) {
    // The leading "=" makes Lua show the name as it stands in messages, instead of as [string
    // "..."].
    const str name = "=" + chunkName;
    return RunText(text, -1, 0, name.CStr(), error);
}

int TScript::RunText(const str& text, int length, int nResults, const char* chunkName, str* error) {
    lua_State* L = GetState();
    if (!L) return LUA_ERRMEM;
    const int top = lua_gettop(L);
    // A length past the text would read past its block.
    const int bytes = text.ByteLength();
    if (length < 0 || length > bytes) length = bytes;

    const char* phase = "parsing";
    int status = luaL_loadbuffer(L, text.CStr(), size_t(length), chunkName ? chunkName : text.CStr());
    if (status == 0) {
        phase = "running";
        // One result is asked for even when the caller wants none: a text such as "return
        // function() ... end" starts its coroutine only if CallFunction sees the function. The
        // settop below drops any result left over.
        status = CallFunction(0, nResults > 0 ? nResults : 1, error == nullptr);
        if (status == 0) {
            if (nResults == 0) lua_settop(L, top);
            return 0;
        }
    }

    // A caller that passes error gets the description there, and neither the log line nor
    // "LuaErrorMessage" is used.
    if (error) {
        *error = lua_gettop(L) > top ? DescribeValue(L, -1) : str();
    } else if ((lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) &&
               (!TScriptWatch::WasStopped() || TScriptWatch::ClaimStopLine())) {
        const str message = str::Format("Lua Error: %s\n\twhen %s", ToStr(L, -1).CStr(), phase);
        WriteLog(str::Format("DoLuaString %s %s", text.CStr(), message.CStr()));
        RawGetGlobal(L, "LuaErrorMessage");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            // Protected: a faulty handler is logged, it never ends the program.
            lua_pushlstring(L, message.CStr(), size_t(message.ByteLength()));
            if (ProtectedCall(L, 1, 0) != 0) {
                WriteLog(str::Format("LuaErrorMessage failed: %s", DescribeValue(L, -1).CStr()));
                lua_pop(L, 1);
            }
        }
    }
    lua_settop(L, top);
    return status;
}

int TScript::RunFunction(int nArgs, int nResults) {
    return CallFunction(nArgs, nResults, true);
}

int TScript::RunFunctionUnlogged(int nArgs, int nResults) {
    return CallFunction(nArgs, nResults, false);
}

int TScript::CallFunction(int nArgs, int nResults, bool alert) {
    const TScriptWatch::Run run;
    FlushDeferredDeletes();
    lua_State* L = GetState();
    if (!L) return LUA_ERRMEM;

    if (IsSuspended() && nResults <= 1) {
        // The suspended coroutine's stack is not ours to run on: bind the
        // call into one closure and offer it to whoever resumes the script.
        const int func = lua_gettop(L) - nArgs;
        RawGetGlobal(L, "GetClosure");
        lua_insert(L, func);
        // The function itself is GetClosure's first argument, hence nArgs + 1: a function with two
        // arguments makes a call with three.
        const int status = ProtectedCall(L, nArgs + 1, 1);
        if (status != 0) return status;
        TLuaFunction closure(L);
        closure.PushOn(L);
        if (InjectFunction()) return 0;
        // InjectFunction has taken its copy off the stack, so the pinned closure is pushed again.
        // Its arguments are bound inside it, which is why nArgs becomes 0.
        closure.PushOn(L);
        nArgs = 0;
    }

    const int status = alert ? ProtectedCall(L, nArgs, nResults) : QuietCall(L, nArgs, nResults);
    if (status != 0) {
        if (nResults > 1)
            WriteLog(
                str::Format("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)",
                            nResults, status));
        return status;
    }

    // StartCoroutine normally takes the function off the stack, so a caller that asked for one
    // result may find none there.
    if (nResults == 1 && !IsSuspended() && lua_isfunction(L, -1)) StartCoroutine(L);
    return 0;
}

void TScript::StartCoroutine(lua_State* L) {
    if (mNested && mNested->IsOwnStateRunning()) {
        // Called from inside the running coroutine: it cannot be replaced
        // while its stack is in use, so the function runs inside it.
        if (ProtectedCall(L, 0, 0) != 0) lua_pop(L, 1);
        return;
    }
    // A coroutine starts no coroutine of its own here; the function stays on the stack as an
    // ordinary result.
    if (IsThread()) return;
    if (TimeSinceDue() == -1) SetInterval(0, 1);
    DeleteNested();
    // A negative size takes the default stack and also turns the JIT off for the new thread.
    TLuaThread* thread = NewThread(IsNoJitSet() ? -1 : kCoroutineStackSize);
    lua_xmove(L, thread->GetOwnState(), 1);
    // The path is in the shared globals already; the thread only learns it.
    TScript* nested = thread;
    nested->mSearchPath = mSearchPath;
    nested->mSearchPathApplied = true;
    mNested = thread;
    // Runs the body at once, up to its first yield. If it ends or fails before that, Resume has
    // already deleted the thread on return, and the outcome is not passed on.
    Resume(0);
}

bool TScript::RunScript(const str& fileName) {
    if (fileName.IsEmpty() || !FileExists(fileName)) return false;
    lua_State* L = GetState();
    if (!L) return false;
    const int top = lua_gettop(L);

    str error;
    const std::shared_ptr<TScriptCode> code = LoadScriptCode(fileName, mSearchPath, &error);
    // No Lua status is -1, so it marks that no load was tried; after a failed load Lua's own
    // message is already on top.
    int status = -1;
    if (code) status = luaL_loadbuffer(L, code->GetCode(), size_t(code->GetByteCount()), fileName.CStr());
    if (!code || status != 0) {
        if (error.IsNotEmpty()) {
            lua_pushlstring(L, error.CStr(), size_t(error.ByteLength()));
        } else if (status == -1) {
            lua_pushliteral(L, "no code");
        }
        // The error value is on top; hand it to "_ALERT".
        RawGetGlobal(L, "_ALERT");
        lua_insert(L, -2);
        // A missing or failing "_ALERT" makes this call fail in turn, and that second error is
        // dropped.
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        lua_settop(L, top);
        return false;
    }

    // The single result lets a file that returns a function start a coroutine. A failure inside
    // that coroutine still counts as success here.
    status = RunFunction(0, 1);
    if (status != 0) {
        WriteLog(str::Format("Failed to run script %s: %d", fileName.CStr(), status));
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    return true;
}

double TScript::PopNumber() {
    lua_State* L = GetState();
    // Anything that is not a number or a numeric string reads as 0. The stack must hold a value,
    // since one is popped regardless.
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

str TScript::PopString() {
    lua_State* L = GetState();
    const str value = ToStr(L, -1);
    lua_pop(L, 1);
    return value;
}

TColor TScript::PopColor() {
    lua_State* L = GetState();
    float c[4] = {0, 0, 0, 0};
    if (lua_istable(L, -1)) {
        // Lua entries count from 1, and a missing one reads as 0, alpha included: {1, 0.5} gives
        // 1, 0.5, 0, 0. A value that is no table gives four zeros.
        for (int i = 0; i < 4; ++i) {
            lua_pushnumber(L, i + 1);
            SafeGetTable(L, -2);
            c[i] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return TColor(c[0], c[1], c[2], c[3]);
}

bool TScript::PopBool() {
    lua_State* L = GetState();
    const bool value = JudgeBool(L, -1);
    lua_pop(L, 1);
    return value;
}

str TScript::GetGlobalString(const str& name) {
    lua_State* L = GetState();
    lua_pushstring(L, name.CStr());
    SafeGetTable(L, LUA_GLOBALSINDEX);
    const str value = ToStr(L, -1);
    lua_pop(L, 1);
    return value;
}

double TScript::GetGlobalNumber(const str& name) {
    lua_State* L = GetState();
    lua_pushstring(L, name.CStr());
    SafeGetTable(L, LUA_GLOBALSINDEX);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

TLuaTable* TScript::GetGlobalTable(const str& name) {
    lua_State* L = GetState();
    lua_pushstring(L, name.CStr());
    SafeGetTable(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    // The handle pins the table and pops it, so the stack is level on both paths; the caller owns
    // the handle.
    return new TLuaTable(L);
}

void TScript::SetGlobalString(const str& name, const str& value) {
    lua_State* L = GetState();
    lua_pushstring(L, name.CStr());
    // Passed with its length, so the value keeps embedded zero bytes; the name ends at its first
    // one.
    lua_pushlstring(L, value.CStr(), size_t(value.ByteLength()));
    SafeSetTable(L, LUA_GLOBALSINDEX);
}

void TScript::SetGlobalNumber(const str& name, double value) {
    lua_State* L = GetState();
    lua_pushstring(L, name.CStr());
    lua_pushnumber(L, value);
    SafeSetTable(L, LUA_GLOBALSINDEX);
}

bool TScript::IsSuspended() const {
    return Innermost()->IsOwnStateSuspended();
}

bool TScript::IsOwnStateSuspended() const {
    // TLuaThread overrides this, because a fiber switch does not go through lua_resume and leaves
    // lua_status at 0.
    return mState && lua_status(mState) == LUA_YIELD;
}

void TScript::DeferDelete(TLuaObjectWrapper* wrapper) {
    if (wrapper) mPendingDeletes.push_back(wrapper);
}

void TScript::FlushDeferredDeletes() {
    lua_State* L = GetState();
    if (!L) return;
    TScript* owner = FromState(L);
    if (!owner) return;
    std::vector<TLuaObjectWrapper*> doomed;
    // The list is swapped out first, so a delete that defers or flushes again does not change the
    // list being walked.
    doomed.swap(owner->mPendingDeletes);
    for (TLuaObjectWrapper* wrapper : doomed) delete wrapper;
}

bool TScript::Animate() {
    // Only a yield keeps the script going: an end and an error both stop it and drop the
    // coroutine, and the answer is true either way.
    if (Resume(0) != LUA_YIELD) {
        Stop();
        DeleteNested();
    }
    if (!IsSuspended()) {
        Stop();
        DeleteNested();
    }
    return true;
}

bool TScript::InjectFunction() {
    // The closure must come off even though it is refused, as CallFunction pushes it anew.
    // Answering true would make CallFunction return 0 without running it.
    lua_pop(GetState(), 1);
    return false;
}

int TScript::Resume(int nArgs) {
    const TScriptWatch::Run run;
    FlushDeferredDeletes();
    if (mNested) {
        const int result = mNested->Resume(nArgs);
        if (result == LUA_YIELD) return result;
        // The coroutine has ended or failed; its results go with its thread, and this script's own
        // state is not resumed in the same call.
        DeleteNested();
        return result;
    }
    if (!mState) return LUA_ERRMEM;
    const int result = ResumeOwnState(nArgs);
    // An error leaves one value on top, which is dropped here; results and yielded values stay for
    // the caller.
    if (result != 0 && result != LUA_YIELD) lua_pop(mState, 1);
    return result;
}

int TScript::ResumeOwnState(int nArgs) {
    // lua_resume on a state that neither waits in a yield nor holds a fresh
    // coroutine's function would call whatever lies on the stack.
    const bool fresh = lua_status(mState) == 0 && MainStateOf(mState) != mState &&
                       lua_gettop(mState) > nArgs && lua_isfunction(mState, -(nArgs + 1));
    // With two arguments a fresh function must lie at -3. A main state never counts as fresh, so
    // unless it waits in a yield it gets this error.
    if (lua_status(mState) != LUA_YIELD && !fresh) {
        lua_pushliteral(mState, "cannot resume non-suspended coroutine");
        return LUA_ERRRUN;
    }
    int status;
    {
        const TScriptWatch::Protected entry(mState);
        status = lua_resume(mState, nArgs);
    }
    return TScriptWatch::ExplainStop(mState, status);
}

void TScript::DeleteNested() {
    TScript* nested = mNested;
    // Cleared before the delete, because deleting a suspended coroutine resumes it to unwind, and
    // code run then must not reach the dying thread through mNested.
    mNested = nullptr;
    delete nested;
}

}  // namespace VO50
