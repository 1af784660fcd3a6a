/*
 * Checks a place's Lua tables against a description of the keys their readers know, and reports
 * what would be ignored, misread or not found. PlaceTables holds that description; CheckPlaceTable
 * walks the tables along it, passing mistakes to a callback and collecting the files they name.
 * Gameplay::CheckPlaceTables starts that walk and then looks for the files. The later methods work
 * on the objects made from the tables and on the text of the events, so they need those to exist.
 * The mistakes go through SayPlaceMistake, often with a key that keeps a second check from
 * repeating them.
 */
#include "lib/adventure/PlaceContentCheck.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "core/foundation/AssetNames.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TTexture.h"
#include "core/sound/TSoundDataSource.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayAreaTooltip.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayParticle.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplaySound.h"
#include "lib/adventure/PlaceScript.h"
#include "lib/adventure/ScriptTextCalls.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/RepeatedLines.h"

namespace zvlib {

using namespace VO50;

namespace {

using V = PlaceValue;

// The keys every picture reads (layers, areas, texts, a picture's
// children), and its tracks.
std::vector<PlaceKey> PictureKeys(const PlaceTables& t) {
    // An entry holds the key, the kind of value, the description of the table inside, what follows
    // when the key is missing, the kind of file it names and what follows when that file is
    // missing. Only the addresses of the other tables are taken here, so those may still be empty
    // at this point.
    return {{"alpha", V::kTable, &t.flicker},
            {"animation", V::kString},
            {"children", V::kTable, &t.children},
            {"crossfade", V::kBoolean},
            {"depth", V::kNumber},
            {"fade", V::kTable, &t.fade},
            {"fittopixel", V::kBoolean},
            {"flags", V::kNumber},
            {"framespeed", V::kNumber},
            {"framespeeddelay", V::kNumber},
            {"image", V::kString, nullptr, nullptr, PlaceFile::kBitmap, "nothing is drawn for it"},
            {"initialalpha", V::kNumber},
            {"initialframe", V::kNumber},
            {"initialload", V::kBoolean},
            {"initialscale", V::kNumber},
            {"move", V::kTable, &t.move},
            {"name", V::kString},
            {"path", V::kTable, &t.path},
            {"rotate", V::kTable, &t.rotate},
            {"rotation", V::kNumber},
            {"scale", V::kTable, &t.scale},
            {"tint", V::kNumbers},
            {"x", V::kNumber},
            {"xcenter", V::kNumber},
            {"y", V::kNumber},
            {"ycenter", V::kNumber}};
}

// Layers, areas and texts share this list. A key added here is accepted in all three, while one
// added to PictureKeys is accepted in the pictures of a children list too.
std::vector<PlaceKey> LayerKeys(const PlaceTables& t) {
    std::vector<PlaceKey> keys = PictureKeys(t);
    keys.insert(keys.end(), {{"parentalpha", V::kBoolean},
                             {"parentlayer", V::kString},
                             {"parentposition", V::kBoolean},
                             {"parentrotationscale", V::kBoolean},
                             {"startactive", V::kBoolean}});
    return keys;
}

// Takes the list by value and appends the one key that the six kinds of track have in common, a
// list of sounds.
std::vector<PlaceKey> TrackKeys(const PlaceTables& t, std::vector<PlaceKey> keys) {
    keys.push_back({"sound", V::kList, &t.sound});
    return keys;
}

// The word for the "is read" part of a line. Lists, maps, names and the other compound kinds are
// all tables to Lua and share the default. The empty word for kAny is not printed, as Fits accepts
// anything for it.
const char* KindOfValue(PlaceValue v) {
    switch (v) {
        case V::kString:
            return "string";
        case V::kNumber:
            return "number";
        case V::kBoolean:
            return "boolean";
        case V::kAny:
            return "";
        default:
            return "table";
    }
}

// What a value of the key's kind is read as when it is not of it.
bool Fits(lua_State* L, int index, PlaceValue v) {
    // Follows Lua's own conversions: a number passes as a string, and a string such as "12" passes
    // as a number because lua_isnumber accepts it. A boolean has to be a real one, so 1 or "true"
    // does not fit.
    const int type = lua_type(L, index);
    switch (v) {
        case V::kString:
            return type == LUA_TSTRING || type == LUA_TNUMBER;
        case V::kNumber:
            return lua_isnumber(L, index) != 0;
        case V::kBoolean:
            return type == LUA_TBOOLEAN;
        case V::kAny:
            return true;
        default:
            return type == LUA_TTABLE;
    }
}

// A key as the lines show it: 'name', or [n] for a number.
std::string KeyShown(lua_State* L, int index) {
    // The type is tested before lua_tolstring, which turns a number into a string in its stack
    // slot. The callers look at the same slot again afterwards to tell names from numbers. The key
    // 3 is shown as [3] and the key true as [boolean].
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t n = 0;
        const char* k = lua_tolstring(L, index, &n);
        return RepeatedLines::Shown(str::FromBytes(k, int(n))).CStr();
    }
    if (lua_type(L, index) == LUA_TNUMBER) return str::Format("[%.14g]", lua_tonumber(L, index)).CStr();
    return std::string("[") + lua_typename(L, lua_type(L, index)) + "]";
}

// True for keys that can be a place in a list: 1 and 2 pass, while 0, -1 and 2.5 do not. The
// comparison with the value cut to an integer finds the fraction.
bool IsWholeNumberKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    const double n = lua_tonumber(L, index);
    return n >= 1 && n == double(int64_t(n));
}

