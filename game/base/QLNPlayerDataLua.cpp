// The Lua functions of the player record: globals of the window script,
// each bound to the record's single instance.
#include "core/script/lua/LuaBinding.h"
#include "game/base/QLNPlayerData.h"
#include "lib/frame/LuaGlobals.h"

namespace velmora {

using VO50::LuaBinding;

// ClearPlayerDataFunctions walks this list, so it must name the same functions as
// RegisterPlayerDataFunctions below. A function registered there but left out here would stay in
// the script, bound to an object that has been destroyed.
const char* const kPlayerDataFunctions[9] = {"LoadProfile",
                                             "SaveProfile",
                                             "NewGame",
                                             "GetGameState",
                                             "GetCurrentLocation",
                                             "GetFullCharacterDialogState",
                                             "SetFullCharacterDialogState",
                                             "SetCurrentLocation",
                                             "DeleteUser"};

// Called from the QLNPlayerData constructor with the object under construction; data must stay
// alive until the destructor clears the names again. Without a window script nothing is
// registered.
void RegisterPlayerDataFunctions(QLNPlayerData* data) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    LuaBinding::Register(L, "LoadProfile", data, &QLNPlayerData::LoadProfile);
    LuaBinding::Register(L, "SaveProfile", data, &QLNPlayerData::SaveProfile);
    LuaBinding::Register(L, "NewGame", data, &QLNPlayerData::NewGame);
    LuaBinding::Register(L, "GetGameState", data, &QLNPlayerData::GetGameState);
    LuaBinding::Register(L, "GetCurrentLocation", data, &QLNPlayerData::GetCurrentLocation);
    LuaBinding::Register(L, "GetFullCharacterDialogState", data, &QLNPlayerData::GetFullCharacterDialogState);
    LuaBinding::Register(L, "SetFullCharacterDialogState", data, &QLNPlayerData::SetFullCharacterDialogState);
    LuaBinding::Register(L, "SetCurrentLocation", data, &QLNPlayerData::SetCurrentLocation);
    LuaBinding::Register(L, "DeleteUser", data, &QLNPlayerData::DeleteUser);
}

// Passing data along limits the clearing to bindings that still belong to this object, so a name
// that has since been bound to something else keeps its new meaning.
void ClearPlayerDataFunctions(QLNPlayerData* data) {
    lua_State* L = zvlib::WindowScriptState();
    if (!L) return;
    for (const char* name : kPlayerDataFunctions) zvlib::ClearBindingOf(L, name, data);
}

}  // namespace velmora
