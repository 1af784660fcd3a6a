/*
 * Reads typed values out of a Lua table that lives on the Lua stack, turning wrong types into
 * errors that name the table and the field. Most readers go through Push, which fetches the field
 * and calls it with the current time if it is a function, and then leave one value on the stack
 * for a guard to pop. Nested tables are handed to a callback as a new Fields at the same time
 * value. Such a Fields refers to a stack slot, so it is usable only while the callback runs, and
 * the callback must leave the stack as it found it.
 */
#include "tools/contentkit/Fields.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>

namespace contentkit {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pops the value on top; a fault names the field.
struct PopGuard {
    lua_State* L;
    // Runs when an exception passes through too, so a failed read leaves the stack at its old
    // height.
    ~PopGuard() { lua_pop(L, 1); }
};

}  // namespace

// A single digit is divided by 15, which equals doubling it: 8 gives 8/15, the same as 88 hex,
// 136/255. Without alpha digits the colour is opaque.
Rgba ParseColor(const std::string& text) {
    if (text.empty() || text[0] != '#') throw RecipeError("colour \"" + text + "\" is not #rgb or #rrggbb");
    std::vector<int> d;
    for (size_t i = 1; i < text.size(); ++i) {
        const int v = HexDigit(text[i]);
        if (v < 0) throw RecipeError("colour \"" + text + "\" has a character that is no hex digit");
        d.push_back(v);
    }
    if (d.size() == 3) return Rgba{d[0] / 15.0f, d[1] / 15.0f, d[2] / 15.0f, 1.0f};
    if (d.size() == 6 || d.size() == 8) {
        auto pair = [&](size_t i) { return float(d[i] * 16 + d[i + 1]) / 255.0f; };
        return Rgba{pair(0), pair(2), pair(4), d.size() == 8 ? pair(6) : 1.0f};
    }
    throw RecipeError("colour \"" + text + "\" needs 3, 6 or 8 hex digits");
}

// Reads the fields directly and does not call functions, so Push can use it for its own error
// message without running recipe code again.
std::string Fields::Describe() const {
    for (const char* key : {"out", "layer", "voice"}) {
        lua_getfield(mL, mIndex, key);
        const bool isString = lua_type(mL, -1) == LUA_TSTRING;
        std::string text = isString ? lua_tostring(mL, -1) : "";
        lua_pop(mL, 1);
        if (isString) return std::string(key) + " " + text;
    }
    return "a table";
}

// On success exactly one value is left on the stack. On failure the error message is popped before
// the throw, so callers create their PopGuard after this call, not before. A function that returns
// nothing yields nil, which the readers treat like a missing field.
void Fields::Push(const char* key) const {
    lua_getfield(mL, mIndex, key);
    if (lua_type(mL, -1) != LUA_TFUNCTION) return;
    lua_pushnumber(mL, mT);
    if (lua_pcall(mL, 1, 1, 0) != 0) {
        std::string why = lua_tostring(mL, -1) ? lua_tostring(mL, -1) : "error";
        lua_pop(mL, 1);
        throw RecipeError(Describe() + ": field " + key + ": " + why);
    }
}

// Tests the stored field without calling it, so a function counts as present even if it would
// return nil.
bool Fields::Has(const char* key) const {
    lua_getfield(mL, mIndex, key);
    const bool has = !lua_isnil(mL, -1);
    lua_pop(mL, 1);
    return has;
}

// The type check is strict: the string "12" is refused, though Lua itself would convert it.
double Fields::Num(const char* key, double def) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_isnil(mL, -1)) return def;
    if (lua_type(mL, -1) != LUA_TNUMBER)
        throw RecipeError(Describe() + ": field " + key + " is not a number");
    return lua_tonumber(mL, -1);
}

// Follows Lua's idea of truth: the number 0 and an empty string count as true, and false alone
// gives false.
bool Fields::Bool(const char* key, bool def) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_isnil(mL, -1)) return def;
    return lua_toboolean(mL, -1) != 0;
}

std::string Fields::Str(const char* key, const std::string& def) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_isnil(mL, -1)) return def;
    if (lua_type(mL, -1) != LUA_TSTRING)
        throw RecipeError(Describe() + ": field " + key + " is not a string");
    size_t n = 0;
    // The explicit length keeps zero bytes inside the string, which a plain C string would cut
    // off.
    const char* s = lua_tolstring(mL, -1, &n);
    return std::string(s, n);
}

