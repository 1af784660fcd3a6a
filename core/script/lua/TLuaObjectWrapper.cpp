/*
 * Pins Lua values in the registry, one entry per wrapper, keyed by the wrapper's own address. All
 * coroutines of a universe share that registry, so a value pinned from one state can be pushed on
 * another.
 */
#include "core/script/lua/TLuaObjectWrapper.h"

#include "core/script/lua/LuaUtil.h"

namespace VO50 {

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : mState(MainStateOf(L)) {
    lua_pushlightuserdata(L, this);
    // lua_rawset wants the key below the value.
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::TLuaObjectWrapper(const TLuaObjectWrapper& other) : mState(other.mState) {
    lua_pushlightuserdata(mState, this);
    other.Push();
    lua_rawset(mState, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper() {
    lua_pushlightuserdata(mState, this);
    lua_pushnil(mState);
    lua_rawset(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() const {
    PushOn(mState);
}

void TLuaObjectWrapper::PushOn(lua_State* L) const {
    lua_pushlightuserdata(L, const_cast<TLuaObjectWrapper*>(this));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace VO50
