/*
 * Times crossings between C++ and Lua, and fiber switches. RunLoop drives the two call benchmarks
 * with the same Lua loop and the same counter, so their difference is the cost of the binding. The
 * yield benchmarks each keep one fiber or script alive and resume it once per iteration.
 */
#include <benchmark/benchmark.h>

#include "core/host/fiber/Fiber.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaThread.h"
#include "core/script/lua/TScript.h"

namespace VO50 {
namespace {

struct Counter {
    int total = 0;
    int Add(int a, int b) {
        total += a + b;
        return total;
    }
};

Counter gCounter;

// The same work as a plain lua_CFunction.
int PlainAdd(lua_State* L) {
    const int a = int(lua_tonumber(L, 1));
    const int b = int(lua_tonumber(L, 2));
    gCounter.total += a + b;
    lua_pushnumber(L, gCounter.total);
    return 1;
}

void RunLoop(benchmark::State& state, const char* function) {
    TScript script;
    lua_State* L = script.GetOwnState();
    LuaBinding::Register(L, "BoundAdd", &gCounter, &Counter::Add);
    lua_register(L, "PlainAdd", &PlainAdd);
    // The chunk returns a function, so compiling happens once, before timing; the loop inside it
    // keeps the cost of entering Lua to one entry per 1000 calls.
    const std::string text = std::string("return function(n) for i = 1, n do ") + function + "(i, 1) end end";
    luaL_loadstring(L, text.c_str());
    lua_call(L, 0, 1);
    constexpr int kCalls = 1000;
    for (auto _ : state) {
        // lua_call pops the function it runs, so a copy is pushed and the original stays on top
        // for the next pass.
        lua_pushvalue(L, -1);
        lua_pushnumber(L, kCalls);
        lua_call(L, 1, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_BoundMemberCall(benchmark::State& state) {
    RunLoop(state, "BoundAdd");
}
void BM_PlainCFunctionCall(benchmark::State& state) {
    RunLoop(state, "PlainAdd");
}
BENCHMARK(BM_BoundMemberCall);
BENCHMARK(BM_PlainCFunctionCall);

// One switch into a fiber and back.
void BM_FiberYieldResume(benchmark::State& state) {
    bool stop = false;
    host::Fiber fiber(
        [&] {
            while (!stop) host::Fiber::Yield();
        },
        64 * 1024);
    // Runs the lambda up to its first Yield, leaving entry out of the timing.
    fiber.Resume();
    for (auto _ : state) fiber.Resume();
    // One more resume with stop set lets the lambda return before the fiber is destroyed.
    stop = true;
    fiber.Resume();
}
BENCHMARK(BM_FiberYieldResume);

// A script coroutine yielding from Lua and resumed by the script.
void BM_ScriptYieldResume(benchmark::State& state) {
    TScript script;
    script.DoLuaString("return function() while true do coroutine.yield() end end");
    for (auto _ : state) benchmark::DoNotOptimize(script.Resume(0));
}
BENCHMARK(BM_ScriptYieldResume);

}  // namespace
}  // namespace VO50
