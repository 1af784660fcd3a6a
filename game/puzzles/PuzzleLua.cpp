/*
 * Gives a Lua state a global function that checks two script bounds, cuts them to integers and
 * asks the library's generator for a number.
 */
#include "game/puzzles/PuzzleLua.h"

#include <cmath>

#include "core/script/lua/Lua.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"

namespace velmora {

namespace {

// NaN is no number: refused as a text is.
lua_Number CheckedBound(lua_State* L, int i) {
    const lua_Number n = luaL_checknumber(L, i);
    if (std::isnan(n)) luaL_argerror(L, i, "number expected, got nan");
    return n;
}

int Rand(lua_State* L) {
    const int min = zvlib::TruncateFiniteToInt32(CheckedBound(L, 1));
    const int max = zvlib::TruncateFiniteToInt32(CheckedBound(L, 2));
    zvlib::Random* random = zvlib::Random::Instance();
    // Reversed bounds never reach NextInt: rand(5, 2) returns 5, the same as without a generator.
    lua_pushnumber(L, random && min <= max ? random->NextInt(min, max) : min);
    return 1;
}

}  // namespace

void RegisterPuzzleRand(lua_State* L) {
    if (!L) return;
    lua_pushcfunction(L, &Rand);
    lua_setglobal(L, "rand");
}

}  // namespace velmora
