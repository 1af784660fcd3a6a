/*
 * Finds the window script through the window manager anew at each call, so a missing manager or
 * script yields null or makes the call do nothing. One group of functions tests and clears globals
 * by the object behind their native binding, the other runs Lua text. The functions that use the
 * Lua stack directly leave it at the height they found it.
 */
#include "lib/frame/LuaGlobals.h"

#include <cstring>

#include "core/foundation/Log.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"

namespace zvlib {

using namespace VO50;

lua_State* WindowScriptState() {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    return script ? script->GetOwnState() : nullptr;
}

bool IsBoundTo(lua_State* L, const char* name, const void* object) {
    if (!L) return false;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    bool bound = false;
    // A binding's one upvalue is its record, whose first field is the object.
    if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1)) {
        if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) >= sizeof(void*))
            bound = *static_cast<void* const*>(lua_touserdata(L, -1)) == object;
        // lua_getupvalue pushes nothing when it fails, so the upvalue is popped only in here. The
        // pop below takes the global itself, which was pushed in either case (as nil when
        // undefined).
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return bound;
}

void ClearBindingOf(lua_State* L, const char* name, const void* object) {
    if (!IsBoundTo(L, name, object)) return;
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void RunMainScript(const char* text) {
    TWindowManager* manager = TWindowManager::Instance();
    if (TWindowScript* script = manager ? manager->GetScript() : nullptr) script->DoLuaString(text);
}

void NotifyMousePointer(bool over) {
    lua_State* L = WindowScriptState();
    if (!L) return;
    lua_getfield(L, LUA_GLOBALSINDEX, "MousePointer");
    const bool defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (defined) RunMainScript(over ? "MousePointer( true );" : "MousePointer( false );");
}

void RunMainScriptWith(const char* chunk, const str& value) {
    TWindowManager* manager = TWindowManager::Instance();
    TWindowScript* script = manager ? manager->GetScript() : nullptr;
    lua_State* L = script ? script->GetState() : nullptr;
    if (!L) return;
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, chunk, strlen(chunk), chunk);
    if (status == 0) {
        lua_pushlstring(L, value.CStr(), size_t(value.ByteLength()));
        status = script->RunFunction(1, 0);
    }
    if (status != 0) {
        const char* error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        // Format the line before lua_settop: error points into a string on the Lua stack, which
        // may be collected once it is popped.
        WriteLog(str::Format("Lua Error: %s\n\twhen running %s", error, chunk));
    }
    lua_settop(L, top);
}

}  // namespace zvlib
