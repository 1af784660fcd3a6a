/*
 * Matches live Lua tables to the braces in source files that made them, so that a message about a
 * table can name a file and line. The constructor first flattens the written tables of the files
 * into one list, then walks the Lua tables down from the root. At each table it tries the braces
 * its holder suggests and otherwise searches the whole list. Matches are stored by table address,
 * and later lookups read only those, without touching the Lua state.
 */
#include "lib/adventure/PlaceSource.h"

#include <cstring>
#include <set>
#include <string>

#include "core/script/lua/Lua.h"

namespace zvlib {

using namespace VO50;

namespace {

// As deep as the checks go into a place's tables.
constexpr int kDeepestMatched = 32;
// The comparisons of a value with its braces' that a place may cost.
constexpr int64_t kMostCompared = int64_t(4) << 20;

// The value of the table at index under the field's key, pushed.
void PushField(lua_State* L, int index, const LuaWrittenField& field) {
    // Raw reads, so a metatable on the table can neither run code nor supply a value the table
    // does not hold.
    if (field.index > 0) {
        lua_rawgeti(L, index, field.index);
    } else {
        lua_pushlstring(L, field.key.data(), field.key.size());
        lua_rawget(L, index);
    }
}

}  // namespace

PlaceSource::PlaceSource(std::vector<PlaceSourceFile> sourceFiles, lua_State* L, int root,
                         const char* rootName)
    : files(std::move(sourceFiles)), budget(kMostCompared) {
    if (!L || !lua_istable(L, root)) return;
    // Walk pushes values, which would shift what a relative index means. Pseudo-indices, at or
    // below LUA_REGISTRYINDEX, are left as they are.
    if (root < 0 && root > LUA_REGISTRYINDEX) root = lua_gettop(L) + root + 1;
    int hint = -1;
    for (size_t f = 0; f < files.size(); ++f) {
        // A nested table is numbered within its own file, so this offset turns it into an index
        // among all braces: if earlier files gave 3 tables, this file's table 2 is braces 5. It
        // relies on exactly one entry being added per written table.
        const int first = int(braces.size());
        for (const LuaWrittenTable& table : files[f].tables) {
            Braces b;
            b.file = int(f);
            b.line = table.line;
            std::set<std::string> keys;
            // Goes backwards so the last writing of a key is met first and earlier ones are
            // dropped: of `{a = 1, a = 2}` only a = 2 is kept. The kept pointers refer into files,
            // which must not change while the matching runs.
            for (auto field = table.fields.rbegin(); field != table.fields.rend(); ++field) {
                if (field->index == 0 && !keys.insert(field->key).second) continue;
                b.kept.push_back(&*field);
                const bool nested = field->value.kind == LuaWrittenValue::kTable && field->value.table >= 0;
                b.fieldBraces.push_back(nested ? first + field->value.table : -1);
            }
            for (const LuaWrittenField& field : table.fields)
                if (field.index > 0)
                    b.listLines.push_back(field.line);
                else
                    b.keyLines[field.key] = field.line;
            // The braces given to the root's name at the top of a file: the
            // last that ran gave the table.
            if (table.parent < 0 && table.name == rootName) hint = int(braces.size());
            braces.push_back(std::move(b));
        }
    }
    Walk(L, root, hint, 0);
}

// Tables are marked by address before their fields are visited, so cycles end and a shared table
// is matched by the first path that reaches it. Depth is tested before marking, so a table refused
// as too deep can still be reached by a shorter path. A table left unmatched still has its
// children walked, without a hint.
void PlaceSource::Walk(lua_State* L, int index, int hint, int depth) {
    const void* at = lua_topointer(L, index);
    if (depth > kDeepestMatched || !walked.insert(at).second || !lua_checkstack(L, 4)) return;
    const int w = hint >= 0 && Fits(hint, L, index, 0, false) ? hint : Search(L, index);
    if (w >= 0) made[at] = w;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int key = lua_type(L, -2);
        if (lua_istable(L, -1) && (key == LUA_TSTRING || key == LUA_TNUMBER)) {
            // The braces its own field gives, when the holder's are known.
            int child = -1;
            if (w >= 0) {
                const Braces& b = braces[size_t(w)];
                size_t keyLength = 0;
                // lua_tolstring would turn a number key into a string in place and upset lua_next,
                // so it is called for string keys only.
                const char* name = key == LUA_TSTRING ? lua_tolstring(L, -2, &keyLength) : nullptr;
                const double number = key == LUA_TNUMBER ? lua_tonumber(L, -2) : 0;
                for (size_t i = 0; i < b.kept.size(); ++i) {
                    const LuaWrittenField& f = *b.kept[i];
                    const bool same = name ? f.index == 0 && f.key.size() == keyLength &&
                                                 std::memcmp(f.key.data(), name, keyLength) == 0
                                           : f.index > 0 && double(f.index) == number;
                    if (same) child = b.fieldBraces[i];
                }
            }
            Walk(L, lua_gettop(L), child, depth + 1);
        }
        // Drops the value but leaves the key, which lua_next needs to go on.
        lua_pop(L, 1);
    }
}