// The name an entry of a list gives itself, for the lines about it.
str EntryName(const TLuaTable& entry) {
    // Gives an empty string when the entry is not a table or its name is not a string, so callers
    // fall back on the key. The stack ends as it began on each of these ways.
    lua_State* L = entry.GetState();
    entry.Push();
    str name;
    if (lua_istable(L, -1)) {
        // Raw: a table's own metatable has no say in what the check reads.
        lua_pushliteral(L, "name");
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TSTRING) name = RepeatedLines::Shown(ToStr(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

// What a check has walked: each table once (a table may hold itself, or be
// shared), and no deeper than kDeepest tables.
struct Walk {
    std::set<const void*> seen;
    int depth = 0;
    // Both are optional, in different ways: files is null when the caller wants no list, while
    // walked points to a function that may itself be empty. That is why its uses test the pointer
    // and then the function.
    std::vector<PlaceFileRef>* files = nullptr;
    const PlaceWalked* walked = nullptr;
};

// The table as the place's source is matched to it.
const void* PointerOf(const TLuaTable& table) {
    // The address serves as the table's identity, both for the set of tables seen and for finding
    // the table's source. It is compared and handed on, not read through.
    lua_State* L = table.GetState();
    table.Push();
    const void* at = lua_topointer(L, -1);
    lua_pop(L, 1);
    return at;
}

constexpr int kDeepest = 32;

// Declared ahead because CheckTable and CheckValues call each other: a table holds lists, and the
// lists hold tables.
void CheckTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say,
                Walk& walk);

// A string value of the table at the top of the stack under key, raw; empty
// when there is none.
str RawString(lua_State* L, const char* key) {
    // Once the key is pushed the table is at -2, where lua_rawget looks for it. Numbers are not
    // taken as strings here, and the stack is left with the table on top again.
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    const str value = lua_type(L, -1) == LUA_TSTRING ? ToStr(L, -1) : str();
    lua_pop(L, 1);
    return value;
}

// The values of a list, a map or a table of names. The place's own lists
// are named as the place's other lines name them ("scene 'hall'",
// "inventory 'key'", "conversations.hello", "events.start").
void CheckValues(const str& where, const TLuaTable& table, const PlaceKey& key, const PlaceSay& say,
                 Walk& walk) {
    // The outermost table gets shorter names. There the key events gives the list name
    // gameplayinstructions.events but the entry name events.start. Inside a scene the key areas
    // gives "scene 'hall', areas", and its second entry is "scene 'hall', areas[2]".
    const bool top = where == "gameplayinstructions";
    const str list = top ? where + "." + key.key : where + ", " + key.key;
    const str names = top ? str(key.key) : list;
    const void* pointer = PointerOf(table);
    if (walk.walked && *walk.walked) (*walk.walked)(list, pointer);
    ForEachEntry(table, [&](TLuaObjectWrapper& k, TLuaObjectWrapper& value) {
        lua_State* L = k.GetState();
        k.Push();
        value.Push();
        const std::string shown = KeyShown(L, -2);
        const bool named = lua_type(L, -2) == LUA_TSTRING;
        const str at = named ? str::Format("%s.%s", names.CStr(), shown.c_str())
                             : str::Format("%s%s", list.CStr(), shown.c_str());
        // The number is capped before the cast, because turning a double beyond the int range into
        // an int is undefined. 0 means that the key is no place in a list, and then the entry is
        // found by its name.
        const int index = IsWholeNumberKey(L, -2) ? int(std::min(lua_tonumber(L, -2), 2147483647.0)) : 0;
        const str entry = named ? ToStr(L, -2) : str();
        // A line about this entry: said from where the list writes it.
        const auto sayOfEntry = [&](const str& line) { say({line, at, pointer, entry, index}); };
        const int type = lua_type(L, -1);
        const char* holds = lua_typename(L, type);
        switch (key.value) {
            case V::kList:
            case V::kMap: {
                if (type != LUA_TTABLE) {
                    sayOfEntry(str::Format("%s holds a %s where %s's table is read; nothing is made of it",
                                           at.CStr(), holds, key.kind->what));
                    break;
                }
                // Making the TLuaTable takes the copy off the stack. Without the copy the value
                // itself would be gone, and the lua_pop(L, 2) at the end would remove one slot too
                // many.
                lua_pushvalue(L, -1);
                const TLuaTable entry(L);
                // In a map the key is the name, so a conversation line needs no name of its own.
                // In a list, or under a numbered key of a map, the entry's own name field is
                // asked.
                const str name = key.value == V::kMap && named ? str(shown.c_str()) : EntryName(entry);
                // The name for all lines about this entry. An outermost scene becomes "scene
                // 'hall'" and a conversation line "conversations.hello", while an outermost sound
                // keeps its list in front: "gameplayinstructions.sounds, sound 'rain'". Deeper
                // entries are put behind their owner, as in "scene 'hall', area 'door'". An entry
                // without a name mostly keeps its place in the list, as in areas[2].
                str here = at;
                if (top && key.kind->label == std::string("scene"))
                    here = str::Format("scene '%s'", name.CStr());
                else if (top && key.value == V::kMap)
                    here = str::Format("%s.%s", key.key, name.CStr());
                else if (name.IsNotEmpty() && top && std::strcmp(key.key, "sounds") != 0)
                    here = str::Format("%s '%s'", key.kind->label, name.CStr());
                else if (name.IsNotEmpty())
                    here = str::Format("%s, %s '%s'", top ? list.CStr() : where.CStr(), key.kind->label,
                                       name.CStr());
                CheckTable(here, entry, *key.kind, say, walk);
                break;
            }
            case V::kNames:
                if (type != LUA_TSTRING && type != LUA_TNUMBER)
                    sayOfEntry(str::Format("%s holds a %s where a name or a text is read; it is left out",
                                           at.CStr(), holds));
                break;
            // Entries may name files, which are collected for the search after the walk. Only
            // entries without a string key are taken; they are recorded with the list's address
            // and their number, so that the line can later be traced to the entry and not just to
            // the list.
            case V::kStrings:
                if (type != LUA_TSTRING && type != LUA_TNUMBER)
                    sayOfEntry(str::Format("%s holds a %s where a name is read; it names nothing", at.CStr(),
                                           holds));
                else if (key.file != PlaceFile::kNone && walk.files && !named)
                    walk.files->push_back({where, str::Format("%s%s", key.key, shown.c_str()), &key,
                                           ToStr(L, -1), str(), pointer, str(), index});
                break;
            case V::kNumbers:
                if (!lua_isnumber(L, -1))
                    sayOfEntry(str::Format("%s holds a %s where a number is read; it is read as 0", at.CStr(),
                                           holds));
                break;
            default:
                break;
        }
        // Removes the key and the value pushed at the start. The cases above leave the switch with
        // break and not with return, so that this line is reached for wrong entries as well.
        lua_pop(L, 2);
    });
}

}  // namespace

// Exact and case-sensitive: "Image" is not "image" and counts as an unknown key. The lists are
// short, so they are searched from the front.
const PlaceKey* PlaceTable::Find(const char* key) const {
    for (const PlaceKey& k : keys)
        if (std::strcmp(k.key, key) == 0) return &k;
    return nullptr;
}

// The changeable form lets the constructor adjust an entry that came in with a shared list, such
// as the image of an area.
PlaceKey* PlaceTable::Find(const char* key) {
    for (PlaceKey& k : keys)
        if (std::strcmp(k.key, key) == 0) return &k;
    return nullptr;
}

// The descriptions point at one another through the addresses of this object's members, many of
// them filled in further down. That works because only addresses are stored while building. It
// also ties them to this object: a plain copy would still point into the one it was copied from.
PlaceTables::PlaceTables() {
    place = {"a place",
             "place",
             {{"active_scene", V::kString},
              {"animations", V::kList, &animation},
              {"conversations", V::kMap, &line},
              {"events", V::kNames},
              {"groupevents", V::kNames},
              {"initial_event", V::kString},
              {"inventory", V::kList, &inventory},
              {"journalentries", V::kList, &journalEntry},
              {"minigames", V::kNames},
              {"restore_event", V::kString},
              {"scenes", V::kMap, &scene},
              {"sounds", V::kList, &sound}}};
    scene = {"a scene",
             "scene",
             {{"areas", V::kList, &area},
              {"areatooltips", V::kList, &areaTooltip},
              {"initialevent", V::kString},
              {"items", V::kList, &item},
              {"layers", V::kList, &layer},
              {"particles", V::kList, &particle},
              {"sounds", V::kList, &sound},
              {"text", V::kList, &text}}};
    layer = {"a layer", "layer", LayerKeys(*this)};
    area = {"an area", "area", LayerKeys(*this)};
    // An entry with a fourth value is a required key, and that text finishes the line said when it
    // is missing. For an area this is events; the other keys listed here may be left out without a
    // word.
    area.keys.insert(area.keys.end(), {{"actualname", V::kString},
                                       {"correctinventorytohold", V::kStrings},
                                       {"cursor", V::kString},
                                       {"events", V::kNames, nullptr, "has no events table; the game ends"},
                                       {"groupid", V::kString},
                                       {"holdableinventory", V::kStrings},
                                       {"inventoryx", V::kNumber},
                                       {"inventoryy", V::kNumber},
                                       {"isportal", V::kBoolean},
                                       {"numberofeventsneededtosolve", V::kNumber},
                                       {"portalcursor", V::kString},
                                       {"rolloverevent", V::kString},
                                       {"sounds", V::kList, &sound}});
    // The stem of its mask and highlight, which the play window's areainfo
    // names (checked once the area is made).
    area.Find("image")->file = PlaceFile::kNone;
    // The image and the list of parts are treated differently. A missing picture file is found by
    // the file search, while a missing inventoryparts key is reported during the walk itself.
    item = {"an item",
            "item",
            {{"depth", V::kNumber},
             {"image", V::kString, nullptr, nullptr, PlaceFile::kAnimation,
              "it is not drawn, and a click on its place finds it"},
             {"inventory", V::kString},
             {"inventoryparts", V::kNumbers, nullptr,
              "has no inventoryparts table (the parts of its inventory object it brings); the game ends"},
             {"name", V::kString},
             {"x", V::kNumber},
             {"y", V::kNumber}}};
    areaTooltip = {"an area tooltip",
                   "area tooltip",
                   {{"depth", V::kNumber},
                    {"image", V::kString, nullptr, nullptr, PlaceFile::kPicture, "it never names itself"},
                    {"name", V::kString},
                    {"startactive", V::kBoolean},
                    {"x", V::kNumber},
                    {"xcenter", V::kNumber},
                    {"y", V::kNumber},
                    {"ycenter", V::kNumber}}};
    text = {"a text", "text", LayerKeys(*this)};
    // The texts are pictures with one more required key. Its own keys are described separately in
    // textTable, so a misspelled font or size inside it is reported as well.
    text.keys.push_back({"text", V::kTable, &textTable,
                         "has no text table (the string, the font and the size it shows); it shows nothing"});
    textTable = {"a text's text table",
                 "text",
                 {{"allowlinebreaks", V::kBoolean},
                  {"alpha", V::kNumber},
                  {"drawtotexture", V::kBoolean},
                  {"dropshadowcolor", V::kNumbers},
                  {"dropshadowoffset", V::kNumber},
                  {"evenlinelength", V::kBoolean},
                  {"flags", V::kNumber},
                  {"font", V::kAny},
                  {"h", V::kNumber},
                  {"maxtexturescale", V::kNumber},
                  {"string", V::kString},
                  {"text", V::kString},
                  {"w", V::kNumber},
                  {"x", V::kNumber},
                  {"y", V::kNumber}}};
    // The data table has no description, so its kind is checked but what it holds is not walked.
    // The functions list is walked for the type of its entries and names no files.
    particle = {"a particle effect",
                "particle",
                {{"data", V::kTable},
                 {"depth", V::kNumber},
                 {"endwithnoparticles", V::kBoolean},
                 {"functions", V::kStrings},
                 {"name", V::kString},
                 {"parentlayer", V::kString},
                 {"script", V::kString},
                 {"startactive", V::kBoolean}}};
    // This one description serves the sounds of the place, of its scenes and areas, and of every
    // track, so a change to it reaches all of them. The names in its sounds list are looked up as
    // sounds and not as files.
    sound = {"a sound",
             "sound",
             {{"delay", V::kNumber},
              {"groupid", V::kNumber},
              {"initialdelay", V::kNumber},
              {"loop", V::kBoolean},
              {"name", V::kString},
              {"playorder", V::kString},
              {"sounds", V::kStrings, nullptr,
               "has no sounds list (the names of audio/snd.txt it plays); the game ends", PlaceFile::kSound,
               "nothing plays for it"}}};
    // Starts without keys and is filled from plain lists of names, as its many strings and numbers
    // need nothing beyond their kind.
    inventory = {"an inventory object", "inventory", {}};
    for (const char* k : {"actualname", "animation", "event", "homescene", "image", "imagemask", "name",
                          "particles", "progressbaritemtooltip", "scenelayer"})
        inventory.keys.push_back({k, V::kString});
    for (const char* k : {"hilightalpha",
                          "hilightcount",
                          "hilighttime",
                          "minwidth",
                          "offsetalpha",
                          "offsetrolloverstartx",
                          "offsetrolloverstarty",
                          "offsetrolloverx",
                          "offsetrollovery",
                          "partcount",
                          "scaleequip",
                          "scaletoscene",
                          "silhouettealpha",
                          "timeequip",
                          "timefadepart",
                          "timerolloverglow",
                          "timerolloveroffset",
                          "timetomove",
                          "timetouse",
                          "timeunequip",
                          "timevisible",
                          "x",
                          "y"})
        inventory.keys.push_back({k, V::kNumber});
    inventory.keys.push_back({"canbeplacedinhud", V::kBoolean});
    // The two picture keys come out of the string loop above without a file, so it is added here.
    // The name under imagemask is not a file by itself but an ending put behind the image, hence
    // the kind of its own.
    for (const char* k : {"image", "imagemask"}) {
        PlaceKey* key = inventory.Find(k);
        key->file = std::strcmp(k, "image") == 0 ? PlaceFile::kAnimation : PlaceFile::kMask;
        key->leaves = "it shows nothing in the strip and cannot be taken from it";
    }
    // In place.conversations these lines are a map, so each is known by its key. The sound is the
    // one file that a line can name.
    line = {"a conversation line",
            "line",
            {{"charactertospeak", V::kString},
             {"name", V::kString},
             {"nextconversation", V::kString},
             {"sound", V::kString, nullptr, nullptr, PlaceFile::kSound, "the line is not heard"},
             {"text", V::kString}}};
    // The keys for the tracks lead to the same descriptions that a picture uses. The key alpha
    // goes to flicker while fade has its own, so the key and the member name differ for that
    // track.
    animation = {"an animation",
                 "animation",
                 {{"activatesounds", V::kStrings},
                  {"alpha", V::kTable, &flicker},
                  {"animation", V::kString},
                  {"callback", V::kBoolean},
                  {"clearprevious", V::kBoolean},
                  {"crossfade", V::kBoolean},
                  {"deactivatesounds", V::kStrings},
                  {"fade", V::kTable, &fade},
                  {"framespeed", V::kNumber},
                  {"initialframe", V::kNumber},
                  {"layer", V::kString},
                  {"move", V::kTable, &move},
                  {"name", V::kString},
                  {"nextanimations", V::kStrings},
                  {"path", V::kTable, &path},
                  {"rotate", V::kTable, &rotate},
                  {"scale", V::kTable, &scale}}};
    journalEntry = {"a journal entry",
                    "journal entry",
                    {{"area", V::kString}, {"item", V::kString}, {"string", V::kString}}};
    // Pictures and children describe each other: a picture has children, whose list holds pictures
    // again. The description has no end, so the walk is bounded by the tables it has seen and by
    // kDeepest.
    picture = {"a picture", "picture", PictureKeys(*this)};
    children = {"a picture's children",
                "children",
                {{"action", V::kString},
                 {"list", V::kList, &picture, "has no list (the pictures it holds); the game ends"},
                 {"maxdelay", V::kNumber},
                 {"mindelay", V::kNumber}}};
    move = {"a move track", "move",
            TrackKeys(*this, {{"anchored", V::kBoolean},
                              {"beginx", V::kNumber},
                              {"beginy", V::kNumber},
                              {"duration", V::kNumber},
                              {"endx", V::kNumber},
                              {"endy", V::kNumber},
                              {"fittopixel", V::kBoolean},
                              {"initialdelay", V::kNumber},
                              {"loop", V::kBoolean},
                              {"maxdelay", V::kNumber},
                              {"mindelay", V::kNumber},
                              {"oscillate", V::kBoolean},
                              {"randomstart", V::kBoolean},
                              {"smoothing", V::kString}})};
    rotate = {"a rotate track", "rotate",
              TrackKeys(*this, {{"backwarddelay", V::kNumber},
                                {"beginrotation", V::kNumber},
                                {"duration", V::kNumber},
                                {"endrotation", V::kNumber},
                                {"forwarddelay", V::kNumber},
                                {"initialdelay", V::kNumber},
                                {"loop", V::kBoolean},
                                {"oscillate", V::kBoolean},
                                {"smoothing", V::kString}})};
    flicker = {"an alpha track", "alpha",
               TrackKeys(*this, {{"maxdelay", V::kNumber},
                                 {"maxopacity", V::kNumber},
                                 {"mindelay", V::kNumber},
                                 {"minopacity", V::kNumber},
                                 {"randomopacity", V::kBoolean}})};
    fade = {"a fade track", "fade",
            TrackKeys(*this, {{"beginopacity", V::kNumber},
                              {"delay", V::kNumber},
                              {"duration", V::kNumber},
                              {"endopacity", V::kNumber},
                              {"initialdelay", V::kNumber},
                              {"loop", V::kBoolean},
                              {"oscillate", V::kBoolean},
                              {"smoothing", V::kString}})};
    path = {"a path track", "path",
            TrackKeys(*this, {{"delay", V::kNumber},
                              {"duration", V::kNumber},
                              {"filename", V::kString},
                              {"initialdelay", V::kNumber},
                              {"loop", V::kBoolean},
                              {"rotate", V::kBoolean},
                              {"smoothing", V::kString}})};
    scale = {"a scale track", "scale",
             TrackKeys(*this, {{"beginscale", V::kNumber},
                               {"delay", V::kNumber},
                               {"duration", V::kNumber},
                               {"endscale", V::kNumber},
                               {"initialdelay", V::kNumber},
                               {"loop", V::kBoolean},
                               {"oscillate", V::kBoolean},
                               {"smoothing", V::kString}})};
}

// Each call starts with a fresh record of seen tables, so a table checked in one call is checked
// again in the next. The function passed as walked is kept by address and has to live until the
// call returns.
void CheckPlaceTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say,
                     std::vector<PlaceFileRef>* files, const PlaceWalked& walked) {
    Walk walk;
    walk.files = files;
    walk.walked = &walked;
    CheckTable(where, table, kind, say, walk);
}

