#pragma once

#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TMessage.h"

namespace VO50 {

// Pins a Lua message value for as long as its wrapper lives.
class TLuaMessage : public TLuaObjectWrapper {
public:
    explicit TLuaMessage(lua_State* L) : TLuaObjectWrapper(L) {}
};

// A message posted from Lua: a copy of the message's type, name and window
// plus a pin on the Lua value, so that delivery hands Lua back the very
// object it posted.
class TLuaMessageWrapper : public TMessage {
public:
    // The wrapper over the message userdata at index, or null when the value
    // there is not a message userdata. The stack is unchanged.
    static TLuaMessageWrapper* FromLua(lua_State* L, int index);

    const char* GetClassName() const override { return "TLuaMessageWrapper"; }
    bool IsKindOf(ClassId id) const override { return id == &Identity || TMessage::IsKindOf(id); }
    ~TLuaMessageWrapper() override = default;

    static TMessage* Identity() { return nullptr; }

    // Pushes the pinned Lua message onto L.
    void PushLuaValue(lua_State* L) const { mLuaMessage.PushOn(L); }

private:
    // Pins the message userdata on top of L's stack (popped).
    TLuaMessageWrapper(lua_State* L, const TMessage& copy);

    TLuaMessage mLuaMessage;
};

}  // namespace VO50
