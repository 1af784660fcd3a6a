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

// What file a key's value names, looked up as the place is built the way
// its reader looks it up (packs and the program's folders count), without
// loading it.
enum class PlaceFile : uint8_t {
    kNone,
    kBitmap,     // a picture as a layer reads it: a file, numbered files, or
                 // an animation's description (name.xml) and its picture
    kAnimation,  // an animation's description (.xml) and its picture
    kPicture,    // a picture file, or a texture the program has made
    kMask,       // a picture named by the table's "image" followed by this
    kSound,      // a name of the sound list (audio/snd.txt), and its file
};

struct PlaceTable;

struct PlaceKey {
    const char* key;
    PlaceValue value;
    const PlaceTable* kind = nullptr;
    // Without it: what follows, said after the table's place ("has no
    // events table; the game ends"); null when the key may be left out.
    const char* missing = nullptr;
    // The file its value names (each of them, for a list), and what a file
    // that is not there leaves ("nothing is drawn for it").
    PlaceFile file = PlaceFile::kNone;
    const char* leaves = nullptr;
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
    PlaceKey* Find(const char* key);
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

// A mistake of a table: the line to say, without the file; the table as
// the line names it (where: the line starts with it); and the table
// (lua_topointer) and its key the line is about: a name, or the place in
// its list (from 1) of a value.
struct PlaceMistake {
    str line;
    str where;
    const void* table = nullptr;
    str key;
    int index = 0;
};

// Called for each mistake of a table.
using PlaceSay = std::function<void(const PlaceMistake& mistake)>;
// Called for each table a check walks, with the name its lines give it.
using PlaceWalked = std::function<void(const str& where, const void* table)>;

// A file a table names: where ("scene 'hall', layer 'door'"), the key as
// the lines show it ("image", "sounds[2]"), the name, and for a mask the
// table's image it follows; the table and the key (a name, or a place in
// its list) that name it.
struct PlaceFileRef {
    str where;
    str key;
    const PlaceKey* kind;
    str name;
    str image;
    const void* table = nullptr;
    str tableKey;
    int index = 0;
};

// The keys of table, at every level, against those its kind takes, the
// kind of each value, and the keys its kind cannot do without: one line
// for each mistake, after where ("gameplayinstructions", "scene 'hall'").
// The files its keys name are added to files, when given, and each table
// walked is given to walked. What a table's value holds is never changed.
void CheckPlaceTable(const str& where, const VO50::TLuaTable& table, const PlaceTable& kind,
                     const PlaceSay& say, std::vector<PlaceFileRef>* files = nullptr,
                     const PlaceWalked& walked = {});

// A file the ref names that its reader would not find: the missing file's
// name and what is missing ("its picture images/x.png is missing"), or
// empty when it is there or cannot be told without loading. The sound
// list is the audio manager's; without one, sounds are not looked up.
struct PlaceFileMissing {
    str file;
    str what;
};
PlaceFileMissing FindPlaceFile(const PlaceFileRef& ref);

// An animation that the place waits for (callback = true) and whose time
// in a track is one the animation's clock cannot count to its end (infinite,
// or 2^31 - 1 ms and more: held at 24.8 days): one line for each such key,
// after where ("animation 'glow'").
void CheckAnimationTimes(const str& where, const VO50::TLuaTable& animation, const PlaceSay& say);

// One of the location's functions whose argument number index (0 the
// first) names something of kind; what: what a name that is none leaves.
struct NamingCall {
    const char* function;
    int index;
    const char* kind;
    const char* what;
};

}  // namespace zvlib
