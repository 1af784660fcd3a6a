#pragma once

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace zvlib {

using VO50::str;

// The Lua state of the window script, or null.
lua_State* WindowScriptState();

// True when the global is a native binding of that object (the object the
// binding was registered with, as the same pointer type).
bool IsBoundTo(lua_State* L, const char* name, const void* object);

// Sets the global to nil, but only while it is still bound to the object:
// a newer object of the same class may have taken the name over, and a
// window destroyed late must not take the newer one's functions away.
void ClearBindingOf(lua_State* L, const char* name, const void* object);

// Runs Lua text in the window script (nothing without one).
void RunMainScript(const char* text);

// Tells the game's scripts that the pointer starts (true) or stops (false)
// hovering a widget: "MousePointer( true );" or "MousePointer( false );" in
// the main script, but only when the scripts define MousePointer: a game
// that has no use for it leaves it out, and a call to nothing would fail
// inside the screen's waiting loop.
void NotifyMousePointer(bool over);

// Runs a chunk of Lua text in the window script with one string as its
// argument ("..." inside the chunk): the value reaches Lua as a value and
// is never part of the text. Errors are logged as DoLuaString logs them.
void RunMainScriptWith(const char* chunk, const str& value);

}  // namespace zvlib
