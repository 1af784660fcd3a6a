#pragma once

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

// The pieces every script state is set up with.

// Opens the base library, "package", "table", "string" and the "jit"
// stand-in (not when "nojit" is set), in that order; nothing else. Lua's
// "coroutine.yield" is replaced by one that also yields script coroutines.
void OpenScriptLibs(lua_State* L);

// The "jit" library: on(), off(), status(). There is no JIT compiler; the
// switch is kept per Lua universe so that scripts and "nojit" see it.
int OpenJitLibrary(lua_State* L);

// "_ALERT"(message): writes "Lua error: %s". Also every protected call's
// message handler.
int ScriptAlert(lua_State* L);
// "DebugOut"(text): accepted and dropped.
void ScriptDebugOut(str text);
// "toparams"(t): t[1] .. t[#t] as separate results.
int ScriptToParams(lua_State* L);

// Runs the built-in texts that define "DumpTable", "Dumptable",
// "_Internal_DumpEntry", "_Internal_DumpTable" and "GetClosure".
void RunBuiltinTexts(lua_State* L);

// package.path = path, passed as a value; errors are ignored.
void SetPackagePath(lua_State* L, const str& path);

// The value at index judged as a bool: nil false, a boolean itself, a
// number true unless 0; a string or anything else false with a log line.
bool JudgeBool(lua_State* L, int index);

}  // namespace VO50
