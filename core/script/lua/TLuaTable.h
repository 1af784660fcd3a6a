#pragma once

#include <climits>

#include "core/foundation/TColor.h"
#include "core/foundation/str.h"
#include "core/script/lua/TLuaObjectWrapper.h"

namespace VO50 {

// A handle on a Lua table through which native objects read their
// descriptions. Lookups honour __index and stores __newindex, but a failing
// metamethod is logged, never raised: the getters are called from native
// code with no protected call around it.
//
// Getters leave the stack height unchanged. A key holding nil gives the
// caller's default; so does a value of the wrong kind, which is logged once
// per key and kind (a string or a number reads as text, a number or a
// numeric string as a number, a boolean as a bool, a table as a table or a
// colour). A handle over a value that is not a table reads every key as
// absent. Returned tables belong to the caller. Main thread only.
// Logs that the value at valueIndex, read for key by who, is not of the
// kind wanted; once per reader, key and kind.
void ReportWrongLuaKind(lua_State* L, const char* who, const str& key, int valueIndex, const char* wanted);
// Counts that line as said: a check that said the same with more of its
// place (a file, a table) keeps the reader's line from saying it again.
void MarkLuaKindReported(const char* who, const str& key, const char* wanted);

class TLuaTable : public TLuaObjectWrapper {
public:
    // Pins the value on top of L's stack and pops it.
    explicit TLuaTable(lua_State* L) : TLuaObjectWrapper(L) {}
    // A second, independent handle on the same table.
    TLuaTable(const TLuaTable& other) : TLuaObjectWrapper(other) {}

    str GetString(const char* key, const str& def) const;
    str GetStringAt(double index, const str& def) const;
    double GetNumber(const char* key, double def) const;
    double GetNumberAt(double index, double def) const;
    // A number read as an integer through CheckedInt (LuaNumbers.h): cut
    // toward zero, NaN refused for the default, held to [low, high], each
    // with a log line.
    int GetInt(const char* key, int def, int low = INT_MIN, int high = INT_MAX) const;
    int GetIntAt(double index, int def, int low = INT_MIN, int high = INT_MAX) const;
    bool GetBool(const char* key, bool def) const;
    TLuaTable* GetTable(const char* key) const;
    TLuaTable* GetTable(const str& key) const { return GetTable(key.CStr()); }
    TLuaTable* GetTableAt(double index) const;
    // Entries 1 to 4 as red, green, blue, alpha; each missing or unreadable
    // entry takes the default's component.
    TColor GetColor(const char* key, const TColor& def) const;
    TColor GetColorAt(double index, const TColor& def) const;
    // The length operator's result (the array part); 0 for a non-table.
    int Length() const;

    void SetNumber(const str& key, double value);
    void SetString(const str& key, const str& value);

    // Iterates the pairs in lua_next order: start with *key null; each call
    // deletes the previous *key, stores a new key wrapper there and returns
    // a new value wrapper (the caller owns both). At the end returns null
    // and sets *key to null.
    TLuaObjectWrapper* Next(TLuaObjectWrapper** key) const;

    // Hands the table to the script that owns its state, which deletes it
    // at its next resume or call. False, doing nothing, when the state has
    // no script; the caller then still owns the table.
    static bool DeferDelete(TLuaTable* table);

private:
    // Pushes t[key] (key on top is replaced); nil for a non-table handle.
    void PushField() const;
    template <typename Read>
    auto ReadKey(const char* key, Read read) const;
    template <typename Read>
    auto ReadIndex(double index, Read read) const;
};

}  // namespace VO50
