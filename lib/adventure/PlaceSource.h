#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/str.h"
#include "lib/adventure/PlaceScript.h"

struct lua_State;

namespace zvlib {

using VO50::str;

// Where a line about a place's tables points in its source: the file and
// the line (0: not known), and the table as the line names it ("scene
// 'hall', item 'key'"), which the line starts with.
struct PlaceSpot {
    str file;
    int line = 0;
    str where;
};

// Where the tables of a place's description were written. Each table under
// the root (gameplayinstructions) is matched to the braces that made it in
// the files its script ran: the root to the braces given to its name at the
// top of a file, a table written in the braces of the one that holds it to
// those (when each value they write is of the kind they write: code may
// have changed it since), and any other (a helper's `return { ... }`, braces given to a
// function) to the braces, of any of the files, whose every field it holds
// with the value they write where they write one alone (a string, a
// number, true or false, braces), when one such gives more fields than any
// other. A table no braces fit, or two alike, is not known. Made while the
// place is built: the tables it names must live as long as it does.
class PlaceSource {
public:
    PlaceSource() = default;
    // root: the table at that index of L; rootName: the global it is.
    PlaceSource(std::vector<PlaceSourceFile> files, lua_State* L, int root, const char* rootName);

    // Where key of a table (its lua_topointer) is written: the line of the
    // key in its braces (the last, when given twice), or where the braces
    // open when they do not give it.
    PlaceSpot Find(const void* table, const str& key) const;
    // The same for the value at place index (from 1) of a table's list.
    PlaceSpot Find(const void* table, int index) const;

    // The name the checks give a table ("scene 'hall', item 'key'"), for
    // the lines said once the place is made; the tables of one name in the
    // order named.
    void Name(const str& where, const void* table);
    const void* Named(const str& where, size_t nth = 0) const;

private:
    // Braces of the files, with the fields Lua keeps (of a key given twice,
    // the last) and the line each key is given at.
    struct Braces {
        int file = 0;
        int line = 0;
        std::vector<const VO50::LuaWrittenField*> kept;
        std::map<std::string, int> keyLines;
        std::vector<int> listLines;
        // Its fields' braces, by their index among all braces (-1: none).
        std::vector<int> fieldBraces;
    };
    void Walk(lua_State* L, int index, int hint, int depth);
    // strict: every value the braces write alone is the table's; else only
    // of its kind, and nil where they give a name, a call...
    bool Fits(int braces, lua_State* L, int index, int depth, bool strict);
    int Search(lua_State* L, int index);
    PlaceSpot SpotOf(const void* table, const str* key, int index) const;

    std::vector<PlaceSourceFile> files;
    std::vector<Braces> braces;
    std::map<const void*, int> made;
    std::set<const void*> walked;
    std::map<str, std::vector<const void*>> names;
    // What is left of the comparisons a place may cost: a script that
    // makes tables by the million is not matched past it.
    int64_t budget = 0;
};

}  // namespace zvlib
