#include "core/script/lua/LuaUtil.h"

#include "core/foundation/Log.h"
#include "core/host/fiber/Fiber.h"

namespace VO50 {

const char* const kNoStackText = "C stack overflow (scripts nested too deeply)";

namespace {

// The deepest nesting of one state (225 C calls of about 9 kB at most, a
// string.gsub callback's) takes about 2 MB; the rest is for the error's
// unwinding and for native frames between the calls.
constexpr std::size_t kCallStackRoom = 4 * 1024 * 1024;

// Registry key of the universe's main state (its address is unique).
const char kMainStateKey = 0;

int GetTableThunk(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

int SetTableThunk(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

}  // namespace

void SafeGetTable(lua_State* L, int tableIndex) {
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
    // Plain tables need no protection; only metamethods can raise errors.
    if (lua_istable(L, tableIndex) && !lua_getmetatable(L, tableIndex)) {
        lua_rawget(L, tableIndex);
        return;
    }
    if (lua_istable(L, tableIndex)) lua_pop(L, 1);  // the metatable
    lua_pushcfunction(L, GetTableThunk);
    lua_pushvalue(L, tableIndex);
    lua_pushvalue(L, -3);  // the key
    if (lua_pcall(L, 2, 1, 0) != 0) {
        WriteLog(str::Format("Lua lookup failed: %s", DescribeValue(L, -1).CStr()));
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -2);  // the key
}

void SafeSetTable(lua_State* L, int tableIndex) {
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
    if (lua_istable(L, tableIndex) && !lua_getmetatable(L, tableIndex)) {
        lua_rawset(L, tableIndex);
        return;
    }
    if (lua_istable(L, tableIndex)) lua_pop(L, 1);
    lua_pushcfunction(L, SetTableThunk);
    lua_pushvalue(L, tableIndex);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    if (lua_pcall(L, 3, 0, 0) != 0) {
        WriteLog(str::Format("Lua store failed: %s", DescribeValue(L, -1).CStr()));
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

void RawGetGlobal(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

str DescribeValue(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return ToStr(L, index);
    return str::Format("<%s>", lua_typename(L, type));
}

str ToStr(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return str();
    if (type == LUA_TNUMBER) {
        // lua_tolstring would turn the slot itself into a string.
        lua_pushvalue(L, index);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        str result = str::FromBytes(text, int(length));
        lua_pop(L, 1);
        return result;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return str::FromBytes(text, int(length));
}

lua_State* MainStateOf(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return main ? main : L;
}

void SetMainState(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kMainStateKey));
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool SameUniverse(lua_State* a, lua_State* b) {
    return a == b || lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}

bool MakeRoomForCall(lua_State* L, int nArgs) {
    if (host::Fiber::StackLeft() >= kCallStackRoom) return true;
    lua_settop(L, lua_gettop(L) - nArgs - 1);
    lua_pushstring(L, kNoStackText);
    return false;
}

}  // namespace VO50
