#pragma once

#include <string>

struct lua_State;

namespace contentkit {

// The Lua value at the stack index as Lua source: tables with their keys
// in a fixed order (the array part first, in order, then the other keys
// sorted), numbers in their shortest exact form, strings quoted. The same
// value always gives the same text. Functions and other values that have
// no source form throw RecipeError.
std::string LuaSource(lua_State* L, int index, int indent = 0);

// A finite number in its shortest text that reads back exactly (whole
// numbers without a point). NaN and the infinities throw RecipeError.
std::string NumberText(double v);

// Whether the text is a Lua name (and not a reserved word).
bool IsLuaName(const std::string& text);

}  // namespace contentkit
