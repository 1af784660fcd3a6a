#pragma once

#include "core/script/lua/Lua.h"

namespace VO50 {

// The game-state store's Lua functions, as globals of L:
//   GetState(key) -> string        _SetState(key, value)
//   QueryMuteGame() -> boolean     QueryRestartMode() -> boolean
//   QueryJumpToMenu() -> boolean
// Arguments are read as texts (a number becomes its text, anything else
// ""). Each call goes to the store of the moment; without one (no engine
// facade) reads answer "" or false and writes do nothing. The owner of the
// window script calls this from TGameState's script registrar. Main thread.
void RegisterGameStateFunctions(lua_State* L);

}  // namespace VO50
