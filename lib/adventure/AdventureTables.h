#pragma once

#include <memory>

#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"

namespace zvlib {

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

// Calls visit(entry) for every entry that is a table; other entries are
// skipped.
template <typename Visit>
void ForEachTableEntry(const VO50::TLuaTable& table, Visit visit) {
    ForEachEntry(table, [&](VO50::TLuaObjectWrapper&, VO50::TLuaObjectWrapper& value) {
        value.Push();
        if (!lua_istable(value.GetState(), -1)) {
            lua_pop(value.GetState(), 1);
            return;
        }
        VO50::TLuaTable entry(value.GetState());
        visit(entry);
    });
}

}  // namespace zvlib
