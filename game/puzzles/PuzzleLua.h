#pragma once

struct lua_State;

namespace velmora {

// Lua "rand"(min, max) in a puzzle's description script (the five horns'
// script may build its patterns with it): both arguments are cut to
// integers; the result is the library's Random::NextInt(min, max) as a
// number (min without the library's generator). The loader registers it
// before it runs the script.
void RegisterPuzzleRand(lua_State* L);

}  // namespace velmora
