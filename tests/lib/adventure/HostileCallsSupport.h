#pragma once

// Native functions of a Lua state called with hostile arguments: nil, NaN,
// infinities, numbers no int holds, huge and broken strings, tables whose
// metamethods fail, functions, coroutines and userdata of another kind,
// in four argument patterns. A call may fail, as a Lua error or with a log
// line; its answer is always a Lua status, never a C++ exception's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace zvlib::test {

// The values, made in the state they are passed in (index 1 is nil).
inline const char* const kHostileValues = R"(
gHostile = { n = 19 }
gHostile[2] = 0/0
gHostile[3] = 1/0
gHostile[4] = -1/0
gHostile[5] = 2^31
gHostile[6] = -2^31 - 1
gHostile[7] = 2^53
gHostile[8] = -0.5
gHostile[9] = ''
gHostile[10] = string.rep('x', 1048576)
gHostile[11] = '\255\254\192\128\237\160\128'
gHostile[12] = 'a\0b'
gHostile[13] = {}
gHostile[14] = setmetatable({}, { __index = function() error('no index') end,
                                  __newindex = function() error('no newindex') end,
                                  __tostring = function() error('no tostring') end,
                                  __len = function() error('no len') end })
gHostile[15] = function() error('called') end
gHostile[16] = coroutine.create(function() end)
gHostile[17] = newproxy(true)
gHostile[18] = true
gHostile[19] = { 1, 2, 3, x = 1/0, y = 0/0, name = 'hud' }
)";
constexpr int kHostileValueCount = 19;
constexpr int kHostilePatterns = 4;

// What each value is, for a call written out in a test's report.
inline const char* HostileValueName(int v) {
    static const char* const names[kHostileValueCount + 1] = {"",
                                                              "nil",
                                                              "0/0",
                                                              "1/0",
                                                              "-1/0",
                                                              "2^31",
                                                              "-2^31-1",
                                                              "2^53",
                                                              "-0.5",
                                                              "''",
                                                              "('x'):rep(2^20)",
                                                              "'\\255\\254\\192\\128\\237\\160\\128'",
                                                              "'a\\0b'",
                                                              "{}",
                                                              "failing metatable",
                                                              "function() error() end",
                                                              "coroutine",
                                                              "newproxy(true)",
                                                              "true",
                                                              "{1, 2, 3, x = 1/0, y = 0/0, name = 'hud'}"};
    return v >= 1 && v <= kHostileValueCount ? names[v] : "?";
}

// The global names a plain Lua state has: what the engine adds is the rest.
inline std::set<std::string> StandardLuaNames() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_close(L);
    return names;
}

// The native functions the engine registered as globals of L, by name: the
// order of the globals' hash table changes with every global added, and a
// sweep in that order would hide or reveal a fault with it.
inline std::vector<std::string> NativeFunctions(lua_State* L) {
    static const std::set<std::string> standard = StandardLuaNames();
    std::vector<std::string> out;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1) && !standard.count(lua_tostring(L, -2)))
            out.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The order a sweep calls the functions in: by name (seed 0), or the names
// shuffled by a seeded generator whose numbers the standard fixes, so each
// order is the same on every machine and a new global only adds its name.
struct SweepOrder {
    const char* name;
    uint32_t seed;
};
inline const SweepOrder kSweepOrders[] = {{"byname", 0u}, {"shuffled13", 13u}, {"shuffled1913", 1913u}};
inline void PrintTo(const SweepOrder& order, std::ostream* out) {
    *out << order.name;
}

inline std::vector<std::string> InSweepOrder(std::vector<std::string> names, uint32_t seed) {
    std::sort(names.begin(), names.end());
    if (seed == 0) return names;
    std::mt19937 random(seed);
    for (size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[random() % i]);
    return names;
}

// One call of name in L with argument pattern (0 the value; 1 the value
// four times; 2 firstName, the value twice; 3 the number 1, the value
// twice) and hostile value v (1 .. kHostileValueCount). The Lua status of
// the call, or -1 when name is no function of L (a call before took it
// away).
inline int CallHostile(lua_State* L, const std::string& name, int pattern, int v,
                       const char* firstName = "gp") {
    lua_getglobal(L, "gHostile");
    const bool haveValues = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!haveValues && luaL_dostring(L, kHostileValues) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
        return -1;
    }
    const int top = lua_gettop(L);
    lua_getglobal(L, name.c_str());
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return -1;
    }
    lua_getglobal(L, "gHostile");
    const int values = lua_gettop(L);
    auto push = [&] { lua_rawgeti(L, values, v); };
    int n = 0;
    switch (pattern) {
        case 0:
            push();
            n = 1;
            break;
        case 1:
            for (n = 0; n < 4; ++n) push();
            break;
        case 2:
            lua_pushstring(L, firstName);
            push();
            push();
            n = 3;
            break;
        default:
            lua_pushnumber(L, 1);
            push();
            push();
            n = 3;
            break;
    }
    lua_remove(L, values);
    const int status = lua_pcall(L, n, LUA_MULTRET, 0);
    lua_settop(L, top);
    return status;
}

// The call as a script would write it.
inline std::string DescribeHostileCall(const std::string& name, int pattern, int v,
                                       const char* firstName = "gp") {
    const std::string value = HostileValueName(v);
    switch (pattern) {
        case 0:
            return name + "(" + value + ")";
        case 1:
            return name + "(" + value + ", " + value + ", " + value + ", " + value + ")";
        case 2:
            return name + "('" + firstName + "', " + value + ", " + value + ")";
        default:
            return name + "(1, " + value + ", " + value + ")";
    }
}

inline bool IsLuaStatus(int status) {
    return status == 0 || status == LUA_ERRRUN || status == LUA_ERRMEM || status == LUA_ERRERR;
}

// Calls name in L with each argument pattern and each hostile value: the
// answer of every call is a Lua status, never an exception's.
inline void CallWithHostileArguments(lua_State* L, const std::string& name, const char* firstName = "gp") {
    for (int pattern = 0; pattern < kHostilePatterns; ++pattern)
        for (int v = 1; v <= kHostileValueCount; ++v) {
            const int status = CallHostile(L, name, pattern, v, firstName);
            if (status == -1) return;  // a call before took it away
            EXPECT_TRUE(IsLuaStatus(status))
                << DescribeHostileCall(name, pattern, v, firstName) << ": status " << status;
        }
}

}  // namespace zvlib::test
