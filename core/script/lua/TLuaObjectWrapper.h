#pragma once

#include "core/script/lua/Lua.h"

namespace VO50 {

// Keeps one Lua value alive for native code: the value sits in the registry
// under a light-userdata key equal to the wrapper's address. Deleting the
// wrapper unpins it so Lua may collect it.
//
// The wrapper keeps the main state of the value's universe, not the state it
// was made on: a coroutine's state may be gone before the wrapper is.
// Main thread only; the Lua state must outlive the wrapper.
class TLuaObjectWrapper {
public:
    // Pins the value on top of L's stack and pops it.
    explicit TLuaObjectWrapper(lua_State* L);
    virtual ~TLuaObjectWrapper();
    TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

    // Pushes the pinned value onto the wrapper's state (the universe's main
    // state). Code that runs on a coroutine's stack pushes with PushOn.
    void Push() const;
    // Pushes the pinned value onto L, which must share the universe.
    void PushOn(lua_State* L) const;

    lua_State* GetState() const { return mState; }

protected:
    // A second pin of the other wrapper's value under this one's address.
    TLuaObjectWrapper(const TLuaObjectWrapper& other);

private:
    lua_State* mState;
};

// A pinned function, called later (button commands, style functions).
class TLuaFunction : public TLuaObjectWrapper {
public:
    explicit TLuaFunction(lua_State* L) : TLuaObjectWrapper(L) {}
};

}  // namespace VO50
