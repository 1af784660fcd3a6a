#include <memory>

#include "core/foundation/TFile.h"

#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TScriptCode.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "game/start/GameStart.h"

namespace velmora {

using namespace VO50;

namespace {

// dofile(name): runs the chunk of the engine file; its results.
int EngineDoFile(lua_State* L) {
    const str name = ToStr(L, 1);
    if (name.IsEmpty()) return luaL_error(L, "dofile: no script name given");
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    str error;
    const std::shared_ptr<TScriptCode> code =
        LoadScriptCode(name, script ? script->GetSearchPath() : str(), &error);
    if (!code) {
        // A file that is there was read: what failed is Lua's parse, and
        // its message says where. A failure remembered from an earlier
        // read comes back without a message (it was logged then).
        const bool unread = error.Find("cannot open ") == 0 || (error.IsEmpty() && !FileExists(name));
        if (unread)
            return luaL_error(L, "dofile: the script %s cannot be read%s%s", name.CStr(),
                              error.IsNotEmpty() ? ": " : "", error.CStr());
        return luaL_error(L, "dofile: the script %s does not parse%s%s", name.CStr(),
                          error.IsNotEmpty() ? ": " : "", error.CStr());
    }
    const int base = lua_gettop(L);
    if (luaL_loadbuffer(L, code->GetCode(), size_t(code->GetByteCount()), name.CStr()) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

}  // namespace

void InstallScriptFileReader() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    lua_State* L = script ? script->GetOwnState() : nullptr;
    if (!L) return;
    lua_pushcfunction(L, &EngineDoFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
}

}  // namespace velmora
