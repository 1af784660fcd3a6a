// A place's script as an author writes it (any bytes): the reader of its
// tables' keys, and of the code it compiles to, must take it whole and end
// without reading or writing outside what it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "core/script/lua/LuaChunk.h"
#include "core/script/lua/LuaTableKeys.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeysGivenTwice(text);
    // Every index the tables give stands among them.
    const std::vector<LuaWrittenTable> tables = TablesWritten(text);
    for (const LuaWrittenTable& table : tables) {
        if (table.parent >= int(tables.size())) __builtin_trap();
        for (const LuaWrittenField& field : table.fields)
            if (field.value.table >= int(tables.size())) __builtin_trap();
    }
    LuaChunkFunction chunk;
    // The bytes as a chunk, then as source compiled (what the program reads;
    // Lua's own reader of compiled chunks is not ours to try).
    ReadLuaChunk(text, &chunk);
    if (!text.empty() && text[0] == '\x1B') return 0;
    lua_State* L = luaL_newstate();
    if (!L) return 0;
    if (luaL_loadbuffer(L, text.data(), text.size(), "=fuzz") == 0 && ReadLuaFunction(L, &chunk)) {
        GlobalUsesOf(chunk);
        int line = 0;
        std::string source;
        for (const LuaChunkConstant& k : chunk.constants)
            if (k.type == LUA_TSTRING) FindStringConstant(chunk, k.text, &line, &source);
    }
    lua_close(L);
    return 0;
}