Rgba Fields::Color(const char* key, const Rgba& def) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_isnil(mL, -1)) return def;
    if (lua_type(mL, -1) == LUA_TSTRING) {
        try {
            return ParseColor(lua_tostring(mL, -1));
        } catch (const RecipeError& e) {
            throw RecipeError(Describe() + ": field " + key + ": " + e.what());
        }
    }
    if (lua_type(mL, -1) != LUA_TTABLE) throw RecipeError(Describe() + ": field " + key + " is no colour");
    // Alpha starts at 255, so {255, 128, 0} is opaque. An entry that is missing or not a number
    // keeps its value from here.
    float c[4] = {0, 0, 0, 255};
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(mL, -1, i + 1);
        if (lua_type(mL, -1) == LUA_TNUMBER) c[i] = float(lua_tonumber(mL, -1));
        lua_pop(mL, 1);
    }
    return Rgba{Clamp01(c[0] / 255.0f), Clamp01(c[1] / 255.0f), Clamp01(c[2] / 255.0f),
                Clamp01(c[3] / 255.0f)};
}

// The ends are returned in the order written; a pair {5, 2} is not swapped.
std::pair<double, double> Fields::Range(const char* key, double lo, double hi) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_isnil(mL, -1)) return {lo, hi};
    if (lua_type(mL, -1) == LUA_TNUMBER) return {lua_tonumber(mL, -1), lua_tonumber(mL, -1)};
    if (lua_type(mL, -1) != LUA_TTABLE) throw RecipeError(Describe() + ": field " + key + " is no range");
    lua_rawgeti(mL, -1, 1);
    // The first element now lies on top of the table, so the table has moved down to -2.
    lua_rawgeti(mL, -2, 2);
    const double a = lua_tonumber(mL, -2), b = lua_isnil(mL, -1) ? a : lua_tonumber(mL, -1);
    lua_pop(mL, 2);
    return {a, b};
}

// Anything but a table gives an empty list. An entry that cannot be converted becomes 0 instead of
// being dropped, so later entries keep their positions.
std::vector<double> Fields::Numbers(const char* key) const {
    std::vector<double> out;
    Push(key);
    PopGuard pop{mL};
    if (lua_type(mL, -1) != LUA_TTABLE) return out;
    const int n = int(lua_objlen(mL, -1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(mL, -1, i);
        out.push_back(lua_tonumber(mL, -1));
        lua_pop(mL, 1);
    }
    return out;
}

// Entries that are not tables are skipped, so the result can be shorter than the Lua array; a
// missing coordinate reads as 0.
std::vector<std::pair<double, double>> Fields::Points(const char* key) const {
    std::vector<std::pair<double, double>> out;
    Push(key);
    PopGuard pop{mL};
    if (lua_type(mL, -1) != LUA_TTABLE) return out;
    const int n = int(lua_objlen(mL, -1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(mL, -1, i);
        if (lua_type(mL, -1) == LUA_TTABLE) {
            lua_rawgeti(mL, -1, 1);
            lua_rawgeti(mL, -2, 2);
            out.emplace_back(lua_tonumber(mL, -2), lua_tonumber(mL, -1));
            lua_pop(mL, 2);
        }
        lua_pop(mL, 1);
    }
    return out;
}

void Fields::ForEach(const char* key, const std::function<void(const Fields&)>& visit) const {
    if (key)
        Push(key);
    else
        lua_pushvalue(mL, mIndex);
    // An absolute index, because the pushes below would shift a relative one.
    const int table = lua_gettop(mL);
    PopGuard pop{mL};
    if (lua_type(mL, table) != LUA_TTABLE) return;
    const int n = int(lua_objlen(mL, table));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(mL, table, i);
        // Pops the element at the end of each turn, before the outer guard takes the table.
        PopGuard item{mL};
        if (lua_type(mL, -1) == LUA_TTABLE) visit(Fields(mL, lua_gettop(mL), mT));
    }
}

bool Fields::With(const char* key, const std::function<void(const Fields&)>& visit) const {
    Push(key);
    PopGuard pop{mL};
    if (lua_type(mL, -1) != LUA_TTABLE) return false;
    visit(Fields(mL, lua_gettop(mL), mT));
    return true;
}

}  // namespace contentkit
