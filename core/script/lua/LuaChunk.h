#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/lua/Lua.h"

namespace VO50 {

// One constant of a compiled Lua function.
struct LuaChunkConstant {
    int type = LUA_TNIL;  // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER or LUA_TSTRING
    lua_Number number = 0;
    std::string text;
};

// One function of a Lua 5.1 binary chunk (lua_dump's layout with this
// build's sizes), as read: its instructions, constants, the functions it
// makes, and its debug part (the source line of each instruction; empty in
// a chunk dumped without it).
struct LuaChunkFunction {
    std::string source;  // empty: the enclosing function's
    int lineDefined = 0;
    int upvalues = 0;
    std::vector<uint32_t> code;
    std::vector<LuaChunkConstant> constants;
    std::vector<LuaChunkFunction> functions;
    std::vector<int> lines;
};

// False when the bytes are not one whole chunk of this build's layout.
bool ReadLuaChunk(const std::string& bytes, LuaChunkFunction* out);

// The Lua function on top of L's stack (left there), dumped and read; false
// for anything else.
bool ReadLuaFunction(lua_State* L, LuaChunkFunction* out);

// A global named in a function's code, with the source line of the
// instruction (0 when the chunk has no lines).
struct LuaGlobalUse {
    std::string name;
    int line = 0;
    // A read whose value the code calls (`Name(...)`).
    bool called = false;
    // A read whose value the code tests before anything else is done with
    // it, wherever the code goes on from it (`Name or default`, `Name and
    // Name.x`, `if Name then`, `not Name`, `Name == nil`): a nil there is
    // looked for, not used.
    bool onlyTested = false;
    // A read the code makes only once a test of the same global, just read,
    // found it set (`Name and Name.x`, `if Name then Name() end`, `if not
    // Name then return end Name()`): it never reads a nil.
    bool guarded = false;
};

// The globals a function and every function it makes read and set, as
// their instructions name them: a global by its name, or a field of `_G`
// (`_G.name`, `_G["name"]`, also through a local that holds `_G`).
// madeUnseen: the code may make globals under names it does not write out
// (`_G[k] = v`, or it reads a function that can: rawset, setfenv,
// loadstring...).
struct LuaGlobalUses {
    std::vector<LuaGlobalUse> reads;
    std::vector<LuaGlobalUse> sets;
    bool madeUnseen = false;
};
LuaGlobalUses GlobalUsesOf(const LuaChunkFunction& function);

// The source line of the first instruction, in the function or one it
// makes, that uses the string constant text as a value (not as a global's
// name), and the source of the function it lies in; false when none does.
bool FindStringConstant(const LuaChunkFunction& function, const std::string& text, int* line,
                        std::string* source);

}  // namespace VO50
