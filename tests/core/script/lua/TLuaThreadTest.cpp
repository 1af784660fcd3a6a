#include <string>

#include "core/host/fiber/Fiber.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaThread.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50::test {
namespace {

int gAlive = 0;
int gDestroyed = 0;

// A native frame's local with a destructor to watch.
struct Sentinel {
    Sentinel() { ++gAlive; }
    ~Sentinel() {
        --gAlive;
        ++gDestroyed;
    }
    std::string payload = std::string(200, 'x');  // heap memory: a leak would show
};

int Wait(lua_State* L) {
    Sentinel guard;
    return TLuaThread::Yield(L, 0);
}

// Calls the Lua function it is given from native code.
int Deep(lua_State* L) {
    Sentinel guard;
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    return 0;
}

class Cancel : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gAlive = gDestroyed = 0;
        LuaBinding::RegisterRaw(L, "Wait", &Wait);
        LuaBinding::RegisterRaw(L, "Deep", &Deep);
    }
};

struct CancelCase {
    const char* name;
    const char* body;
    int frames;  // sentinels on the suspended stack
};

class CancelSuspended : public Cancel, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelSuspended, DeletingTheScriptUnwindsTheStack) {
    const std::string chunk = std::string("return function() ") + GetParam().body + " end";
    ASSERT_EQ(script->DoLuaString(chunk.c_str()), 0);
    ASSERT_TRUE(script->IsSuspended());
    EXPECT_EQ(gAlive, GetParam().frames);
    delete script;
    script = nullptr;
    EXPECT_EQ(gAlive, 0);
    // Code that went on after a caught cancel error may have made more.
    EXPECT_GE(gDestroyed, GetParam().frames);
    EXPECT_EQ(host::Fiber::Current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Script, CancelSuspended,
    ::testing::Values(
        CancelCase{"Native", "Wait()", 1},
        CancelCase{"Nested", "Deep(function() Deep(function() Wait() end) end)", 3},
        CancelCase{"ThroughPcalls", "pcall(Deep, function() pcall(Deep, function() Wait() end) end) Wait()",
                   3},
        // Lua code that keeps catching the cancel error still ends.
        CancelCase{"StubbornLoop", "while true do pcall(Deep, function() Wait() end) end", 2},
        CancelCase{
            "SortComparator",
            "table.sort({3, 2, 1}, function(a, b) Deep(function() coroutine.yield() end) return a < b end)",
            1}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits, and when the wait fails tries once more from native code.
std::string gFirstError;
bool gReachedEnd = false;

int WaitTwice(lua_State* L) {
    Sentinel guard;
    lua_pushcfunction(L, &Wait);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        gFirstError = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    TLuaThread::Yield(L, 0);
    gReachedEnd = true;
    return 0;
}

TEST_F(Cancel, ACancelledCoroutineCannotYieldAgain) {
    gFirstError.clear();
    gReachedEnd = false;
    TLuaThread* thread = script->NewThread(50000);
    EXPECT_GE(thread->GetStackSize(), 50000u);
    lua_State* T = thread->GetOwnState();
    lua_pushcfunction(T, &WaitTwice);
    EXPECT_EQ(thread->Resume(0), LUA_YIELD);
    EXPECT_EQ(gAlive, 2);
    delete thread;
    EXPECT_EQ(gAlive, 0);
    EXPECT_NE(gFirstError.find(TLuaThread::kCancelledText), std::string::npos) << gFirstError;
    EXPECT_FALSE(gReachedEnd);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Cancel, NestedCoroutinesOfTwoScripts) {
    // A coroutine of one script runs another script's coroutine, which
    // yields back to it; deleting both unwinds both stacks.
    TScript inner;
    LuaBinding::RegisterRaw(inner.GetOwnState(), "Wait", &Wait);
    struct Runner {
        TScript* script;
        int Start(lua_State*) {
            script->DoLuaString("return function() Wait() end");
            return 0;
        }
    } runner{&inner};
    LuaBinding::RegisterRaw(L, "StartInner", &runner, &Runner::Start);
    ASSERT_EQ(script->DoLuaString("return function() StartInner() Wait() end"), 0);
    EXPECT_TRUE(inner.IsSuspended());
    EXPECT_TRUE(script->IsSuspended());
    EXPECT_EQ(gAlive, 2);
    delete script;
    script = nullptr;
    EXPECT_EQ(gAlive, 1);
    EXPECT_EQ(inner.Resume(0), 0);
    EXPECT_EQ(gAlive, 0);
}

}  // namespace
}  // namespace VO50::test
