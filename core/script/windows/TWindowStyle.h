#pragma once

#include <climits>

#include "core/foundation/TColor.h"
#include "core/foundation/str.h"

namespace VO50 {

class TLuaTable;
class TLuaFunction;

// The window system's view of a description table: a key the description
// lacks is looked up in "gCurrentDefaultStyle" and then along its "parent"
// links (the description's own "parent" is not consulted). A default
// applies only when the whole chain holds nothing for the key.
//
// Lookups honour __index; a failing metamethod is logged and counts as
// nothing found. A chain longer than kMaxChain (a loop of parents) ends
// the search with a log line. Each getter leaves the stack height
// unchanged. The table is not owned. Main thread only.
class TWindowStyle {
public:
    static constexpr int kMaxChain = 64;

    explicit TWindowStyle(TLuaTable* table) : mTable(table) {}
    virtual ~TWindowStyle() = default;

    double GetNumber(const str& key, double def) const;
    // The number read as an integer through CheckedInt (LuaNumbers.h): cut
    // toward zero, NaN refused for the default, held to [low, high], each
    // with a log line.
    int GetInt(const str& key, int def, int low = INT_MIN, int high = INT_MAX) const;
    str GetString(const str& key, const str& def) const;
    // The value found must be a table; entries 1 to 4, a missing one 0.
    TColor GetColor(const str& key, const TColor& def) const;
    // nil false, a boolean itself, a number true unless 0; anything else
    // false with a log line.
    bool GetBool(const str& key, bool def) const;
    // New handles over the value found (the caller owns them), or null.
    TLuaTable* GetTable(const str& key) const;
    TLuaFunction* GetFunction(const str& key) const;

    TLuaTable* GetLuaTable() const { return mTable; }

private:
    // Pushes the value found, or nil; true when something was found.
    bool Find(const str& key) const;

    TLuaTable* mTable;
};

}  // namespace VO50
