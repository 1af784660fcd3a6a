#include "lib/adventure/PlaceScript.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"

namespace zvlib {

using namespace VO50;

namespace {

struct Noted {
    str file;
    std::vector<PlaceScriptRead> reads;
    size_t beyond = 0;  // reads past kMostNoted, not kept
    // Globals the script has assigned (nil too, on purpose): a later read
    // of one reads what the script meant.
    std::set<std::string> assigned;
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
    if (Notes().assigned.count(lua_tostring(L, 2)) != 0) return 1;
    lua_Debug ar;
    // Level 1 is the function that read the global; a read from native
    // code has no line of a script to name.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
        // A file's name; a chunk made from a string (loadstring) by its
        // short form, not its whole text.
        const char* source = ar.source ? ar.source : "";
        const str where = (*source == '@' || *source == '=') ? str(source + 1) : str(ar.short_src);
        PlaceScriptRead read{where, ar.currentline, ToStr(L, 2)};
        Noted& notes = Notes();
        const bool known = std::any_of(notes.reads.begin(), notes.reads.end(), [&](const PlaceScriptRead& r) {
            return r.line == read.line && r.name == read.name && r.source == read.source;
        });
        if (known) return 1;
        if (notes.reads.size() < kMostNoted)
            notes.reads.push_back(read);
        else
            ++notes.beyond;
    }
    return 1;
}

// __newindex of the globals while a place's script runs: (globals, key,
// value). The name is noted as the script's own, then the store goes where
// it went before (upvalue 1: the globals' own __newindex, or nil).
int NoteWrite(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) Notes().assigned.insert(lua_tostring(L, 2));
    const int before = lua_upvalueindex(1);
    if (lua_isfunction(L, before)) {
        lua_pushvalue(L, before);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
    } else if (lua_istable(L, before)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_settable(L, before);
    } else {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, 1);
    }
    return 0;
}

// DoPlaceScript(file): the results of dofile(file).
int DoPlaceScript(lua_State* L) {
    const char* file = luaL_checkstring(L, 1);
    Notes().file = file;
    Notes().reads.clear();
    Notes().beyond = 0;
    Notes().assigned.clear();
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
    if (lua_istable(L, 2))
        lua_getfield(L, 2, "__newindex");
    else
        lua_pushnil(L);
    lua_pushcclosure(L, &NoteWrite, 1);
    lua_setfield(L, 3, "__newindex");
    lua_pushvalue(L, 3);
    lua_setmetatable(L, LUA_GLOBALSINDEX);

    lua_getfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    // The watch ends with the script, whatever it did; a metatable the
    // script set on the globals itself stays.
    if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        const bool watching = lua_rawequal(L, -1, 3) != 0;
        lua_pop(L, 1);
        if (watching) {
            lua_pushvalue(L, 2);
            lua_setmetatable(L, LUA_GLOBALSINDEX);
        }
    }
    if (status != 0) return lua_error(L);
    return lua_gettop(L) - 3;
}

}  // namespace

void RegisterPlaceScriptFunction(lua_State* L) {
    if (!L) return;
    lua_pushcfunction(L, &DoPlaceScript);
    lua_setfield(L, LUA_GLOBALSINDEX, "DoPlaceScript");
}

std::vector<PlaceScriptRead> TakePlaceScriptReads(str* file, size_t* beyond) {
    if (file) *file = Notes().file;
    if (beyond) *beyond = Notes().beyond;
    Notes().file = str();
    Notes().beyond = 0;
    Notes().assigned.clear();
    std::vector<PlaceScriptRead> reads;
    reads.swap(Notes().reads);
    return reads;
}

}  // namespace zvlib
