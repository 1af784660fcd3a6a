/*
 * Gives native code typed reads and writes on a pinned Lua table. A read pushes the key, PushField
 * swaps it for the field's value, a Read function judges that value and the pop restores the
 * stack. Nil gives the default silently; a wrong kind gives it with a log line. All of this runs
 * on the stack of the universe's main state, so every path has to leave that stack as it found it.
 * Tables and wrappers handed out are new objects that the caller owns.
 */
#include "core/script/lua/TLuaTable.h"

#include <mutex>
#include <set>
#include <string>

#include "core/foundation/Log.h"
#include "core/script/lua/LuaNumbers.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TScript.h"

namespace VO50 {

// One log line per reader, key and expected kind: descriptions are read
// every frame by some windows, and one line says enough.
namespace {

// Whether the line of that reader, key and kind is said now (false: it was).
bool FirstWrongKind(const char* who, const str& key, const char* wanted) {
    static std::mutex lock;
    static std::set<std::string> reported;
    // The id does not include the table, so once "width" was reported for one table as not being a
    // number, the same reader stays silent about "width" in every other table. The set lasts as
    // long as the process.
    const std::string id = std::string(who) + "\n" + key.CStr() + "\n" + wanted;
    std::lock_guard<std::mutex> hold(lock);
    return reported.insert(id).second;
}

}  // namespace

// Uses up the one line in advance, so a later ReportWrongLuaKind with the same three texts writes
// nothing.
void MarkLuaKindReported(const char* who, const str& key, const char* wanted) {
    FirstWrongKind(who, key, wanted);
}

void ReportWrongLuaKind(lua_State* L, const char* who, const str& key, int valueIndex, const char* wanted) {
    if (!FirstWrongKind(who, key, wanted)) return;
    WriteLog(str::Format("%s: '%s' holds a %s where a %s was expected; the default is used", who, key.CStr(),
                         lua_typename(L, lua_type(L, valueIndex)), wanted));
}

namespace {

void ReportWrongKind(lua_State* L, const str& key, int valueIndex, const char* wanted) {
    ReportWrongLuaKind(L, "TLuaTable", key, valueIndex, wanted);
}

str KeyText(double index) {
    return str::Format("[%.14g]", index);
}

str ReadString(lua_State* L, const str& key, const str& def) {
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) return def;
    // A number is accepted and given as its text; ToStr converts a copy, so the value on the stack
    // stays a number.
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return ToStr(L, -1);
    ReportWrongKind(L, key, -1, "string");
    return def;
}

double ReadNumber(lua_State* L, const str& key, double def) {
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) return def;
    // lua_isnumber also accepts strings that convert: "12" reads as 12, while "abc" is reported
    // and gives the default.
    if (lua_isnumber(L, -1)) return lua_tonumber(L, -1);
    ReportWrongKind(L, key, -1, "number");
    return def;
}

}  // namespace

// Expects the key on top of the wrapper state's stack and replaces it with the field's value, so
// the depth does not change. When the pinned value is not a table the answer is nil, which the
// readers treat as an absent field.
void TLuaTable::PushField() const {
    lua_State* L = GetState();
    Push();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);  // handle value and key
        lua_pushnil(L);
        return;
    }
    // From key, table to table, key; the lookup then turns the key into the value, and the remove
    // drops the table from under it.
    lua_insert(L, -2);
    SafeGetTable(L, -2);
    lua_remove(L, -2);
}

// read finds the value on top and must leave the stack level, because the pop after it removes
// exactly that one slot. Its result must not point into the Lua value, which may be collected once
// popped.
template <typename Read>
auto TLuaTable::ReadKey(const char* key, Read read) const {
    lua_State* L = GetState();
    lua_pushstring(L, key ? key : "");
    PushField();
    auto result = read(L, str(key));
    lua_pop(L, 1);
    return result;
}

template <typename Read>
auto TLuaTable::ReadIndex(double index, Read read) const {
    lua_State* L = GetState();
    lua_pushnumber(L, index);
    PushField();
    auto result = read(L, KeyText(index));
    lua_pop(L, 1);
    return result;
}

str TLuaTable::GetString(const char* key, const str& def) const {
    return ReadKey(key, [&](lua_State* L, const str& k) { return ReadString(L, k, def); });
}

str TLuaTable::GetStringAt(double index, const str& def) const {
    return ReadIndex(index, [&](lua_State* L, const str& k) { return ReadString(L, k, def); });
}

double TLuaTable::GetNumber(const char* key, double def) const {
    return ReadKey(key, [&](lua_State* L, const str& k) { return ReadNumber(L, k, def); });
}

double TLuaTable::GetNumberAt(double index, double def) const {
    return ReadIndex(index, [&](lua_State* L, const str& k) { return ReadNumber(L, k, def); });
}

int TLuaTable::GetInt(const char* key, int def, int low, int high) const {
    return ReadKey(key, [&](lua_State* L, const str& k) {
        // The default takes the same path as a number read from the table; an int passes through
        // double unchanged.
        return CheckedInt(ReadNumber(L, k, double(def)), str::Format("'%s'", k.CStr()).CStr(), def, low,
                          high);
    });
}

int TLuaTable::GetIntAt(double index, int def, int low, int high) const {
    return ReadIndex(index, [&](lua_State* L, const str& k) {
        return CheckedInt(ReadNumber(L, k, double(def)), k.CStr(), def, low, high);
    });
}

