/*
 * Reads typed values from a Lua description table, with fallbacks. The getters go through Find,
 * which leaves exactly one value on the Lua stack, hit or miss; the getter converts that value and
 * takes it off again. On a miss the caller gets its default or a null handle.
 */
#include "core/script/windows/TWindowStyle.h"

#include "core/foundation/Log.h"
#include "core/script/lua/LuaNumbers.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/ScriptLibs.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaTable.h"

namespace VO50 {

bool TWindowStyle::Find(const str& key) const {
    lua_State* L = mTable->GetState();
    mTable->Push();  // the first container
    for (int step = 0;; ++step) {
        lua_pushlstring(L, key.CStr(), size_t(key.ByteLength()));
        // Only the first container can be something other than a table, since later ones are
        // checked before the next round; the key is then read from the globals.
        if (lua_istable(L, -2))
            SafeGetTable(L, -2);
        else
            SafeGetTable(L, LUA_GLOBALSINDEX);
        // Only nil sends the search on: a false found here counts as a hit and hides a true
        // further along the chain.
        if (!lua_isnil(L, -1)) {
            lua_remove(L, -2);
            return true;
        }
        lua_pop(L, 1);
        // Steps 0 to 64 search up to 65 containers: the description, the default style and 63
        // parents.
        if (step >= kMaxChain) {
            WriteLog(str::Format("TWindowStyle: the style chain for '%s' is too long (a loop of parents?)",
                                 key.CStr()));
            break;
        }
        // The next container: the default style first, then parents.
        if (step == 0) {
            lua_pushstring(L, "gCurrentDefaultStyle");
            SafeGetTable(L, LUA_GLOBALSINDEX);
        } else {
            lua_pushstring(L, "parent");
            SafeGetTable(L, -2);
        }
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) break;
    }
    // Either break leaves one value here, the last container or the non-table that ended the
    // chain; nil replaces it.
    lua_pop(L, 1);
    lua_pushnil(L);
    return false;
}

double TWindowStyle::GetNumber(const str& key, double def) const {
    lua_State* L = mTable->GetState();
    double value = def;
    if (Find(key)) {
        // Lua also counts a numeric string as a number, so "12" yields 12.
        if (lua_isnumber(L, -1))
            value = lua_tonumber(L, -1);
        else
            ReportWrongLuaKind(L, "TWindowStyle", key, -1, "number");
    }
    lua_pop(L, 1);
    return value;
}

int TWindowStyle::GetInt(const str& key, int def, int low, int high) const {
    return CheckedInt(GetNumber(key, double(def)), str::Format("'%s'", key.CStr()).CStr(), def, low, high);
}

str TWindowStyle::GetString(const str& key, const str& def) const {
    lua_State* L = mTable->GetState();
    const str value = Find(key) ? ToStr(L, -1) : def;
    lua_pop(L, 1);
    return value;
}

TColor TWindowStyle::GetColor(const str& key, const TColor& def) const {
    lua_State* L = mTable->GetState();
    TColor value = def;
    if (Find(key) && lua_istable(L, -1)) {
        float c[4];
        for (int i = 0; i < 4; ++i) {
            lua_pushnumber(L, i + 1);
            SafeGetTable(L, -2);
            // A missing entry is nil and converts to 0, so {1, 0.5} gives (1, 0.5, 0, 0).
            c[i] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        value = TColor(c[0], c[1], c[2], c[3]);
    }
    lua_pop(L, 1);
    return value;
}

bool TWindowStyle::GetBool(const str& key, bool def) const {
    lua_State* L = mTable->GetState();
    const bool value = Find(key) ? JudgeBool(L, -1) : def;
    lua_pop(L, 1);
    return value;
}

TLuaTable* TWindowStyle::GetTable(const str& key) const {
    lua_State* L = mTable->GetState();
    if (!Find(key)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return new TLuaTable(L);
}

TLuaFunction* TWindowStyle::GetFunction(const str& key) const {
    lua_State* L = mTable->GetState();
    if (!Find(key)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return new TLuaFunction(L);
}

}  // namespace VO50
