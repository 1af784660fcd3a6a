#include "game/puzzles/PuzzleLua.h"

#include "core/script/lua/Lua.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"

namespace velmora {

namespace {

int Rand(lua_State* L) {
    const int min = zvlib::TruncateFiniteToInt32(luaL_checknumber(L, 1));
    const int max = zvlib::TruncateFiniteToInt32(luaL_checknumber(L, 2));
    zvlib::Random* random = zvlib::Random::Instance();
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
