/*
 * Gives Lua scripts access to the game state through thin wrappers around the TGameState instance.
 * Each wrapper looks the instance up anew and allows for there being none: reading then gives an
 * empty string, a query gives false and a write is dropped.
 */
#include "core/platform/GameStateFunctions.h"

#include "core/platform/TGameState.h"
#include "core/script/lua/LuaBinding.h"

namespace VO50 {

namespace {

str GetState(str key) {
    TGameState* state = TGameState::Instance();
    return state ? state->GetState(key) : str();
}

void SetState(str key, str value) {
    if (TGameState* state = TGameState::Instance()) state->SetState(key, value);
}

bool QueryMuteGame() {
    TGameState* state = TGameState::Instance();
    return state && state->QueryMuteGame();
}

bool QueryRestartMode() {
    TGameState* state = TGameState::Instance();
    return state && state->QueryRestartMode();
}

bool QueryJumpToMenu() {
    TGameState* state = TGameState::Instance();
    return state && state->QueryJumpToMenu();
}

}  // namespace

void RegisterGameStateFunctions(lua_State* L) {
    LuaBinding::Register(L, "GetState", &GetState);
    // Scripts reach the setter under a leading underscore, unlike the other functions here.
    LuaBinding::Register(L, "_SetState", &SetState);
    LuaBinding::Register(L, "QueryMuteGame", &QueryMuteGame);
    LuaBinding::Register(L, "QueryRestartMode", &QueryRestartMode);
    LuaBinding::Register(L, "QueryJumpToMenu", &QueryJumpToMenu);
}

}  // namespace VO50