namespace {

// A picture file of the name, or a texture the program has made under it,
// as TTexture::Get finds it.
bool PictureThere(const str& name) {
    return !ResolveImageFile(name, true).IsEmpty() || TTexture::Find(name) != nullptr;
}

// The flag tells two cases apart. If it is set, the animation's own file is missing and the line
// names only that. Otherwise the animation was found but refers to a picture that is not there,
// and the line names both.
PlaceFileMissing AnimationMissing(const str& name) {
    bool description = false;
    const str file = TAnimatedTexture::FindMissingFile(name, &description);
    if (file.IsEmpty()) return {};
    if (description)
        return {file, str::Format("its picture %s is missing", RepeatedLines::Shown(name).CStr())};
    return {file, str::Format("its picture %s names the picture %s, which is missing",
                              RepeatedLines::Shown(name).CStr(), RepeatedLines::Shown(file).CStr())};
}

}  // namespace

// An empty file in the result means there is nothing to report. That covers a name that was found,
// an empty name, and cases that cannot be judged, such as a mask without an image.
PlaceFileMissing FindPlaceFile(const PlaceFileRef& ref) {
    const str& name = ref.name;
    if (name.IsEmpty()) return {};
    const str shown = RepeatedLines::Shown(name);
    switch (ref.kind->file) {
        case PlaceFile::kBitmap: {
            // As a layer's bitmap takes it: an animation, numbered files, a file.
            if (FileExists(name + ".xml")) return AnimationMissing(name);
            // An .anm file settles the matter by being there. Its contents are not looked into,
            // unlike those of an .xml description, whose pictures are searched for too.
            if (FileExists(name + ".anm")) return {};
            str cursor;
            // Goes through the asset files that match the name and is content with the first one
            // that has no ".db" in it. If all matches have it, the search goes on to a single
            // picture or a texture already made.
            while (FindNextAssetFile(name, cursor, true))
                if (cursor.Find(".db") < 0) return {};
            if (PictureThere(name)) return {};
            return {name, str::Format("its picture %s is missing", shown.CStr())};
        }
        case PlaceFile::kAnimation:
            return AnimationMissing(name);
        case PlaceFile::kPicture:
            if (PictureThere(name)) return {};
            return {name, str::Format("its picture %s is missing", shown.CStr())};
        // The two names are joined before the search: the image art/key with the mask _m is looked
        // for as art/key_m. With no image there is no name to build, and the mask is passed over.
        case PlaceFile::kMask: {
            if (ref.image.IsEmpty()) return {};
            const str mask = ref.image + name;
            if (PictureThere(mask)) return {};
            return {mask, str::Format("its mask %s (image .. imagemask) is missing",
                                      RepeatedLines::Shown(mask).CStr())};
        }
        case PlaceFile::kSound: {
            AudioManager* audio = AudioManager::Instance();
            // Without a sound list every name would be missing: the manager
            // has said why it has none.
            if (!audio || audio->GetHandleSlots() <= 1) return {};
            // The name ends at the first question mark and what follows is not part of the lookup,
            // so "door?x" is searched as "door".
            const int q = name.FindChar('?');
            const str sound = q >= 0 ? name.Substring(0, q) : name;
            const str s = RepeatedLines::Shown(sound);
            const int id = audio->GetId(sound);
            // Two different mistakes share one prefix: the name is not in the list at all, or it
            // has an id but no file for it. The "sound:" in front keeps a sound apart from a
            // picture of the same name when the caller sorts out repeated files.
            if (id == 0)
                return {"sound:" + sound,
                        str::Format("names the sound '%s', which is not in the sound list %s", s.CStr(),
                                    AudioManager::kSoundList)};
            if (ResolveSoundFile(str::Format("audio/%d", id)).IsNotEmpty()) return {};
            return {"sound:" + sound,
                    str::Format("names the sound '%s' (id %d of %s), which has no file audio/%d.ogg or "
                                "audio/%d.spx",
                                s.CStr(), id, AudioManager::kSoundList, id, id)};
        }
        default:
            return {};
    }
}

