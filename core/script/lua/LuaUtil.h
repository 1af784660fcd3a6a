#pragma once

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// Small helpers that keep native code from raising Lua errors: outside a
// protected call a Lua error would end the process.

// t[k] with the table at tableIndex and the key on top; the key is replaced
// by the value. Metamethods take part; an error in one is logged and gives
// nil.
void SafeGetTable(lua_State* L, int tableIndex);

// t[k] = v with the table at tableIndex, key and value on top (both popped).
// An error in a metamethod is logged and the store is dropped.
void SafeSetTable(lua_State* L, int tableIndex);

// Pushes the global of that name without metamethods (nil when absent).
void RawGetGlobal(lua_State* L, const char* name);

// The text of the value at index for log lines: strings and numbers as
// themselves, anything else as its type name in angle brackets.
str DescribeValue(lua_State* L, int index);

// The value at index as a str when it is a string or a number, else empty.
str ToStr(lua_State* L, int index);

// The main state of the Lua universe L belongs to, as recorded by the
// script that made it; L itself when none was recorded.
lua_State* MainStateOf(lua_State* L);

// Records L as the main state of its universe.
void SetMainState(lua_State* L);

// True when the two states share one Lua universe.
bool SameUniverse(lua_State* a, lua_State* b);

// The C stack left for a call from native code into Lua. Lua bounds its own
// C recursion per state (200 calls), but a native that runs another state's
// code starts a new count on the same stack. Every such entry checks first:
// without room for the deepest nesting one state allows, the function and
// its nArgs arguments are replaced by the error text kNoStackText and the
// answer is false (the caller reports it as a Lua error, LUA_ERRRUN).
bool MakeRoomForCall(lua_State* L, int nArgs);
extern const char* const kNoStackText;

}  // namespace VO50
