// The Lua functions of the map screen: globals of the window script bound
// to the map that was made last.
#include "core/script/lua/LuaBinding.h"
#include "game/screens/QLNMap.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

using VO50::LuaBinding;

const char* const kMapFunctions[3] = {"MapButtonPress", "PauseMap", "ResumeMap"};

void RegisterMapFunctions(QLNMap* map) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    LuaBinding::Register(L, "MapButtonPress", map, &QLNMap::Continue);
    LuaBinding::Register(L, "PauseMap", map, &QLNMap::Pause);
    LuaBinding::Register(L, "ResumeMap", map, &QLNMap::Resume);
}

void ClearMapFunctions(QLNMap* map) {
    lua_State* L = zvlib::WindowScriptState();
    for (const char* name : kMapFunctions) zvlib::ClearBindingOf(L, name, map);
}

}  // namespace velmora