bool TLuaTable::GetBool(const char* key, bool def) const {
    return ReadKey(key, [&](lua_State* L, const str& k) {
        const int type = lua_type(L, -1);
        if (type == LUA_TNIL) return def;
        // Only a real boolean counts: 0 and 1 are reported as a wrong kind and give the default.
        if (type == LUA_TBOOLEAN) return lua_toboolean(L, -1) != 0;
        ReportWrongKind(L, k, -1, "boolean");
        return def;
    });
}

namespace {

TLuaTable* ReadTable(lua_State* L, const str& key) {
    const int type = lua_type(L, -1);
    if (type == LUA_TTABLE) {
        // The wrapper's constructor pops the value it pins, and ReadKey or ReadIndex pops the
        // field afterwards. The copy gives each of them its own slot.
        lua_pushvalue(L, -1);
        return new TLuaTable(L);
    }
    if (type != LUA_TNIL) ReportWrongKind(L, key, -1, "table");
    return nullptr;
}

TColor ReadColor(lua_State* L, const str& key, const TColor& def) {
    const int type = lua_type(L, -1);
    if (type != LUA_TTABLE) {
        if (type != LUA_TNIL) ReportWrongKind(L, key, -1, "table");
        return def;
    }
    lua_pushvalue(L, -1);
    const TLuaTable color(L);
    // Each component falls back on its own: {1, 0.5} with a default of (0, 0, 0, 1) gives (1, 0.5,
    // 0, 1).
    return TColor(float(color.GetNumberAt(1, def.r)), float(color.GetNumberAt(2, def.g)),
                  float(color.GetNumberAt(3, def.b)), float(color.GetNumberAt(4, def.a)));
}

}  // namespace

TLuaTable* TLuaTable::GetTable(const char* key) const {
    return ReadKey(key, ReadTable);
}

TLuaTable* TLuaTable::GetTableAt(double index) const {
    return ReadIndex(index, ReadTable);
}

int TLuaTable::Length() const {
    lua_State* L = GetState();
    Push();
    // lua_objlen ignores metamethods, and for a list with holes it may stop at any of them.
    const int length = lua_istable(L, -1) ? int(lua_objlen(L, -1)) : 0;
    lua_pop(L, 1);
    return length;
}

TColor TLuaTable::GetColor(const char* key, const TColor& def) const {
    return ReadKey(key, [&](lua_State* L, const str& k) { return ReadColor(L, k, def); });
}

TColor TLuaTable::GetColorAt(double index, const TColor& def) const {
    return ReadIndex(index, [&](lua_State* L, const str& k) { return ReadColor(L, k, def); });
}

void TLuaTable::SetNumber(const str& key, double value) {
    lua_State* L = GetState();
    Push();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlstring(L, key.CStr(), size_t(key.ByteLength()));
    lua_pushnumber(L, value);
    // The table is at -3, under key and value. SafeSetTable pops those two, which leaves the table
    // for the last pop.
    SafeSetTable(L, -3);
    lua_pop(L, 1);
}

void TLuaTable::SetString(const str& key, const str& value) {
    lua_State* L = GetState();
    Push();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlstring(L, key.CStr(), size_t(key.ByteLength()));
    lua_pushlstring(L, value.CStr(), size_t(value.ByteLength()));
    SafeSetTable(L, -3);
    lua_pop(L, 1);
}

// One step of a walk over the table. Start with *key null; each call frees the old key wrapper,
// stores the next one in *key and returns the value. At the end, or on an error, the result and
// *key are both null, so calling again would start over from the first field. The caller deletes
// each value, and also the key if it leaves the walk early.
TLuaObjectWrapper* TLuaTable::Next(TLuaObjectWrapper** key) const {
    lua_State* L = GetState();
    const int top = lua_gettop(L);
    Push();
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        delete *key;
        *key = nullptr;
        return nullptr;
    }
    if (*key)
        (*key)->Push();
    else
        lua_pushnil(L);
    // The old key is on the Lua stack by now, which keeps it alive without its pin.
    delete *key;
    *key = nullptr;
    // lua_next raises an error for a key that is not in the table (the
    // caller changed it meanwhile); guard it like any other lookup.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        if (lua_next(S, 1) == 0) return 0;
        return 2;
    });
    // Puts the function below the table and the key, the order lua_pcall needs.
    lua_insert(L, -3);
    if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0) {
        WriteLog(str::Format("TLuaTable::Next failed: %s", DescribeValue(L, -1).CStr()));
        lua_settop(L, top);
        return nullptr;
    }
    // lua_next at the end gives no results; otherwise there are two, the key and the value above
    // it.
    if (lua_gettop(L) - top < 2) {
        lua_settop(L, top);
        return nullptr;
    }
    TLuaObjectWrapper* value = new TLuaObjectWrapper(L);  // pops the value
    *key = new TLuaObjectWrapper(L);                      // pops the key
    lua_settop(L, top);
    return value;
}

// True means the caller is done with the table, including when it was null. False means no script
// was found for its state: nothing was deleted and the caller still owns it.
bool TLuaTable::DeferDelete(TLuaTable* table) {
    if (!table) return true;
    TScript* script = TScript::FromState(table->GetState());
    if (!script) return false;
    script->DeferDelete(table);
    return true;
}

}  // namespace VO50
