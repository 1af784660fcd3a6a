/*
 * Replaces the window script's global "dofile" with one that loads through the engine's script
 * files, using the script's search path.
 */
#include <memory>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TScriptCode.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "game/start/GameStart.h"

namespace velmora {

using namespace VO50;

namespace {

// dofile(name): runs the chunk of the engine file; its results.
int EngineDoFile(lua_State* L) {
    // Looked up on each call, so a search path changed after installation is honoured; without a
    // script the path is empty.
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    return DoScriptCodeFile(L, script ? script->GetSearchPath() : str());
}

}  // namespace

void InstallScriptFileReader() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    lua_State* L = script ? script->GetOwnState() : nullptr;
    if (!L) return;
    lua_pushcfunction(L, &EngineDoFile);
    // Sets the global and pops the function, leaving the Lua stack as it was.
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
}

}  // namespace velmora
