#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/contentkit/Canvas.h"

struct lua_State;

namespace contentkit {

// A fault in a recipe: the kit says it and writes nothing for that asset.
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fields of one Lua table of a recipe. A field may hold a function of
// the time t (0 at the first frame of a sheet, just under 1 at its last;
// 0 elsewhere): it is called with t and its result used, so one recipe line
// animates a value. Colours are "#rgb", "#rrggbb", "#rrggbbaa" or a table
// {r, g, b[, a]} of 0..255 values.
class Fields {
public:
    // The table at the absolute stack index.
    Fields(lua_State* L, int index, float t) : mL(L), mIndex(index), mT(t) {}

    bool Has(const char* key) const;
    double Num(const char* key, double def) const;
    int Int(const char* key, int def) const { return int(Num(key, def)); }
    bool Bool(const char* key, bool def) const;
    std::string Str(const char* key, const std::string& def) const;
    Rgba Color(const char* key, const Rgba& def) const;
    // A number (both ends the same) or a pair {lo, hi}.
    std::pair<double, double> Range(const char* key, double lo, double hi) const;
    // An array of numbers.
    std::vector<double> Numbers(const char* key) const;
    // An array of {x, y} pairs.
    std::vector<std::pair<double, double>> Points(const char* key) const;

    // Each table in the array part of this table (key null) or of the
    // table under key, in order.
    void ForEach(const char* key, const std::function<void(const Fields&)>& visit) const;
    // The table under key as fields; false when there is none.
    bool With(const char* key, const std::function<void(const Fields&)>& visit) const;

    float Time() const { return mT; }
    Fields AtTime(float t) const { return Fields(mL, mIndex, t); }
    lua_State* State() const { return mL; }
    int Index() const { return mIndex; }
    // What the error messages call this table: its "out", "layer" or "voice".
    std::string Describe() const;

private:
    // Pushes the field's value (a function already called with t).
    void Push(const char* key) const;

    lua_State* mL;
    int mIndex;
    float mT;
};

Rgba ParseColor(const std::string& text);

}  // namespace contentkit
