#pragma once

#include <memory>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"

namespace zvlib {

// The Lua length operator's result for the table (its array part).
inline int ArrayLength(const VO50::TLuaTable& table) {
    lua_State* L = table.GetState();
    table.Push();
    const int n = lua_istable(L, -1) ? int(lua_objlen(L, -1)) : 0;
    lua_pop(L, 1);
    return n;
}

// Calls visit(key, value) for every entry in the Lua state's traversal
// order; both wrappers are deleted after the call.
template <typename Visit>
void ForEachEntry(const VO50::TLuaTable& table, Visit visit) {
    VO50::TLuaObjectWrapper* key = nullptr;
    while (VO50::TLuaObjectWrapper* value = table.Next(&key)) {
        std::unique_ptr<VO50::TLuaObjectWrapper> held(value);
        visit(*key, *value);
    }
    delete key;
}

}  // namespace zvlib
