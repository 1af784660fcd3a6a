/*
 * Turns a value on a Lua stack into Lua source text. LuaSource walks the value recursively: plain
 * values become text at once, while a table is first gathered as text pieces and then joined on
 * one line or several. A nested table is already text when its parent is laid out, so the parent
 * can pick its layout by measuring the pieces. The whole recursion shares one stack, so each level
 * must pop what it pushed before it returns.
 */
#include "tools/contentkit/LuaTable.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/contentkit/Fields.h"

namespace contentkit {

namespace {

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control bytes become a decimal escape of exactly three digits. A shorter
                // one would swallow a digit that follows: byte 1 and then "2" must give \0012, not
                // \12. Bytes from 0x80 up pass through unchanged.
                if (c < 0x20 || c == 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\%03d", int(c));
                    out += buffer;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

std::string NumberText(double v) {
    if (std::isnan(v) || std::isinf(v)) throw RecipeError("a table holds a number with no Lua source form");
    char buffer[40];
    // Whole numbers below 2 to the 53rd print digit by digit; larger ones take %.17g, so 1e300
    // gets an exponent instead of some three hundred digits.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
    // The shortest text that reads back as the same number.
    for (int digits = 1; digits <= 17 && v != std::floor(v); ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        // 0.1 returns at one digit, 0.25 at two. Seventeen digits identify any double, so
        // fractions return from this loop and the buffer below serves whole numbers.
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return buffer;
}

namespace {

std::string Number(double v) {
    return NumberText(v);
}

bool IsIdentifier(const std::string& s) {
    static const char* const kReserved[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_')) return false;
    // A reserved word is spelt like a name but can't stand as a bare key: { end = 1 } is a syntax
    // error.
    for (const char* r : kReserved)
        if (s == r) return false;
    return true;
}

}  // namespace

bool IsLuaName(const std::string& text) {
    return IsIdentifier(text);
}

std::string LuaSource(lua_State* L, int index, int indent) {
    // A negative index counts from the top, which moves with every push below. With five values on
    // the stack, -1 becomes 5 and keeps naming the same value.
    if (index < 0) index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER:
            return Number(lua_tonumber(L, index));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return Quote(std::string(s, n));
        }
        case LUA_TTABLE:
            break;
        default:
            throw RecipeError(std::string("a table holds a ") + lua_typename(L, lua_type(L, index)));
    }
    // indent is the nesting depth as well as the layout step, so this check also ends the
    // recursion for a table that contains itself.
    if (indent > 40) throw RecipeError("a table nests too deeply (or holds itself)");
    const int n = int(lua_objlen(L, index));
    std::vector<std::string> items;
    for (int i = 1; i <= n; ++i) {
        // A hole within the length is written as nil, so the items after it keep their positions.
        lua_rawgeti(L, index, i);
        items.push_back(LuaSource(L, -1, indent + 1));
        lua_pop(L, 1);
    }
    struct Keyed {
        bool numeric;
        double number;
        std::string key, text;
    };
    std::vector<Keyed> keyed;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // The value is on top, the key below it.
        const int keyType = lua_type(L, -2);
        // The key's type is tested first because lua_tostring would turn a number key into a
        // string in place and confuse lua_next.
        if (keyType == LUA_TNUMBER) {
            const double k = lua_tonumber(L, -2);
            // Keys 1 to n are already in items. With n = 3, key 2 is skipped here, while 0, 2.5
            // and 7 get a bracketed entry.
            if (!(k >= 1 && k <= n && k == std::floor(k)))
                keyed.push_back({true, k, "[" + Number(k) + "]", LuaSource(L, -1, indent + 1)});
        } else if (keyType == LUA_TSTRING) {
            const std::string k = lua_tostring(L, -2);
            keyed.push_back(
                {false, 0, IsIdentifier(k) ? k : "[" + Quote(k) + "]", LuaSource(L, -1, indent + 1)});
        } else {
            lua_pop(L, 2);
            throw RecipeError("a table has a key that is neither a string nor a number");
        }
        // Only the value goes; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
    }
    // lua_next promises no order, so this sort makes the text repeatable. String keys compare in
    // their printed form: ["a b"] comes before abc, because a bracket sorts below the lower-case
    // letters.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.numeric != b.numeric) return a.numeric;
        return a.numeric ? a.number < b.number : a.key < b.key;
    });
    for (const Keyed& k : keyed) items.push_back(k.key + " = " + k.text);
    if (items.empty()) return "{}";
    // Short tables of plain values stay on one line.
    size_t width = 0;
    bool nested = false;
    for (const std::string& item : items) {
        width += item.size() + 2;
        // Quote escapes newlines, so one found here comes from a nested table that was itself
        // split over lines.
        nested = nested || item.find('\n') != std::string::npos;
    }
    // Each item counts two more for its separator, and each level of depth two more. At indent 1,
    // seven items of ten characters make 84 + 2 = 86 and stay on one line; eight make 98 and are
    // split.
    if (!nested && width + size_t(indent) * 2 < 90) {
        std::string out = "{ ";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
        return out + " }";
    }
    const std::string pad(size_t(indent + 1) * 2, ' ');
    std::string out = "{\n";
    // The opening brace has no padding because the parent puts this text after its own padding and
    // key.
    for (const std::string& item : items) out += pad + item + ",\n";
    return out + std::string(size_t(indent) * 2, ' ') + "}";
}

}  // namespace contentkit