// Warns of times so long that a place waiting for the animation's end would seem stuck. It matters
// only with callback set to true, since otherwise the loop over the tracks stops at once. Tables
// are read raw, and keys that are missing or no numbers count as 0.
void CheckAnimationTimes(const str& where, const TLuaTable& animation, const PlaceSay& say) {
    // The times each track counts before it first reports its end.
    static const struct {
        const char* track;
        std::vector<const char*> keys;
    } kTracks[] = {
        {"move", {"initialdelay", "mindelay", "maxdelay", "duration"}},
        {"rotate", {"initialdelay", "forwarddelay", "duration", "backwarddelay"}},
        {"alpha", {"mindelay", "maxdelay"}},
        {"fade", {"initialdelay", "delay", "duration"}},
        {"path", {"initialdelay", "delay", "duration"}},
        {"scale", {"initialdelay", "delay", "duration"}},
    };
    constexpr double kLongest = 2147483647.0;
    lua_State* L = animation.GetState();
    animation.Push();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushliteral(L, "callback");
    lua_rawget(L, -2);
    // lua_toboolean is true for anything except nil and false, so the type is tested too: a
    // callback of 1 or "yes" is not taken as true.
    const bool waited = lua_toboolean(L, -1) && lua_type(L, -1) == LUA_TBOOLEAN;
    lua_pop(L, 1);
    for (const auto& t : kTracks) {
        if (!waited) break;
        lua_pushstring(L, t.track);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            const void* track = lua_topointer(L, -1);
            lua_pushliteral(L, "oscillate");
            lua_rawget(L, -2);
            const bool oscillates = lua_toboolean(L, -1) && lua_type(L, -1) == LUA_TBOOLEAN;
            lua_pop(L, 1);
            for (const char* key : t.keys) {
                // The way back waits only in a track that oscillates.
                if (std::strcmp(key, "backwarddelay") == 0 && !oscillates) continue;
                lua_pushstring(L, key);
                lua_rawget(L, -2);
                const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
                lua_pop(L, 1);
                // Written as a negated comparison so that a value that is not a number, for which
                // any comparison is false, is skipped too. Exactly 2147483647 is reported and
                // 2147483646 is not.
                if (!(v >= kLongest)) continue;
                // The mistake carries the track's own table and key, so the place in the source is
                // looked up inside the track and not in the animation around it.
                say({str::Format("%s, %s, %s is %.14g ms, past what the animation's clock counts (2147483647 "
                                 "ms, 24.8 days): with callback the place waits for its end that long, "
                                 "taking no click",
                                 where.CStr(), t.track, key, v),
                     where, track, str(key)});
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

namespace {

// The readers look a key up through the table's metatable too: a key it
// gives is not missing.
bool GivenByMetatable(const TLuaTable& table, const char* key) {
    // Called for keys that the walk over the table did not meet. If there is no metatable,
    // lua_getmetatable pushes nothing, so one pop is enough there. Otherwise the metatable is
    // dropped and the key is looked up in the ordinary way, which may consult it.
    lua_State* L = table.GetState();
    table.Push();
    if (!lua_istable(L, -1) || !lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pop(L, 1);
    lua_pushstring(L, key);
    SafeGetTable(L, -2);
    const bool given = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return given;
}

// Works in passes: it sorts the entries by what they are, then reports missing keys, then unknown
// ones, and only then goes into the tables inside. So the lines about a table come before the
// lines about what it holds.
void CheckTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say,
                Walk& walk) {
    const void* pointer = PointerOf(table);
    // The depth is tested first, so a table refused for being too deep is not marked as seen and
    // can still be checked when a shorter way leads to it. Depths 0 to 31 are walked, which makes
    // 32 tables inside one another.
    if (walk.depth >= kDeepest || !walk.seen.insert(pointer).second) return;
    ++walk.depth;
    if (walk.walked && *walk.walked) (*walk.walked)(where, pointer);
    // A key none of the kind's: as the line shows it, and as the table has it.
    struct Unknown {
        std::string shown;
        str key;
        int index;
        bool operator<(const Unknown& other) const { return shown < other.shown; }
    };
    std::vector<Unknown> unknown;
    std::vector<std::pair<const PlaceKey*, std::unique_ptr<TLuaTable>>> subTables;
    std::vector<std::pair<std::string, std::unique_ptr<TLuaTable>>> numbered;
    // Holds the keys that are present, including those with a value of the wrong kind. Their line
    // already adds what a missing key leads to, so the pass for missing keys must not report them
    // again.
    std::vector<std::string> given;
    // What a mask follows.
    str image;
    {
        lua_State* L = table.GetState();
        table.Push();
        // Read ahead of the walk because the entries of a Lua table come in no fixed order. The
        // mask may be met before the image whose name it needs.
        if (lua_istable(L, -1)) image = RawString(L, "image");
        lua_pop(L, 1);
    }
    ForEachEntry(table, [&](TLuaObjectWrapper& k, TLuaObjectWrapper& value) {
        lua_State* L = k.GetState();
        k.Push();
        value.Push();
        const std::string shown = KeyShown(L, -2);
        // Only a string key is looked up by name. A number goes on to the tests below: it may
        // stand for a numbered table if the kind has such tables, and is unknown otherwise.
        const PlaceKey* key = lua_type(L, -2) == LUA_TSTRING ? kind.Find(lua_tostring(L, -2)) : nullptr;
        if (!key && kind.numbered && IsWholeNumberKey(L, -2) && lua_istable(L, -1)) {
            lua_pushvalue(L, -1);
            numbered.emplace_back(shown, std::make_unique<TLuaTable>(L));
        } else if (!key) {
            const bool named = lua_type(L, -2) == LUA_TSTRING;
            unknown.push_back(
                {named ? "'" + shown + "'" : shown, named ? ToStr(L, -2) : str(),
                 IsWholeNumberKey(L, -2) ? int(std::min(lua_tonumber(L, -2), 2147483647.0)) : 0});
        } else if (!Fits(L, -1, key->value)) {
            given.push_back(key->key);
            const char* wanted = KindOfValue(key->value);
            say({str::Format("%s, %s holds a %s where a %s is read; it is read as not given%s%s",
                             where.CStr(), key->key, lua_typename(L, lua_type(L, -1)), wanted,
                             key->missing ? ", and it " : "", key->missing ? key->missing : ""),
                 where, pointer, str(key->key)});
            // The reader's own line would say it again without the place.
            MarkLuaKindReported("TLuaTable", str(key->key), wanted);
        } else {
            given.push_back(key->key);
            // A table is left out here because the file names of a list are its entries, which
            // CheckValues collects one by one. The image is added only for a mask; for other files
            // it stays empty.
            if (key->file != PlaceFile::kNone && walk.files && lua_type(L, -1) != LUA_TTABLE)
                walk.files->push_back({where, str(key->key), key, ToStr(L, -1),
                                       key->file == PlaceFile::kMask ? image : str(), pointer,
                                       str(key->key)});
            // Decides which tables are walked later. One under a kAny key is left alone, and a
            // plain table is entered only if it has a description. Lists and maps go on to
            // CheckValues even without one, which then checks just the type of their entries.
            if (lua_istable(L, -1) && key->value != V::kAny && (key->kind || key->value != V::kTable)) {
                lua_pushvalue(L, -1);
                subTables.emplace_back(key, std::make_unique<TLuaTable>(L));
            }
        }
        lua_pop(L, 2);
    });
    // A key counts as missing only if it is absent from the table itself and its metatable gives
    // nothing for it either. Keys without a missing text are optional and passed over.
    for (const PlaceKey& key : kind.keys)
        if (key.missing && std::find(given.begin(), given.end(), std::string(key.key)) == given.end() &&
            !GivenByMetatable(table, key.key))
            say({str::Format("%s %s", where.CStr(), key.missing), where, pointer, str(key.key)});
    if (!unknown.empty()) {
        // Both lists are sorted, so the same place gives the same lines in the same order on each
        // run, whatever order Lua hands out the entries in.
        std::sort(unknown.begin(), unknown.end());
        std::vector<std::string> names;
        for (const PlaceKey& k : kind.keys) names.push_back(k.key);
        std::sort(names.begin(), names.end());
        std::string keys;
        for (const std::string& k : names) keys += (keys.empty() ? "" : ", ") + k;
        for (const Unknown& name : unknown)
            say({str::Format("%s has the key %s, which is none of the keys %s reads (%s); nothing reads what "
                             "it holds",
                             where.CStr(), name.shown.c_str(), kind.what, keys.c_str()),
                 where, pointer, name.key, name.index});
    }
    // A plain table adds its key to the name, as in "scene 'hall', area 'door', fade". The others
    // pass the owner's name on unchanged, since CheckValues adds the key itself.
    for (const auto& [key, sub] : subTables) {
        if (key->value == V::kTable)
            CheckTable(where + ", " + key->key, *sub, *key->kind, say, walk);
        else
            CheckValues(where, *sub, *key, say, walk);
    }
    for (const auto& [shown, sub] : numbered)
        CheckTable(where + ", " + shown.c_str(), *sub, *kind.numbered, say, walk);
    // Only the depth goes back. The table stays in the set of seen ones, so a second reference to
    // it is not walked again.
    --walk.depth;
}

}  // namespace

}  // namespace zvlib

// --- the play window's checks of what the place's tables name -----------------------

namespace zvlib {

using namespace VO50;

namespace {

// A picture's size as its file's header states it (PNG or JPEG), without
// loading it; false when that is not known.
bool PeekPictureSize(const str& name, uint32_t& width, uint32_t& height) {
    // Gives false when no image file is found for the name, and also when the file is neither PNG
    // nor JPEG, so a caller has to treat the size as unknown and not as zero.
    const str file = ResolveImageFile(name, true);
    if (file.IsEmpty()) return false;
    return PeekPngSize(file, width, height) || PeekJpegSize(file, width, height);
}

// A row gives the function, the position of the argument counted from 0, the kind of thing it
// names and what the call does if there is no such thing. A function with two names has two rows:
// ItemUsedOnArea has the object at 0 and the area at 1. The kinds have to be spelled as IsNamed
// compares them, since it accepts anything under a kind it does not know.
const NamingCall kNamingCalls[] = {
    {"ActivateArea", 0, "area", "it changes nothing"},
    {"DeactivateArea", 0, "area", "it changes nothing"},
    {"CompleteArea", 0, "area", "it changes nothing"},
    {"IncompleteArea", 0, "area", "it changes nothing"},
    {"ShowCompleteArea", 0, "area", "it changes nothing"},
    {"IsAreaActive", 0, "area", "it is always false"},
    {"IsAreaComplete", 0, "area", "it is always false"},
    {"ItemUsedOnArea", 1, "area", "it is always false"},
    {"ItemUsedOnArea", 0, "inventory", "it is always false"},
    {"ActivateAreaTooltip", 0, "area tooltip", "it changes nothing"},
    {"DeactivateAreaTooltip", 0, "area tooltip", "it changes nothing"},
    {"ActivateInventory", 0, "inventory", "it changes nothing"},
    {"EquipInventory", 0, "inventory", "it changes nothing"},
    {"IsInInventory", 0, "inventory", "it is always false"},
    {"ActivateLayer", 0, "layer", "it changes nothing"},
    {"DeactivateLayer", 0, "layer", "it changes nothing"},
    {"ActivateLayerNow", 0, "layer", "it changes nothing"},
    {"DeactivateLayerNow", 0, "layer", "it changes nothing"},
    {"IsLayerActive", 0, "layer", "it is always false"},
    {"ActivateParticle", 0, "particle", "it changes nothing"},
    {"DeactivateParticle", 0, "particle", "it changes nothing"},
    {"ActivateSound", 0, "sound", "it changes nothing"},
    {"DeactivateSound", 0, "sound", "it changes nothing"},
    {"ActivateLocationSound", 0, "location sound", "it changes nothing"},
    {"DeactivateLocationSound", 0, "location sound", "it changes nothing"},
    {"ActivateAnimation", 0, "layer", "it changes nothing"},
    {"ActivateAnimation", 1, "animation", "it changes nothing"},
    {"DeactivateAnimation", 0, "layer", "it changes nothing"},
    {"ShowConversation", 0, "conversation", "nothing is said"},
    {"FirstFireDialog", 0, "conversation", "no box opens"},
    {"ActivateScene", 0, "scene", "it changes nothing"},
    {"DeactivateScene", 0, "scene", "it changes nothing"},
    {"IsSceneActive", 0, "scene", "it is always false"},
    {"AddEventToScene", 1, "scene", "the event is never queued"},
    {"CancelQueuedEvent", 0, "event", "no queued event is cancelled"},
};

}  // namespace

void Gameplay::CheckPlaceTables(const TLuaTable& instructions) {
    // The description is made anew and extended before the walk. A key added by ExtendPlaceTables
    // after it would have been reported as unknown.
    placeTables = std::make_unique<PlaceTables>();
    ExtendPlaceTables(*placeTables);
    {
        // Has to come before the check: the functions defined below use placeSource without
        // testing it, both to locate a mistake and to name the tables walked. The instructions are
        // put on the stack only while it is built.
        lua_State* L = instructions.GetState();
        instructions.Push();
        placeSource = std::make_unique<PlaceSource>(PlaceScriptFiles(locationFile), L, lua_gettop(L),
                                                    "gameplayinstructions");
        lua_pop(L, 1);
    }
    // The lines one line of a helper gives several tables are said once.
    const HeldPlaceMistakes held(*this);
    // An entry of a list is found by its number and anything else by its key. Index 0 stands for
    // no number, which fits because Lua's lists begin at 1.
    const auto spotOf = [this](const str& where, const void* table, const str& key, int index) {
        PlaceSpot spot = index > 0 ? placeSource->Find(table, index) : placeSource->Find(table, key);
        spot.where = where;
        return spot;
    };
    const PlaceSay say = [&](const PlaceMistake& m) {
        SayPlaceMistake(m.line, str(), spotOf(m.where, m.table, m.key, m.index));
    };
    // Tells the source map the name under which each table was walked, so that later checks, which
    // no longer have the table at hand, can ask for a spot by that name.
    const PlaceWalked walked = [this](const str& where, const void* table) {
        placeSource->Name(where, table);
    };
    std::vector<PlaceFileRef> files;
    CheckPlaceTable("gameplayinstructions", instructions, placeTables->place, say, &files, walked);
    // Each file the tables name, once: a file named by several keys is said
    // with the first. A mask follows its table's picture: one that is
    // missing with it is that picture's mistake.
    std::stable_partition(files.begin(), files.end(),
                          [](const PlaceFileRef& ref) { return ref.kind->file != PlaceFile::kMask; });
    // Three sets with different jobs: looked keeps a name from being searched twice for the same
    // kind of file, missing keeps one absent file from being reported under several names, and
    // withoutPicture holds the tables whose picture was not found.
    std::set<str> looked, missing, withoutPicture;
    for (const PlaceFileRef& ref : files) {
        if (!looked.insert(str::Format("%d:%s/%s", int(ref.kind->file), ref.image.CStr(), ref.name.CStr()))
                 .second)
            continue;
        if (ref.kind->file == PlaceFile::kMask && withoutPicture.count(ref.where)) continue;
        const PlaceFileMissing found = FindPlaceFile(ref);
        if (found.file.IsEmpty()) continue;
        // Noted before the test for repeats, so a table whose missing file was already reported
        // under another name still has its mask passed over.
        if (ref.kind->file == PlaceFile::kAnimation) withoutPicture.insert(ref.where);
        if (!missing.insert(found.file).second) continue;
        const bool sound = ref.kind->file == PlaceFile::kSound;
        const str line =
            sound ? str::Format("%s, %s %s; %s", ref.where.CStr(), ref.key.CStr(), found.what.CStr(),
                                ref.kind->leaves)
                  : str::Format("%s: %s; %s", ref.where.CStr(), found.what.CStr(), ref.kind->leaves);
        // If the line was not said, the readers are not silenced either, so they can still report
        // the file themselves.
        if (!SayPlaceMistake(line, "file:" + found.file,
                             spotOf(ref.where, ref.table, ref.tableKey, ref.index)))
            continue;
        // Their readers say no more of them.
        if (sound) {
            const int q = ref.name.FindChar('?');
            if (AudioManager* audio = AudioManager::Instance())
                audio->MarkReported(q >= 0 ? ref.name.Substring(0, q) : ref.name);
            continue;
        }
        // Both names are marked, because they can differ: an animation that was found may lack a
        // picture it refers to, and then the missing file is that picture while the key names the
        // animation. For a mask the joined name is marked.
        MarkAssetReported(found.file);
        MarkAssetReported(ref.kind->file == PlaceFile::kMask ? ref.image + ref.name : ref.name);
    }
    lua_State* L = instructions.GetState();
    instructions.Push();
    lua_pushliteral(L, "animations");
    lua_rawget(L, -2);
    // Making the list takes the animations off the stack and the pop after it removes the
    // instructions. On the other branch both are still there, which is why it pops two.
    if (lua_istable(L, -1)) {
        const TLuaTable list(L);
        lua_pop(L, 1);
        ForEachEntry(list, [&](TLuaObjectWrapper& k, TLuaObjectWrapper& value) {
            value.Push();
            // An entry that is no table has been reported by the walk above, so it is just taken
            // off the stack here.
            if (!lua_istable(L, -1)) return (void)lua_pop(L, 1);
            const TLuaTable entry(L);
            const str name = EntryName(entry);
            k.Push();
            const str at = name.IsNotEmpty()
                               ? str::Format("animation '%s'", name.CStr())
                               : str::Format("gameplayinstructions.animations%s", KeyShown(L, -1).c_str());
            lua_pop(L, 1);
            CheckAnimationTimes(at, entry, say);
        });
    } else {
        lua_pop(L, 2);
    }
}

// Writes a line for each global that the place's script read before anything had set it. The reads
// are taken with the call, and the file name they bring replaces the general one before the
// closing line uses locationFile.
void Gameplay::SayPlaceScriptReads() {
    str file;
    size_t beyond = 0;
    const std::vector<PlaceScriptRead> reads = TakePlaceScriptReads(&file, &beyond);
    // A place the library's own window plays is named by the file it ran.
    if (locationFile == "gameplayinstructions" && file.IsNotEmpty()) locationFile = file;
    for (const PlaceScriptRead& read : reads) {
        const str name = RepeatedLines::Shown(read.name);
        const str line = str::Format(
            "%s:%d: the global '%s' is read as the place's script runs, and nothing has set it: it reads "
            "as nil, so what it stands for is not there (a name is written in quotes: \"%s\")",
            read.source.CStr(), read.line, name.CStr(), name.CStr());
        // The finished text is the key, so the same name read twice on one source line is written
        // once, while a read on another line gets a line of its own.
        if (placeMistakesSaid.insert(line).second) WriteLog(line);
    }
    // As every kind of repeated line ends: one line for the rest.
    if (beyond > 0)
        WriteLog(
            str::Format("%s: %d reads of globals that nothing has set have been said; later ones are not",
                        file.IsNotEmpty() ? file.CStr() : locationFile.CStr(), int(kMostNoted)));
}

// Depends on the inventory objects being made already: before that, each key except "default"
// would count as unknown.
bool Gameplay::IsAreaEventKey(const str& key) const {
    return key == "default" || FindInventory(key) != nullptr;
}

// Looks for areas and area tooltips that no pointer in the window can reach. Without a window size
// there is nothing to compare with, and one whose picture's size is not known is passed over.
void Gameplay::CheckAreaPlaces(const GameplayScene& scene) {
    const int width = GetWidth(), height = GetHeight();
    if (width <= 0 || height <= 0) return;
    const auto outside = [&](const TDrawSpec& world, const str& picture, const char* what, const str& name,
                             const char* leaves) {
        uint32_t w = 0, h = 0;
        if (picture.IsEmpty() || !PeekPictureSize(picture, w, h)) return;
        const float x = world.matrix.m[2][0], y = world.matrix.m[2][1];
        // The far edge is the position plus the picture's size times the scale on the matrix
        // diagonal. A negative scale puts that edge on the other side, so the smaller and larger
        // values are sorted out before the comparison.
        const float right = x + float(w) * world.matrix.m[0][0], bottom = y + float(h) * world.matrix.m[1][1];
        const float left = std::min(x, right), top = std::min(y, bottom);
        // Touching the edge is not enough to be inside. In a window 1024 wide, a picture 64 wide
        // at x = -64 ends at 0 and is reported, while at -63 one column is left and it is not. At
        // x = 1024 it is outside again.
        if (std::max(x, right) > 0 && left < float(width) && std::max(y, bottom) > 0 && top < float(height))
            return;
        const str where = str::Format("scene '%s', %s '%s'", scene.GetName().CStr(), what, name.CStr());
        SayPlaceMistake(str::Format("%s takes the pointer in %u x %u at (%d, %d), wholly outside the scene's "
                                    "%d x %d; %s",
                                    where.CStr(), w, h, int(left), int(top), width, height, leaves),
                        str(), SpotOf(where, "x"));
    };
    for (GameplayArea* area : scene.GetAreas())
        outside(area->GetWorldTransform(), area->GetMaskPicture(), "area", area->GetName(),
                "it can never be clicked");
    for (GameplayAreaTooltip* tooltip : scene.GetAreaTooltips())
        outside(tooltip->GetSpec(), tooltip->GetImage(), "area tooltip", tooltip->GetName(),
                "it never names itself");
}

// Follows names from one object of the place to another and reports those that lead nowhere. It
// reads the finished objects and not the tables, so the scenes, inventory objects, animations and
// journal entries have to be made, and parent layers linked, before it runs.
void Gameplay::CheckPlaceNames() {
    const auto anyLayer = [&](const str& name) {
        str scene;
        return FindLayer(name, scene) != nullptr;
    };
    // An animation starts and stops the scenes' sounds and the location's.
    const auto anySound = [&](const str& name) {
        // Scenes are searched first and the location's own sounds last, and one match anywhere is
        // enough. The name is therefore accepted even if its sound belongs to a scene other than
        // the animation's layer.
        for (const auto& scene : scenes)
            if (scene->FindSound(name)) return true;
        return FindLocationSound(name) != nullptr;
    };
    for (const auto& scene : scenes) {
        const str s = str::Format("scene '%s'", scene->GetName().CStr());
        // An empty name means that no parent was wanted. The caller passes whether the parent was
        // really linked, so this looks at the result and not at the list of layers.
        const auto parent = [&](const char* what, const GameplayEntity& entity, const str& parentName,
                                bool found) {
            if (parentName.IsEmpty() || found) return;
            const str where = str::Format("%s, %s '%s'", s.CStr(), what, entity.GetName().CStr());
            SayPlaceMistake(str::Format("%s, parentlayer names the layer '%s', which %s does not "
                                        "have; it follows no layer",
                                        where.CStr(), parentName.CStr(), s.CStr()),
                            str(), SpotOf(where, "parentlayer"));
        };
        for (GameplayLayer* layer : scene->GetLayers())
            parent("layer", *layer, layer->GetParentLayerName(), layer->GetParent() != nullptr);
        for (GameplayParticle* particle : scene->GetParticles())
            parent("particle", *particle, particle->GetParentLayerName(), particle->GetParent() != nullptr);
        for (GameplayArea* area : scene->GetAreas()) {
            parent("area", *area, area->GetParentLayerName(), area->GetParent() != nullptr);
            const str a = str::Format("%s, area '%s'", s.CStr(), area->GetName().CStr());
            for (const auto& e : area->GetEvents())
                if (!IsAreaEventKey(e->key))
                    SayPlaceMistake(
                        str::Format("%s, events.%s names '%s', which is neither 'default' (a click with "
                                    "nothing held) nor an inventory object of "
                                    "gameplayinstructions.inventory%s; its event '%s' never runs",
                                    a.CStr(), RepeatedLines::Shown(e->key).CStr(),
                                    RepeatedLines::Shown(e->key).CStr(), AreaEventKeyOthers(),
                                    e->event.CStr()),
                        str(), SpotOf(a + ", events", e->key));
            // Runs the same test over both lists of an area. They differ only in the key shown and
            // in what an unknown object leads to, so these travel together in the tuple.
            for (const auto& [key, names, leaves] :
                 {std::make_tuple("holdableinventory", &area->GetHoldableInventory(),
                                  "it is never held there"),
                  std::make_tuple("correctinventorytohold", &area->GetCorrectInventoryToHold(),
                                  "holding it never solves the area")})
                for (const str& name : *names)
                    if (!FindInventory(name))
                        SayPlaceMistake(str::Format("%s, %s names the inventory object '%s', which is not "
                                                    "among gameplayinstructions.inventory; %s",
                                                    a.CStr(), key, name.CStr(), leaves),
                                        str(), SpotOf(a, key));
        }
    }
    // Three optional names of each object are tested, and an empty one is passed over. The home
    // scene is looked up by itself, while the layer may belong to any scene.
    for (const auto& inventory : inventoryList) {
        const str i = str::Format("inventory '%s'", inventory->GetName().CStr());
        if (inventory->GetHomeScene().IsNotEmpty() && !FindScene(inventory->GetHomeScene()))
            SayPlaceMistake(str::Format("%s, homescene names the scene '%s', which is not among "
                                        "gameplayinstructions.scenes; it is placed in none",
                                        i.CStr(), inventory->GetHomeScene().CStr()),
                            str(), SpotOf(i, "homescene"));
        if (inventory->GetSceneLayer().IsNotEmpty() && !anyLayer(inventory->GetSceneLayer()))
            SayPlaceMistake(
                str::Format("%s, scenelayer names the layer '%s', which no scene of the place has; "
                            "it is placed by none",
                            i.CStr(), inventory->GetSceneLayer().CStr()),
                str(), SpotOf(i, "scenelayer"));
        if (inventory->GetAnimation().IsNotEmpty() && !FindAnimation(inventory->GetAnimation()))
            SayPlaceMistake(str::Format("%s, animation names the animation '%s', which is not among "
                                        "gameplayinstructions.animations; none runs when it is used",
                                        i.CStr(), inventory->GetAnimation().CStr()),
                            str(), SpotOf(i, "animation"));
    }
    for (const auto& animation : animations) {
        const str a = str::Format("animation '%s'", animation->GetName().CStr());
        if (animation->GetLayer().IsNotEmpty() && !anyLayer(animation->GetLayer()))
            SayPlaceMistake(str::Format("%s, layer names the layer '%s', which no scene of the place has",
                                        a.CStr(), animation->GetLayer().CStr()),
                            str(), SpotOf(a, "layer"));
        // The key has the form that CheckEventCalls uses, "animation:" and the name. An animation
        // reported here is therefore not reported again for an event that starts it. The sounds
        // below do the same with "sound:".
        for (const str& next : animation->GetNextAnimations())
            if (!FindAnimation(next))
                SayPlaceMistake(str::Format("%s, nextanimations names the animation '%s', which is not among "
                                            "gameplayinstructions.animations; the chain ends before it",
                                            a.CStr(), next.CStr()),
                                "animation:" + next, SpotOf(a, "nextanimations"));
        for (const auto& [key, names] :
             {std::make_pair("activatesounds", &animation->GetActivateSounds()),
              std::make_pair("deactivatesounds", &animation->GetDeactivateSounds())})
            for (const str& name : *names)
                if (!anySound(name))
                    SayPlaceMistake(
                        str::Format("%s, %s names the sound '%s', which no scene of the place has, "
                                    "nor gameplayinstructions.sounds; nothing plays or stops for it",
                                    a.CStr(), key, name.CStr()),
                        "sound:" + name, SpotOf(a, key));
    }
    // The lines count from 1 as Lua does: the entry with n = 0 is journalentries[1]. The area and
    // the object are tested apart, so one entry can give two lines.
    for (size_t n = 0; n < journalEntries.size(); ++n) {
        const JournalEntry& entry = journalEntries[n];
        const str table = str::Format("gameplayinstructions.journalentries[%u]", unsigned(n + 1));
        str scene;
        if (entry.area.IsNotEmpty() && !FindArea(entry.area, scene))
            SayPlaceMistake(
                str::Format("journalentries[%u].area names the area '%s', which no scene of the place "
                            "has; its goal is never told",
                            unsigned(n + 1), entry.area.CStr()),
                str(), SpotOf(table, "area"));
        if (entry.item.IsNotEmpty() && !FindInventory(entry.item))
            SayPlaceMistake(
                str::Format("journalentries[%u].item names the inventory object '%s', which is not "
                            "among gameplayinstructions.inventory; its goal is never told",
                            unsigned(n + 1), entry.item.CStr()),
                str(), SpotOf(table, "item"));
    }
    if (std::shared_ptr<ConversationController> controller = GetConversationController())
        for (const auto& conversation : controller->GetConversations()) {
            // Needed before the next step, where a line count of 0 minus 1 would wrap round to a
            // huge index.
            if (conversation->GetLineCount() == 0) continue;
            // A line that ends two conversations is said once, with the first.
            const str last = conversation->GetLineKey(conversation->GetLineCount() - 1);
            const PlaceSpot spot = SpotOf("conversations." + last, "nextconversation");
            const str& back = conversation->GetCycleBack();
            // A chain can stop for two reasons: it leads back to a line already played, or to one
            // that does not exist. Both are reported under the key of the last line, so two
            // conversations that end in the same line give one message.
            if (back.IsNotEmpty() && !WasSaidWhenBuilt("nextconversation:" + last))
                SayPlaceMistake(
                    str::Format("conversation '%s', conversations.%s.nextconversation names the line "
                                "'%s', which the conversation has played already: its chain comes "
                                "back on itself (%s); the conversation ends before it",
                                conversation->GetName().CStr(), last.CStr(), back.CStr(),
                                CycleShown(*conversation).CStr()),
                    "nextconversation:" + last, spot);
            const str& next = conversation->GetMissingNext();
            if (next.IsEmpty() || WasSaidWhenBuilt("nextconversation:" + last)) continue;
            SayPlaceMistake(str::Format("conversation '%s', conversations.%s.nextconversation names the line "
                                        "'%s', which is not among gameplayinstructions.conversations; the "
                                        "conversation ends before it",
                                        conversation->GetName().CStr(), last.CStr(), next.CStr()),
                            "nextconversation:" + last, spot);
        }
}

// Tells whether the place has a thing of this kind and name. When it returns false, why completes
// the sentence "which ...". Some kinds fill why even on success, so it has a meaning only after
// false, and the caller has to pass it in empty for the general text to be used.
bool Gameplay::IsNamed(const std::string& kind, const str& name, str& why) const {
    str scene;
    // Starts as true so that a kind not listed below counts as named. A call added elsewhere with
    // a new kind then gives no false report.
    bool found = true;
    if (kind == "area") {
        found = FindArea(name, scene) != nullptr;
    } else if (kind == "area tooltip") {
        found = FindAreaTooltip(name, scene) != nullptr;
    } else if (kind == "inventory") {
        found = FindInventory(name) != nullptr;
        why = "is not among gameplayinstructions.inventory";
    } else if (kind == "layer") {
        found = FindLayer(name, scene) != nullptr;
    } else if (kind == "particle") {
        found = FindParticle(name, scene) != nullptr;
    } else if (kind == "location sound") {
        found = FindLocationSound(name) != nullptr;
        why = "is not among gameplayinstructions.sounds";
    } else if (kind == "animation") {
        found = FindAnimation(name) != nullptr;
        why = "is not among gameplayinstructions.animations";
    } else if (kind == "scene") {
        found = FindScene(name) != nullptr;
        why = "is not among gameplayinstructions.scenes";
    } else if (kind == "event") {
        found = events.find(name) != events.end();
        why = "is not among gameplayinstructions.events";
    } else if (kind == "conversation") {
        const std::shared_ptr<ConversationController> controller = GetConversationController();
        // Without a controller the name cannot be judged, so it is accepted. This branch returns
        // by itself because its reason depends on where the name turns up among the conversations.
        if (!controller || controller->FindConversation(name)) return true;
        why = WhyNoConversation(*controller, name);
        return false;
    } else if (kind == "sound") {
        found = false;
        // Looks only in the scenes. The sounds of the location have their own kind above, so a
        // name found just there is still unknown for the calls that want a scene's sound.
        for (const auto& s : scenes)
            if (s->FindSound(name)) found = true;
    }
    if (!found && why.IsEmpty()) why = "no scene of the place has";
    return found;
}

// Finds the conversation in which the name is a later line and explains the mistake from its
// position. Only if none has the line does it say that the name is unknown altogether.
str Gameplay::WhyNoConversation(const ConversationController& controller, const str& name) {
    // A conversation is asked for by its first line: a later line of one is
    // among the conversations' lines, but names none.
    for (const auto& conversation : controller.GetConversations()) {
        size_t at = 0;
        while (at < conversation->GetLineCount() && conversation->GetLineKey(at) != name) ++at;
        if (at == conversation->GetLineCount()) continue;
        const str& back = conversation->GetCycleBack();
        size_t from = 0;
        while (back.IsNotEmpty() && from < conversation->GetLineCount() &&
               conversation->GetLineKey(from) != back)
            ++from;
        if (back.IsEmpty() || at < from)
            return str::Format("is line %u of the conversation '%s', not the first line of a conversation",
                               unsigned(at + 1), conversation->GetName().CStr());
        return str::Format(
            "is a line of the conversation '%s', whose nextconversation chain comes back on "
            "itself (%s): a conversation is asked for by its first line, '%s'",
            conversation->GetName().CStr(), CycleShown(*conversation).CStr(), conversation->GetName().CStr());
    }
    return "is not among gameplayinstructions.conversations";
}

// Lists the lines from the start of the loop to the end of the conversation: for a, b, c leading
// back to b this gives "b, c, back to b". It is meant for conversations whose GetCycleBack is not
// empty, as its callers make sure.
str Gameplay::CycleShown(const Conversation& conversation) {
    const str& back = conversation.GetCycleBack();
    size_t from = 0;
    while (from < conversation.GetLineCount() && conversation.GetLineKey(from) != back) ++from;
    std::string shown;
    for (size_t i = from; i < conversation.GetLineCount(); ++i)
        shown += RepeatedLines::Shown(conversation.GetLineKey(i)).CStr() + std::string(", ");
    return str((shown + "back to " + RepeatedLines::Shown(back).CStr()).c_str());
}

// Searches the text of every event for calls that name something, and reports the names the place
// does not have. The script is not run; the arguments are taken from the text as CallsIn splits
// it.
void Gameplay::CheckEventCalls() {
    std::vector<NamingCall> calls(std::begin(kNamingCalls), std::end(kNamingCalls));
    AddNamingCalls(calls);
    for (const auto& [event, text] : events)
        for (const NamingCall& c : calls)
            for (const ScriptTextCall& call : CallsIn(text.CStr(), c.function)) {
                const size_t at = size_t(c.index);
                // A complete call with too few arguments has no name to report, so the key is just
                // the kind, as in "area:". One such line is said for each kind, however many
                // events do it. A call without its closing end does not count as lacking an
                // argument.
                if (call.closed && call.arguments.size() <= at) {
                    if (WasSaidWhenBuilt(str::Format("%s:", c.kind))) continue;
                    SayPlaceMistake(str::Format("events.%s, %s gives no %s; %s", event.CStr(), c.function,
                                                c.kind, c.what),
                                    str::Format("%s:", c.kind), EventSpot(event));
                    continue;
                }
                // Only arguments written out as literals can be checked. A variable or an
                // expression gets its value when the event runs, so it is passed over here.
                if (call.literal.size() <= at || !call.literal[at]) continue;
                const str name(call.arguments[at].c_str());
                // Once per name, as at run time: the first event that writes it.
                str why;
                // The key is the kind and the name, such as "scene:hall", and ShowScene asks for
                // the same key when it meets an unknown scene. A name reported here is therefore
                // not reported again in play.
                if (IsNamed(c.kind, name, why) || WasSaidWhenBuilt(str::Format("%s:%s", c.kind, name.CStr())))
                    continue;
                // OnNameSaid runs only if the line was really said, so whoever is told there can
                // rely on the mistake having been reported.
                if (SayPlaceMistake(
                        str::Format("events.%s, %s names the %s '%s', which %s; %s", event.CStr(), c.function,
                                    c.kind, RepeatedLines::Shown(name).CStr(), why.CStr(), c.what),
                        str::Format("%s:%s", c.kind, name.CStr()), EventSpot(event)))
                    OnNameSaid(c.kind, name);
            }
}

}  // namespace zvlib
