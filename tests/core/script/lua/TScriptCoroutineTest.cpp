/*
 * Checks how a TScript runs a function returned by a chunk as a coroutine. DoLuaString starts it,
 * a yield from Lua or native code leaves the script suspended, and Resume or Run continues it
 * until it returns, fails or is cancelled by deleting the script. The tests keep two states apart:
 * L, the script's own state, is where globals are read, while GetState gives the suspended
 * coroutine, whose stack carries yielded values out and resumed values in. InjectingScript
 * captures calls made during a suspension so that they can be examined and run later.
 */
#include <string>
#include <vector>

#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaThread.h"
#include "tests/core/script/ScriptFixture.h"
#include "tests/support/CaseName.h"

namespace VO50::test {
namespace {

// A native that waits: its arguments go to the resumer, the resumer's
// values come back as its results.
int NativeWait(lua_State* L) {
    // Passing the full stack height yields every argument, so NativeWait('out', 2) hands over two
    // values and a call without arguments none.
    return TLuaThread::Yield(L, lua_gettop(L));
}

// A body must suspend the script exactly once, yielding 'out' and 2, because the test expects a
// single Resume to finish it.
struct YieldCase {
    const char* name;
    const char* body;  // sets the global "got" from a yield of "out"
};

class YieldFromAnywhere : public ScriptFixture, public ::testing::WithParamInterface<YieldCase> {};

TEST_P(YieldFromAnywhere, ValuesPassBothWays) {
    LuaBinding::RegisterRaw(L, "NativeWait", &NativeWait);
    WriteFile("inner.lua", "got = coroutine.yield('out', 2)\n");
    // Only the Dofile case reads this global; there the yield happens in the inner file, below the
    // native dofile call.
    script->SetGlobalString("innerPath", (mDir + "/inner.lua").c_str());

    // The trailing "finished" flag shows that the code after the body ran too, not just the
    // assignment to "got".
    const std::string chunk = std::string("return function() ") + GetParam().body + " finished = true end";
    ASSERT_EQ(script->DoLuaString(chunk.c_str()), 0);

    ASSERT_TRUE(script->IsSuspended());
    ASSERT_NE(script->GetNestedScript(), nullptr);
    lua_State* T = script->GetState();
    EXPECT_NE(T, L);
    // The coroutine's stack holds exactly what it yielded.
    ASSERT_EQ(lua_gettop(T), 2);
    EXPECT_STREQ(lua_tostring(T, 1), "out");
    EXPECT_EQ(lua_tonumber(T, 2), 2);
    // Clear the yielded values so that "in" is the only value on the stack when Resume(1) passes
    // it on.
    lua_settop(T, 0);

    lua_pushstring(T, "in");
    EXPECT_EQ(script->Resume(1), 0);
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(script->GetNestedScript(), nullptr);
    EXPECT_EQ(String("got"), "in");
    EXPECT_EQ(String("finished"), "");  // a boolean reads as no text
    EXPECT_EQ(lua_gettop(L), 0);
    lua_getglobal(L, "finished");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

// In SortComparator the "if not got" test lets only the first comparison yield; later ones find
// "in" and just compare, and the assert checks that the interrupted sort still ordered the table.
// In InsideLuaCoroutine, NativeWait suspends the whole script, while the plain coroutine.yield()
// after it only returns to the caller of co().
INSTANTIATE_TEST_SUITE_P(
    Script, YieldFromAnywhere,
    ::testing::Values(
        YieldCase{"Native", "got = NativeWait('out', 2)"},
        YieldCase{"LuaCode", "got = coroutine.yield('out', 2)"}, YieldCase{"Dofile", "dofile(innerPath)"},
        YieldCase{"InsidePcall",
                  "local ok, v = pcall(function() return coroutine.yield('out', 2) end) got = v"},
        YieldCase{"NativeInsidePcall", "local ok, v = pcall(NativeWait, 'out', 2) got = v"},
        YieldCase{"SortComparator",
                  "local t = {3, 1, 2} table.sort(t, function(a, b) if not got then got = "
                  "coroutine.yield('out', 2) "
                  "end return a < b end) assert(t[1] == 1 and t[3] == 3)"},
        YieldCase{
            "InsideLuaCoroutine",
            "local co = coroutine.wrap(function() got = NativeWait('out', 2) coroutine.yield() end) co()"}),
    [](const auto& info) { return std::string(info.param.name); });

using ScriptCoroutine = ScriptFixture;

// The first resume passes 1 and gets 1 + 1 = 2 from the yield; the second passes 10, which becomes
// b, and gets 10 * 2 = 20. These yields go to coroutine.resume and never suspend the script.
TEST_F(ScriptCoroutine, LuaCoroutinesOfTheScriptKeepTheirOwnYield) {
    ASSERT_EQ(
        script->DoLuaString(
            "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
            "local _, x = coroutine.resume(co, 1) local _, y = coroutine.resume(co, 10)\n"
            "r1, r2 = x, y"),
        0);
    EXPECT_EQ(Number("r1"), 2);
    EXPECT_EQ(Number("r2"), 20);
}

TEST_F(ScriptCoroutine, YieldOutsideACoroutineIsALuaError) {
    LuaBinding::RegisterRaw(L, "NativeWait", &NativeWait);
    // The pcall catches the error, so this chunk itself succeeds with 0; the bare
    // coroutine.yield() below is uncaught and must make DoLuaString fail.
    EXPECT_EQ(script->DoLuaString("ok, msg = pcall(NativeWait, 1)"), 0);
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_NE(String("msg").find("outside a coroutine"), std::string::npos);
    EXPECT_NE(script->DoLuaString("coroutine.yield()"), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptCoroutine, TaskStepsResumeUntilTheEnd) {
    // A result of -1 means that the script is not scheduled.
    EXPECT_EQ(script->TimeSinceDue(), -1);  // made stopped
    ASSERT_EQ(script->DoLuaString(
                  "return function() step = 1 coroutine.yield() step = 2 coroutine.yield() step = 3 end"),
              0);
    EXPECT_EQ(Number("step"), 1);
    EXPECT_NE(script->TimeSinceDue(), -1);  // scheduled at once
    ASSERT_TRUE(script->IsDue(kTaskPhaseUpdate));

    // DoLuaString already ran up to the first yield, so each Run covers the stretch to the next
    // yield or the end. The Run that finishes the coroutine returns true as well, and leaves the
    // script unscheduled.
    EXPECT_TRUE(script->Run());
    EXPECT_EQ(Number("step"), 2);
    EXPECT_TRUE(script->IsSuspended());
    EXPECT_NE(script->TimeSinceDue(), -1);

    EXPECT_TRUE(script->Run());
    EXPECT_EQ(Number("step"), 3);
    EXPECT_FALSE(script->IsSuspended());
    EXPECT_EQ(script->TimeSinceDue(), -1);
    EXPECT_EQ(script->GetNestedScript(), nullptr);
}

TEST_F(ScriptCoroutine, AnErrorInTheCoroutineIsLoggedAndEndsIt) {
    // The start reports 0 because the error comes only after the yield. Run then returns true
    // although the coroutine fails, so the failure shows in the log and not in a return value.
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() error('late failure') end"), 0);
    EXPECT_TRUE(script->Run());
    EXPECT_EQ(script->GetNestedScript(), nullptr);
    EXPECT_EQ(script->TimeSinceDue(), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Lua error: [string \"return function() coroutine.yield()"), std::string::npos) << log;
    EXPECT_NE(log.find("]:1: late failure\n"), std::string::npos) << log;
}

// "_ALERT" is the coroutine's message handler; a script may replace it. One
// that is no function, or fails, must not swallow the error: it is logged
// all the same (and the handler's own failure with it).
TEST_F(ScriptCoroutine, AnErrorIsLoggedWhateverAlertIs) {
    const struct {
        const char* name;
        const char* alert;
        const char* alertFailure;  // also logged, when not null
    } cases[] = {
        {"nil", "_ALERT = nil", nullptr},
        {"a number", "_ALERT = 42", nullptr},
        {"a table", "_ALERT = {}", nullptr},
        {"a failing function", "_ALERT = function(m) error('alert broken', 0) end",
         "_ALERT failed: alert broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows across the cases, so only the text added after this point is searched;
        // otherwise an earlier case's line could satisfy the check.
        const size_t before = Log().size();
        ASSERT_EQ(script->DoLuaString(c.alert), 0);
        // Level 0 keeps Lua from putting a position before the message, which lets the test match
        // the whole line "Lua error: late failure".
        ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() error('late failure', 0) end"), 0);
        EXPECT_TRUE(script->Run());
        EXPECT_EQ(script->GetNestedScript(), nullptr);
        const std::string log = Log().substr(before);
        EXPECT_NE(log.find("Lua error: late failure\n"), std::string::npos) << log;
        if (c.alertFailure) {
            EXPECT_NE(log.find(c.alertFailure), std::string::npos) << log;
        }

        // A cancel is the end of the script, not an error, handler or not.
        ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() end"), 0);
        ASSERT_TRUE(script->IsSuspended());
        // Taken after the script is suspended, so that the text examined below comes from the
        // deletion and the new script alone.
        const size_t beforeCancel = Log().size();
        delete script;
        script = new TScript();
        // L pointed into the deleted script's state and must be fetched again before the next case
        // uses it.
        L = script->GetOwnState();
        EXPECT_EQ(Log().substr(beforeCancel).find("Lua error"), std::string::npos) << Log();
        EXPECT_EQ(Log().substr(beforeCancel).find("_ALERT failed"), std::string::npos) << Log();
    }
}

TEST_F(ScriptCoroutine, ResumingWithoutACoroutineIsRefused) {
    // The function aborts the process if it is ever called, so reaching the next line shows that
    // Resume did not run it.
    lua_pushcfunction(L, [](lua_State*) -> int { std::abort(); });
    EXPECT_EQ(script->Resume(0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 1);  // the function lies untouched
    lua_pop(L, 1);
}

// Records an injected call instead of running it.
class InjectingScript : public TScript {
public:
    bool InjectFunction() override {
        // GetState is the suspended coroutine here, so the function and its arguments are taken
        // from that stack. Returning true reports the call as accepted, and RunFunction then
        // answers 0 without running it.
        injected = new TLuaFunction(GetState());
        return true;
    }
    ~InjectingScript() override { delete injected; }
    TLuaFunction* injected = nullptr;
};

struct InjectCase {
    int nResults;
    bool runsAtOnce;
};

class SuspendedCall : public ScriptFixture, public ::testing::WithParamInterface<InjectCase> {};

// A caller that wants two results needs them on return, so the call cannot be put off; with none
// or one it goes to InjectFunction.
TEST_P(SuspendedCall, TwoResultsRunAtOnceFewerAreInjected) {
    InjectingScript injecting;
    lua_State* M = injecting.GetOwnState();
    ASSERT_EQ(injecting.DoLuaString("return function() coroutine.yield('waiting') done = true end"), 0);
    ASSERT_TRUE(injecting.IsSuspended());
    lua_State* T = injecting.GetState();
    // The yielded 'waiting' still lies on the stack, so height is 1 and later checks count from
    // there.
    const int height = lua_gettop(T);

    // A placeholder for the function slot, which must lie below the arguments; the chunk is
    // compiled last, on top of them.
    lua_getglobal(T, "tostring");
    lua_pushstring(T, "ran");
    lua_pushnumber(T, 5);
    // A function with two arguments: sets "marker" and answers two values.
    ASSERT_EQ(luaL_loadstring(T, "local a, b = ... marker = a .. b return 1, 2"), 0);
    // From the top the stack holds the chunk, 5, "ran" and tostring, so -4 is the placeholder. The
    // chunk replaces it and is popped, leaving the function followed by its two arguments.
    lua_replace(T, -4);
    const int status = injecting.RunFunction(2, GetParam().nResults);
    EXPECT_EQ(status, 0);

    // The coroutine shares its globals with M, so the marker can be read here without touching T's
    // stack.
    lua_getglobal(M, "marker");
    const bool ran = !lua_isnil(M, -1);
    lua_pop(M, 1);
    EXPECT_EQ(ran, GetParam().runsAtOnce);
    if (GetParam().runsAtOnce) {
        ASSERT_EQ(lua_gettop(T), height + 2);
        EXPECT_EQ(lua_tonumber(T, -2), 1);
        EXPECT_EQ(lua_tonumber(T, -1), 2);
        lua_settop(T, height);
    } else {
        EXPECT_EQ(lua_gettop(T), height);
        ASSERT_NE(injecting.injected, nullptr);
        // The closure carries the arguments.
        injecting.injected->PushOn(M);
        // Called with no arguments, it still sets "ran5", so "ran" and 5 must have been stored
        // with the function.
        ASSERT_EQ(lua_pcall(M, 0, 0, 0), 0);
        lua_getglobal(M, "marker");
        EXPECT_STREQ(lua_tostring(M, -1), "ran5");
        lua_pop(M, 1);
    }
    EXPECT_TRUE(injecting.IsSuspended());
    // Drop the leftover 'waiting' so that the coroutine resumes on an empty stack.
    lua_settop(T, 0);
    EXPECT_EQ(injecting.Resume(0), 0);
    lua_getglobal(M, "done");
    EXPECT_TRUE(lua_toboolean(M, -1));
    lua_pop(M, 1);
}

INSTANTIATE_TEST_SUITE_P(Script, SuspendedCall,
                         ::testing::Values(InjectCase{0, false}, InjectCase{1, false}, InjectCase{2, true}),
                         [](const auto& info) {
                             return CaseName("Results" + std::to_string(info.param.nResults), info.index);
                         });

TEST_F(ScriptCoroutine, BaseScriptRunsAnInjectionAtOnce) {
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() end"), 0);
    ASSERT_TRUE(script->IsSuspended());
    // Running another chunk must neither resume nor replace the waiting coroutine, which is still
    // suspended afterwards.
    EXPECT_EQ(script->DoLuaString("marker = 7"), 0);
    EXPECT_EQ(Number("marker"), 7);
    EXPECT_TRUE(script->IsSuspended());
}

TEST_F(ScriptCoroutine, AFunctionReturnedInsideTheCoroutineRunsInIt) {
    // The running coroutine cannot be replaced; the new one runs inside it.
    struct Runner {
        TScript* script;
        void Run(str text) { script->DoLuaString(text); }
    } runner{script};
    // The suspended stack contains a call through runner, so runner has to live until the Resume
    // below has finished.
    LuaBinding::Register(L, "RunText", &runner, &Runner::Run);
    ASSERT_EQ(script->DoLuaString(
                  "return function() RunText('return function() inner = 1 coroutine.yield() inner = 2 end') "
                  "outer = 1 end"),
              0);
    EXPECT_EQ(Number("inner"), 1);
    // The yield inside the inner function suspends the outer one too, so "outer" is still unset
    // and reads as 0. The single Resume then sets "inner" to 2, returns from RunText and sets
    // "outer" to 1.
    EXPECT_EQ(Number("outer"), 0);
    ASSERT_TRUE(script->IsSuspended());
    EXPECT_EQ(script->Resume(0), 0);
    EXPECT_EQ(Number("inner"), 2);
    EXPECT_EQ(Number("outer"), 1);
}

TEST_F(ScriptCoroutine, DeletingASuspendedScriptEndsItWithoutAnErrorLine) {
    ASSERT_EQ(script->DoLuaString("return function() coroutine.yield() reached = true end"), 0);
    ASSERT_TRUE(script->IsSuspended());
    delete script;
    script = nullptr;
    // The cancel unwinds the coroutine; that is the end of the script, not a
    // fault, while a real error still reports (the test above).
    EXPECT_EQ(Log().find("Lua error"), std::string::npos) << Log();
}

}  // namespace
}  // namespace VO50::test
