#pragma once

#include <string>

#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"

namespace VO50::test {

// Runs Lua code on L; the error text ("error: ..."), or empty. The stack is
// left as it was.
inline std::string ExecLua(lua_State* L, const std::string& code) {
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        error = std::string("error: ") + DescribeValue(L, -1).CStr();
    lua_settop(L, top);
    return error;
}

// tostring of a Lua expression evaluated on L, or the error text.
inline std::string EvalLua(lua_State* L, const std::string& expression) {
    const int top = lua_gettop(L);
    const std::string code = "return tostring(" + expression + ")";
    std::string result;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        result = std::string("error: ") + DescribeValue(L, -1).CStr();
    else
        result = lua_tostring(L, -1);
    lua_settop(L, top);
    return result;
}

}  // namespace VO50::test