// Costs one unit of budget per call and one per field; once that runs out everything fails to fit.
// Only the written fields are tested, so extra ones in the table do not matter. With 5 written and
// 7 held, the loose test passes and the strict one fails.
bool PlaceSource::Fits(int which, lua_State* L, int index, int depth, bool strict) {
    if (depth > kDeepestMatched || !lua_checkstack(L, 2) || --budget < 0) return false;
    const Braces& b = braces[size_t(which)];
    for (size_t i = 0; i < b.kept.size(); ++i) {
        if (--budget < 0) return false;
        const LuaWrittenValue& v = b.kept[i]->value;
        // A written nil leaves nothing in the table to compare.
        if (v.kind == LuaWrittenValue::kNil) continue;
        PushField(L, index, *b.kept[i]);
        const int type = lua_type(L, -1);
        // Braces the holder's give: a value that gave nil (a name without
        // its quotes), or that code changed since, is still theirs; its kind
        // is not.
        bool fits = true;
        if (type == LUA_TNIL) {
            fits = !strict && v.kind != LuaWrittenValue::kTable;
        } else if (v.kind == LuaWrittenValue::kString) {
            size_t n = 0;
            const char* s = type == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
            fits = s && (!strict || (n == v.text.size() && std::memcmp(s, v.text.data(), n) == 0));
        } else if (v.kind == LuaWrittenValue::kNumber) {
            fits = type == LUA_TNUMBER && (!strict || lua_tonumber(L, -1) == v.number);
        } else if (v.kind == LuaWrittenValue::kBoolean) {
            fits = type == LUA_TBOOLEAN && (!strict || (lua_toboolean(L, -1) != 0) == (v.number != 0));
        } else if (v.kind == LuaWrittenValue::kTable) {
            fits = type == LUA_TTABLE && b.fieldBraces[i] >= 0 &&
                   Fits(b.fieldBraces[i], L, lua_gettop(L), depth + 1, strict);
        }
        lua_pop(L, 1);
        if (!fits) return false;
    }
    return true;
}

// Fewer fields than the best so far are skipped before the costly test. If braces of 2, 3 and 3
// fields fit, the two of 3 tie and the result is -1; a later fit with 4 fields would clear the tie
// and win. Running out of budget also gives -1, since a better or equal fit may not have been
// tried.
int PlaceSource::Search(lua_State* L, int index) {
    int best = -1;
    size_t most = 0;
    bool alike = false;
    for (size_t i = 0; i < braces.size() && budget > 0; ++i) {
        const size_t fields = braces[i].kept.size();
        // Empty braces fit any table.
        if (fields == 0 || fields < most || !Fits(int(i), L, index, 0, true)) continue;
        alike = fields == most;
        if (fields > most) best = int(i);
        most = fields;
    }
    return alike || budget <= 0 ? -1 : best;
}

PlaceSpot PlaceSource::SpotOf(const void* table, const str* key, int index) const {
    const auto found = made.find(table);
    if (found == made.end()) return {};
    const Braces& b = braces[size_t(found->second)];
    // Starts at the line where the braces open, which stands when the key or list position is not
    // found in them.
    PlaceSpot spot{files[size_t(b.file)].name, b.line, str()};
    if (key) {
        const auto line = b.keyLines.find(std::string(key->CStr(), size_t(key->ByteLength())));
        if (line != b.keyLines.end()) spot.line = line->second;
    } else if (index > 0 && size_t(index) <= b.listLines.size()) {
        spot.line = b.listLines[size_t(index - 1)];
    }
    return spot;
}

PlaceSpot PlaceSource::Find(const void* table, const str& key) const {
    return SpotOf(table, &key, 0);
}

PlaceSpot PlaceSource::Find(const void* table, int index) const {
    return SpotOf(table, nullptr, index);
}

void PlaceSource::Name(const str& where, const void* table) {
    names[where].push_back(table);
}

// nth counts from 0; an unknown name or an nth past the last table gives null.
const void* PlaceSource::Named(const str& where, size_t nth) const {
    const auto found = names.find(where);
    return found != names.end() && nth < found->second.size() ? found->second[nth] : nullptr;
}

}  // namespace zvlib
