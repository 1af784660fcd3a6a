// What a script can do to the C stack of the coroutine it runs in: nesting
// native calls as deep as Lua allows works, and going past any limit is a
// Lua error the script can catch, never a crash.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaThread.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50::test {
namespace {

// nest(n, f): n string.gsub callbacks inside each other, f called innermost.
// Each level holds gsub's buffer (some 8 kB) on the C stack.
const char kNest[] =
    "function nest(n, f)\n"
    "  if n == 0 then return f() end\n"
    "  return (string.gsub('a', 'a', function() return nest(n - 1, f) end))\n"
    "end\n";

struct NestingCase {
    const char* name;
    int levels;
};

class GsubNesting : public ScriptFixture, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(GsubNesting, InsideACoroutineWorks) {
    ASSERT_EQ(script->DoLuaString(kNest), 0);
    const std::string chunk = "return function() ok, result = pcall(nest, " +
                              std::to_string(GetParam().levels) +
                              ", function() return 'x' end) done = true end";
    ASSERT_EQ(script->DoLuaString(chunk.c_str()), 0);
    EXPECT_TRUE(lua_toboolean(L, (lua_getglobal(L, "done"), -1)));
    EXPECT_TRUE(lua_toboolean(L, (lua_getglobal(L, "ok"), -1))) << String("result");
    EXPECT_EQ(String("result"), "x");
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(Script, GsubNesting,
                         ::testing::Values(NestingCase{"ThirtyLevels", 30},
                                           NestingCase{"HundredFiftyLevels", 150},
                                           NestingCase{"AsDeepAsLuaAllows", 190}),
                         [](const auto& info) { return std::string(info.param.name); });

using ScriptStack = ScriptFixture;

TEST_F(ScriptStack, EndlessRecursionThroughACallbackIsALuaError) {
    ASSERT_EQ(script->DoLuaString(kNest), 0);
    ASSERT_EQ(script->DoLuaString("return function()\n"
                                  "  ok, result = pcall(nest, 1e9, function() return 'x' end)\n"
                                  "  done = true\n"
                                  "  nest(1e9, function() end)\n"
                                  "end"),
              0);
    EXPECT_TRUE(lua_toboolean(L, (lua_getglobal(L, "done"), -1)));
    EXPECT_FALSE(lua_toboolean(L, (lua_getglobal(L, "ok"), -1)));
    EXPECT_NE(String("result").find("C stack overflow"), std::string::npos) << String("result");
    lua_settop(L, 0);
    // Uncaught, it ends the coroutine with the error in the log.
    EXPECT_NE(Log().find("C stack overflow"), std::string::npos) << Log();
    EXPECT_EQ(script->GetNestedScript(), nullptr);
}

// Scripts of their own states calling each other: each state counts only its
// own nesting, so together they could outgrow any stack. The chain is cut
// with a Lua error before the stack runs out.
std::vector<std::unique_ptr<TScript>> gChain;
int gDeepest = 0;

int Next(lua_State* L) {
    const int index = int(luaL_checknumber(L, 1));
    if (index < int(gChain.size())) {
        gDeepest = std::max(gDeepest, index);
        gChain[size_t(index)]->DoLuaString("Deep()");
    }
    return 0;
}

TEST_F(ScriptStack, ScriptsOfManyStatesNestingIntoEachOtherGetALuaError) {
    const std::string deep =
        std::string(kNest) + "function Deep() nest(150, function() Next(index + 1) end) end";
    gChain.clear();
    gDeepest = 0;
    for (int i = 0; i < 40; ++i) {
        gChain.push_back(std::make_unique<TScript>());
        lua_State* S = gChain.back()->GetOwnState();
        lua_register(S, "Next", &Next);
        gChain.back()->SetGlobalNumber("index", i);
        ASSERT_EQ(gChain.back()->DoLuaString(deep.c_str()), 0);
    }
    lua_register(L, "Next", &Next);
    ASSERT_EQ(script->DoLuaString("return function() Next(0) done = true end"), 0);
    EXPECT_TRUE(lua_toboolean(L, (lua_getglobal(L, "done"), -1)));
    lua_settop(L, 0);
    EXPECT_GT(gDeepest, 1);
    EXPECT_LT(gDeepest, 39);
    EXPECT_NE(Log().find("C stack overflow (scripts nested too deeply)"), std::string::npos) << Log();
    gChain.clear();
}

TEST_F(ScriptStack, AScriptsOwnGlobalsSurviveACoroutineStart) {
    ASSERT_EQ(script->DoLuaString("said = {}\n"
                                  "print = function(s) said[#said + 1] = s end\n"
                                  "_ALERT = function(e) alerted = tostring(e) end\n"
                                  "string.shout = string.upper\n"
                                  "package.path = 'mine/?.lua'\n"),
              0);
    ASSERT_EQ(script->DoLuaString("return function() print(string.shout('in')) end"), 0);
    ASSERT_EQ(script->DoLuaString("return function() error('boom') end"), 0);
    ASSERT_EQ(script->DoLuaString("first = said[1] path = package.path"), 0);
    EXPECT_EQ(String("first"), "IN");
    EXPECT_NE(String("alerted").find("boom"), std::string::npos) << String("alerted");
    EXPECT_EQ(String("path"), "mine/?.lua");
}

}  // namespace
}  // namespace VO50::test
