/*
 * Sets up a Lua state with its libraries and holds the native side of a few script functions. Each
 * library is opened in its own protected call, so one that fails is logged and the others still
 * open. The jit switch is only a flag in the registry: jit.on and jit.off write it, jit.status
 * reads it, and DisableJit writes it directly when there is no jit table. SetPackagePath fills the
 * table the package library makes, so it takes effect only after OpenScriptLibs.
 */
#include "core/script/lua/ScriptLibs.h"

#include "core/foundation/Log.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaThread.h"
#include "core/script/lua/TScript.h"
#include "core/script/lua/LuaPatterns.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

namespace {

const char kJitKey[] = "zvJitEnabled";

void SetJit(lua_State* L, bool on) {
    lua_pushboolean(L, on ? 1 : 0);
    lua_setfield(L, LUA_REGISTRYINDEX, kJitKey);
}

int JitOn(lua_State* L) {
    SetJit(L, true);
    return 0;
}

int JitOff(lua_State* L) {
    SetJit(L, false);
    return 0;
}

int JitStatus(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kJitKey);
    // A universe where the switch was never written has nil here, which counts as on.
    const bool on = lua_isnil(L, -1) || lua_toboolean(L, -1);
    lua_pop(L, 1);
    lua_pushboolean(L, on ? 1 : 0);
    return 1;
}

const luaL_Reg kJitFunctions[] = {{"on", JitOn}, {"off", JitOff}, {"status", JitStatus}, {nullptr, nullptr}};

void OpenOne(lua_State* L, lua_CFunction opener, const char* name) {
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        WriteLog(str::Format("Lua library %s failed to open: %s", name, DescribeValue(L, -1).CStr()));
        lua_pop(L, 1);
    }
}

// The indent starts at 2 and grows by 2 per level, so tables are written out at indents 2, 4, 6, 8
// and 10, and one at 12 becomes "...". This bound is also what ends the recursion for a table that
// contains itself.
const char kDumpTableText[] = R"lua(
function _Internal_DumpTable(t, indent)
  if indent > 10 then return string.rep(" ", indent) .. "...\n" end
  local text = ""
  table.foreach(t, function(k, v) text = text .. _Internal_DumpEntry(k, v, indent) end)
  return text
end
function _Internal_DumpEntry(k, v, indent)
  local text = string.rep(" ", indent) .. tostring(k) .. " -> "
  if type(v) == "table" then
    return text .. "{\n" .. _Internal_DumpTable(v, indent + 2) .. string.rep(" ", indent) .. "}\n"
  end
  return text .. tostring(v) .. "\n\n"
end
function DumpTable(t) DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2)) end
Dumptable = DumpTable
)lua";

// The count is taken with select because #args is unreliable with nils: GetClosure(f, 1, nil)
// keeps n = 2 and calls f(1, nil). Arguments given to the closure itself are ignored.
const char kGetClosureText[] = R"lua(
function GetClosure(f, ...)
  local n = select("#", ...)
  local args = {...}
  return function() return f(unpack(args, 1, n)) end
end
)lua";

void RunText(lua_State* L, const char* text, size_t length, const char* name) {
    // A failed load and a failed run each leave one error value, so a single pop fits both.
    // Results of a successful text would stay on the stack, so the texts run here must return
    // nothing.
    if (luaL_loadbuffer(L, text, length, name) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        lua_pop(L, 1);
    }
}

int PackagePathThunk(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    if (!lua_istable(L, -1)) return 0;
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "path");
    return 0;
}

}  // namespace

int OpenJitLibrary(lua_State* L) {
    luaL_register(L, "jit", kJitFunctions);
    return 1;
}

void DisableJit(lua_State* L) {
    RawGetGlobal(L, "jit");
    const bool haveLibrary = lua_istable(L, -1);
    lua_pop(L, 1);
    if (haveLibrary) {
        static const char kText[] = "jit.off()";
        RunText(L, kText, sizeof kText - 1, "Disabling LuaJIT because I don't trust it");
    } else {
        SetJit(L, false);
    }
}

void OpenScriptLibs(lua_State* L) {
    OpenOne(L, luaopen_base, "");
    TScriptWatch::OpenWatchedXpcall(L);
    OpenOne(L, luaopen_package, LUA_LOADLIBNAME);
    OpenOne(L, luaopen_table, LUA_TABLIBNAME);
    OpenOne(L, luaopen_string, LUA_STRLIBNAME);
    OpenWatchedPatterns(L);
    if (!IsNoJitSet()) OpenOne(L, OpenJitLibrary, "jit");

    // In Lua 5.1 the base library makes the coroutine table, so this has to follow its opening.
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &TLuaThread::LuaYield);
        lua_setfield(L, -2, "yield");
    }
    lua_pop(L, 1);

    if (IsNoJitSet()) DisableJit(L);
}

int ScriptAlert(lua_State* L) {
    if (TLuaThread::IsCancelling()) return 0;
    // ClaimStopLine is asked only when there was a stop, so ordinary errors are written each time.
    // As a message handler this returns no result, which leaves nil as the error value: the text
    // has to be logged here or it is lost.
    TScriptWatch::NameTheStop(L, 1);
    // A stop said already (inside a nested run, or by another handler).
    if (TScriptWatch::WasStopped() && !TScriptWatch::ClaimStopLine()) return 0;
    WriteLog(str::Format("Lua error: %s", DescribeValue(L, 1).CStr()));
    return 0;
}

void ScriptDebugOut(str) {}

int ScriptToParams(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = int(lua_objlen(L, 1));
    // The stack must have room for all n results before the loop pushes them; if it cannot grow,
    // this raises a Lua error.
    luaL_checkstack(L, n, "too many results to unpack");
    for (int i = 1; i <= n; ++i) lua_rawgeti(L, 1, i);
    return n;
}

void RunBuiltinTexts(lua_State* L) {
    RunText(L, kDumpTableText, sizeof kDumpTableText - 1, "DumpTable");
    RunText(L, kGetClosureText, sizeof kGetClosureText - 1, "GetClosure");
}

void SetPackagePath(lua_State* L, const str& path) {
    lua_pushcfunction(L, PackagePathThunk);
    lua_pushlstring(L, path.CStr(), size_t(path.ByteLength()));
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
}

// The switch goes by the actual type, so the string "1" is not converted and gives false. An index
// beyond the top has type -1 and ends in the default case.
bool JudgeBool(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            return false;
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNUMBER:
            return lua_tonumber(L, index) != 0;
        case LUA_TSTRING:
            WriteLog(str::Format("PopBool used on lua string %s", lua_tostring(L, index)));
            return false;
        default:
            WriteLog(str::Format("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)",
                                 lua_type(L, index)));
            return false;
    }
}

}  // namespace VO50
