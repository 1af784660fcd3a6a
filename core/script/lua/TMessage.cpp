/*
 * Carries native messages into Lua as userdata and recognises them when they come back.
 * PushMessage boxes the pointer and attaches the metatable; from then on the collector deletes the
 * message through MessageGc. MessageGc, MessageIndex and FromLua go through ToMessage, which
 * checks type, size and metatable before it follows the pointer. A message posted by Lua travels
 * as a TLuaMessageWrapper, which PushDeliveredMessage unwraps.
 */
#include "core/script/lua/TMessage.h"

#include <cstring>

#include "core/script/lua/TLuaMessageWrapper.h"

namespace VO50 {

namespace {

const char kMetatableKey[] = "zvMessageMetatable";

TMessage** Slot(lua_State* L, int index) {
    return static_cast<TMessage**>(lua_touserdata(L, index));
}

// The slot is cleared before the delete, so a second run or a later lookup on the same userdata
// gets null from ToMessage.
int MessageGc(lua_State* L) {
    TMessage* message = ToMessage(L, 1);
    if (message) {
        *Slot(L, 1) = nullptr;
        delete message;
    }
    return 0;
}

int MessageIndex(lua_State* L) {
    TMessage* message = ToMessage(L, 1);
    // The type is tested first because lua_tostring would also accept a number and turn it into a
    // string in place.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!message || !key) {
        lua_pushnil(L);
    } else if (std::strcmp(key, "type") == 0) {
        lua_pushnumber(L, message->GetType());
    } else if (std::strcmp(key, "name") == 0) {
        const str& name = message->GetName();
        lua_pushlstring(L, name.CStr(), size_t(name.ByteLength()));
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Pushes the metatable, making it on first use in this universe.
void PushMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kMetatableKey)) {
        lua_pushcfunction(L, MessageGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, MessageIndex);
        lua_setfield(L, -2, "__index");
        // Scripts may not swap it out and so forge messages.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
}

}  // namespace

void RegisterMessageMetatable(lua_State* L) {
    PushMetatable(L);
    lua_pop(L, 1);
}

void PushMessage(lua_State* L, TMessage* message) {
    TMessage** slot = static_cast<TMessage**>(lua_newuserdata(L, sizeof(TMessage*)));
    *slot = message;
    // The slot is filled before the metatable goes on, so "__gc" cannot meet an unset pointer.
    PushMetatable(L);
    lua_setmetatable(L, -2);
}

TMessage* ToMessage(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(TMessage*)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kMetatableKey);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return ours ? *Slot(L, index) : nullptr;
}

TMessage* CreateNamedMessage(int type, str name) {
    return new TMessage(type, name, nullptr);
}

void PushDeliveredMessage(lua_State* L, TMessage* message) {
    if (message && message->IsKindOf(&TLuaMessageWrapper::Identity)) {
        static_cast<TLuaMessageWrapper*>(message)->PushLuaValue(L);
        // FromLua built the wrapper as a separate copy, so this leaves the message inside the
        // pushed userdata alive.
        delete message;
        return;
    }
    if (!message) {
        lua_pushnil(L);
        return;
    }
    PushMessage(L, message);
}

TLuaMessageWrapper* TLuaMessageWrapper::FromLua(lua_State* L, int index) {
    const TMessage* message = ToMessage(L, index);
    if (!message) return nullptr;
    lua_pushvalue(L, index);
    return new TLuaMessageWrapper(L, *message);
}

TLuaMessageWrapper::TLuaMessageWrapper(lua_State* L, const TMessage& copy)
    : TMessage(copy.GetType(), copy.GetName(), copy.GetWindow()), mLuaMessage(L) {}

}  // namespace VO50
