#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// What the readers of a place's description take a key's value as.
enum class PlaceValue : uint8_t {
    kString,   // a string (a number is read as its text)
    kNumber,   // a number (a string of digits is read as its number)
    kBoolean,  // true or false
    kTable,    // a table of the kind given (any table when none is)
    kList,     // a table whose values are tables of the kind given
    kMap,      // the same, keyed by the names the place gives them
    kNames,    // a table of strings (event texts, event names, kinds)
    kStrings,  // a list of strings (names)
    kNumbers,  // a list of numbers (parts, a colour's channels)
    kAny,      // read as the reader finds it (a font's list)
};

struct PlaceTable;

struct PlaceKey {
    const char* key;
    PlaceValue value;
    const PlaceTable* kind = nullptr;
    // Without it: what follows, said after the table's place ("has no
    // events table; the game ends"); null when the key may be left out.
    const char* missing = nullptr;
};

// One kind of table of a place's description: the keys its readers look
// at. what names the kind in a line ("an area"), label an entry of it in a
// list ("area").
struct PlaceTable {
    const char* what = "";
    const char* label = "";
    std::vector<PlaceKey> keys;
    // The kind of the tables under the whole-number keys 1, 2, ... (the
    // game's items' pictures by difficulty); none when such keys are read by
    // nothing.
    const PlaceTable* numbered = nullptr;
    const PlaceKey* Find(const char* key) const;
};

// Every kind of table a place's description has, each pointing to the
// kinds of its sub-tables. Made once per play window, so that the game's
// window adds the keys its own classes read (PlaceTables are not copied:
// the kinds point to one another).
struct PlaceTables {
    PlaceTables();
    PlaceTables(const PlaceTables&) = delete;
    PlaceTables& operator=(const PlaceTables&) = delete;

    PlaceTable place, scene, layer, area, item, areaTooltip, text, textTable, particle, sound, inventory,
        line, animation, journalEntry, picture, children, move, rotate, flicker, fade, path, scale;
};

// Called for each mistake of a table: the line to say, without the file.
using PlaceSay = std::function<void(const str& line)>;

// The keys of table, at every level, against those its kind takes, the
// kind of each value, and the keys its kind cannot do without: one line
// for each mistake, after where ("gameplayinstructions", "scene 'hall'").
// What a table's value holds is never changed.
void CheckPlaceTable(const str& where, const VO50::TLuaTable& table, const PlaceTable& kind,
                     const PlaceSay& say);

}  // namespace zvlib
