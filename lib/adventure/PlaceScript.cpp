#include "lib/adventure/PlaceScript.h"

#include <algorithm>

#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"

namespace zvlib {

using namespace VO50;

namespace {

struct Noted {
    str file;
    std::vector<PlaceScriptRead> reads;
};

Noted& Notes() {
    static Noted notes;
    return notes;
}

// __index of the globals while a place's script runs: (globals, key).
// Upvalue 1 is the __index the globals had before, or nil; what it gives is
// what the read gives, and only a read it answers with nil is noted.
int NoteRead(lua_State* L) {
    const int before = lua_upvalueindex(1);
    if (lua_isfunction(L, before)) {
        lua_pushvalue(L, before);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
    } else if (lua_istable(L, before)) {
        lua_pushvalue(L, 2);
        lua_gettable(L, before);
    } else {
        lua_pushnil(L);
    }
    if (!lua_isnil(L, -1) || lua_type(L, 2) != LUA_TSTRING) return 1;
    lua_Debug ar;
    // Level 1 is the function that read the global; a read from native
    // code has no line of a script to name.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
        const char* source = ar.source ? ar.source : "";
        if (*source == '@' || *source == '=') ++source;
        PlaceScriptRead read{str(source), ar.currentline, ToStr(L, 2)};
        std::vector<PlaceScriptRead>& reads = Notes().reads;
        const bool known = std::any_of(reads.begin(), reads.end(), [&](const PlaceScriptRead& r) {
            return r.line == read.line && r.name == read.name && r.source == read.source;
        });
        if (!known && reads.size() < kMostNoted) reads.push_back(read);
    }
    return 1;
}

// DoPlaceScript(file): the results of dofile(file).
int DoPlaceScript(lua_State* L) {
    const char* file = luaL_checkstring(L, 1);
    Notes().file = file;
    Notes().reads.clear();
    lua_settop(L, 1);
    // The globals' metatable as it was (index 2), and the watch's (index 3):
    // a copy of it whose __index notes the read first.
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) lua_pushnil(L);
    lua_newtable(L);
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, 3);
        }
        lua_getfield(L, 2, "__index");
    } else {
        lua_pushnil(L);
    }
    lua_pushcclosure(L, &NoteRead, 1);
    lua_setfield(L, 3, "__index");
    lua_pushvalue(L, 3);
    lua_setmetatable(L, LUA_GLOBALSINDEX);

    lua_getfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    // The watch ends with the script, whatever it did.
    lua_pushvalue(L, 2);
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    if (status != 0) return lua_error(L);
    return lua_gettop(L) - 3;
}

}  // namespace

void RegisterPlaceScriptFunction(lua_State* L) {
    if (!L) return;
    lua_pushcfunction(L, &DoPlaceScript);
    lua_setfield(L, LUA_GLOBALSINDEX, "DoPlaceScript");
}

std::vector<PlaceScriptRead> TakePlaceScriptReads(str* file) {
    if (file) *file = Notes().file;
    Notes().file = str();
    std::vector<PlaceScriptRead> reads;
    reads.swap(Notes().reads);
    return reads;
}

}  // namespace zvlib
