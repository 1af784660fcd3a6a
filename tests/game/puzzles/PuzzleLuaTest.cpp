// The puzzle scripts' "rand" on a plain Lua state: both bounds are whole
// numbers, and a bound that is no number (a text, nothing, NaN) stops the
// script with Lua's argument error.

#include <gtest/gtest.h>

#include <string>

#include "core/script/lua/Lua.h"
#include "game/puzzles/PuzzleLua.h"
#include "tests/core/script/LuaTestSupport.h"

namespace velmora::test {
namespace {

TEST(PuzzleRand, BoundsThatAreNoNumberStopTheScript) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    RegisterPuzzleRand(L);
    const struct {
        const char* expression;
        const char* result;  // the value, or the start of the error
    } cases[] = {
        {"rand(3, 3)", "3"},
        {"rand(4.9, 4.2)", "4"},
        {"rand('x', 5)",
         "error: [string \"return tostring(rand('x', 5))\"]:1: bad argument #1 to 'rand' (number expected"},
        {"rand(1)",
         "error: [string \"return tostring(rand(1))\"]:1: bad argument #2 to 'rand' (number expected"},
        {"rand(0/0, 5)",
         "error: [string \"return tostring(rand(0/0, 5))\"]:1: bad argument #1 to 'rand' (number expected"},
        {"rand(5, 0/0)",
         "error: [string \"return tostring(rand(5, 0/0))\"]:1: bad argument #2 to 'rand' (number expected"},
        {"rand('nan', 5)",
         "error: [string \"return tostring(rand('nan', 5))\"]:1: bad argument #1 to 'rand' (number expected"},
    };
    for (const auto& c : cases) {
        const std::string got = VO50::test::EvalLua(L, c.expression);
        EXPECT_EQ(got.substr(0, std::string(c.result).size()), c.result) << c.expression << ": " << got;
    }
    lua_close(L);
}

}  // namespace
}  // namespace velmora::test
