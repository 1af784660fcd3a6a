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

}  // namespace zvlib
