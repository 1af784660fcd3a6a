#include "lib/adventure/PlaceContentCheck.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "core/foundation/Log.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TTexture.h"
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
#include "lib/frame/RepeatedLines.h"

namespace zvlib {

using namespace VO50;

namespace {

using V = PlaceValue;

// The keys every picture reads (layers, areas, texts, a picture's
// children), and its tracks.
std::vector<PlaceKey> PictureKeys(const PlaceTables& t) {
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
            {"image", V::kString},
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

std::vector<PlaceKey> LayerKeys(const PlaceTables& t) {
    std::vector<PlaceKey> keys = PictureKeys(t);
    keys.insert(keys.end(), {{"parentalpha", V::kBoolean},
                             {"parentlayer", V::kString},
                             {"parentposition", V::kBoolean},
                             {"parentrotationscale", V::kBoolean},
                             {"startactive", V::kBoolean}});
    return keys;
}

std::vector<PlaceKey> TrackKeys(const PlaceTables& t, std::vector<PlaceKey> keys) {
    keys.push_back({"sound", V::kList, &t.sound});
    return keys;
}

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
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t n = 0;
        const char* k = lua_tolstring(L, index, &n);
        return RepeatedLines::Shown(str::FromBytes(k, int(n))).CStr();
    }
    if (lua_type(L, index) == LUA_TNUMBER) return str::Format("[%.14g]", lua_tonumber(L, index)).CStr();
    return std::string("[") + lua_typename(L, lua_type(L, index)) + "]";
}

bool IsWholeNumberKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    const double n = lua_tonumber(L, index);
    return n >= 1 && n == double(int64_t(n));
}

// The name an entry of a list gives itself, for the lines about it.
str EntryName(const TLuaTable& entry) {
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
};

constexpr int kDeepest = 32;

void CheckTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say,
                Walk& walk);

// The values of a list, a map or a table of names. The place's own lists
// are named as the place's other lines name them ("scene 'hall'",
// "inventory 'key'", "conversations.hello", "events.start").
void CheckValues(const str& where, const TLuaTable& table, const PlaceKey& key, const PlaceSay& say,
                 Walk& walk) {
    const bool top = where == "gameplayinstructions";
    const str list = top ? where + "." + key.key : where + ", " + key.key;
    const str names = top ? str(key.key) : list;
    ForEachEntry(table, [&](TLuaObjectWrapper& k, TLuaObjectWrapper& value) {
        lua_State* L = k.GetState();
        k.Push();
        value.Push();
        const std::string shown = KeyShown(L, -2);
        const bool named = lua_type(L, -2) == LUA_TSTRING;
        const str at = named ? str::Format("%s.%s", names.CStr(), shown.c_str())
                             : str::Format("%s%s", list.CStr(), shown.c_str());
        const int type = lua_type(L, -1);
        const char* holds = lua_typename(L, type);
        switch (key.value) {
            case V::kList:
            case V::kMap: {
                if (type != LUA_TTABLE) {
                    say(str::Format("%s holds a %s where %s's table is read; nothing is made of it",
                                    at.CStr(), holds, key.kind->what));
                    break;
                }
                lua_pushvalue(L, -1);
                const TLuaTable entry(L);
                const str name = key.value == V::kMap && named ? str(shown.c_str()) : EntryName(entry);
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
                    say(str::Format("%s holds a %s where a name or a text is read; it is left out", at.CStr(),
                                    holds));
                break;
            case V::kStrings:
                if (type != LUA_TSTRING && type != LUA_TNUMBER)
                    say(str::Format("%s holds a %s where a name is read; it names nothing", at.CStr(),
                                    holds));
                break;
            case V::kNumbers:
                if (!lua_isnumber(L, -1))
                    say(str::Format("%s holds a %s where a number is read; it is read as 0", at.CStr(),
                                    holds));
                break;
            default:
                break;
        }
        lua_pop(L, 2);
    });
}

}  // namespace

const PlaceKey* PlaceTable::Find(const char* key) const {
    for (const PlaceKey& k : keys)
        if (std::strcmp(k.key, key) == 0) return &k;
    return nullptr;
}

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
    item = {"an item",
            "item",
            {{"depth", V::kNumber},
             {"image", V::kString},
             {"inventory", V::kString},
             {"inventoryparts", V::kNumbers, nullptr,
              "has no inventoryparts table (the parts of its inventory object it brings); the game ends"},
             {"name", V::kString},
             {"x", V::kNumber},
             {"y", V::kNumber}}};
    areaTooltip = {"an area tooltip",
                   "area tooltip",
                   {{"depth", V::kNumber},
                    {"image", V::kString},
                    {"name", V::kString},
                    {"startactive", V::kBoolean},
                    {"x", V::kNumber},
                    {"xcenter", V::kNumber},
                    {"y", V::kNumber},
                    {"ycenter", V::kNumber}}};
    text = {"a text", "text", LayerKeys(*this)};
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
    sound = {"a sound",
             "sound",
             {{"delay", V::kNumber},
              {"groupid", V::kNumber},
              {"initialdelay", V::kNumber},
              {"loop", V::kBoolean},
              {"name", V::kString},
              {"playorder", V::kString},
              {"sounds", V::kStrings, nullptr,
               "has no sounds list (the names of audio/snd.txt it plays); the game ends"}}};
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
    line = {"a conversation line",
            "line",
            {{"charactertospeak", V::kString},
             {"name", V::kString},
             {"nextconversation", V::kString},
             {"sound", V::kString},
             {"text", V::kString}}};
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

void CheckPlaceTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say) {
    Walk walk;
    CheckTable(where, table, kind, say, walk);
}

namespace {

// The readers look a key up through the table's metatable too: a key it
// gives is not missing.
bool GivenByMetatable(const TLuaTable& table, const char* key) {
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

void CheckTable(const str& where, const TLuaTable& table, const PlaceTable& kind, const PlaceSay& say,
                Walk& walk) {
    {
        lua_State* L = table.GetState();
        table.Push();
        const void* at = lua_topointer(L, -1);
        lua_pop(L, 1);
        if (walk.depth >= kDeepest || !walk.seen.insert(at).second) return;
    }
    ++walk.depth;
    std::vector<std::string> unknown;
    std::vector<std::pair<const PlaceKey*, std::unique_ptr<TLuaTable>>> subTables;
    std::vector<std::pair<std::string, std::unique_ptr<TLuaTable>>> numbered;
    std::vector<std::string> given;
    ForEachEntry(table, [&](TLuaObjectWrapper& k, TLuaObjectWrapper& value) {
        lua_State* L = k.GetState();
        k.Push();
        value.Push();
        const std::string shown = KeyShown(L, -2);
        const PlaceKey* key = lua_type(L, -2) == LUA_TSTRING ? kind.Find(lua_tostring(L, -2)) : nullptr;
        if (!key && kind.numbered && IsWholeNumberKey(L, -2) && lua_istable(L, -1)) {
            lua_pushvalue(L, -1);
            numbered.emplace_back(shown, std::make_unique<TLuaTable>(L));
        } else if (!key) {
            unknown.push_back(lua_type(L, -2) == LUA_TSTRING ? "'" + shown + "'" : shown);
        } else if (!Fits(L, -1, key->value)) {
            given.push_back(key->key);
            const char* wanted = KindOfValue(key->value);
            say(str::Format("%s, %s holds a %s where a %s is read; it is read as not given%s%s", where.CStr(),
                            key->key, lua_typename(L, lua_type(L, -1)), wanted,
                            key->missing ? ", and it " : "", key->missing ? key->missing : ""));
            // The reader's own line would say it again without the place.
            MarkLuaKindReported("TLuaTable", str(key->key), wanted);
        } else {
            given.push_back(key->key);
            if (lua_istable(L, -1) && key->value != V::kAny && (key->kind || key->value != V::kTable)) {
                lua_pushvalue(L, -1);
                subTables.emplace_back(key, std::make_unique<TLuaTable>(L));
            }
        }
        lua_pop(L, 2);
    });
    for (const PlaceKey& key : kind.keys)
        if (key.missing && std::find(given.begin(), given.end(), std::string(key.key)) == given.end() &&
            !GivenByMetatable(table, key.key))
            say(str::Format("%s %s", where.CStr(), key.missing));
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        std::vector<std::string> names;
        for (const PlaceKey& k : kind.keys) names.push_back(k.key);
        std::sort(names.begin(), names.end());
        std::string keys;
        for (const std::string& k : names) keys += (keys.empty() ? "" : ", ") + k;
        for (const std::string& name : unknown)
            say(str::Format(
                "%s has the key %s, which is none of the keys %s reads (%s); nothing reads what it "
                "holds",
                where.CStr(), name.c_str(), kind.what, keys.c_str()));
    }
    for (const auto& [key, sub] : subTables) {
        if (key->value == V::kTable)
            CheckTable(where + ", " + key->key, *sub, *key->kind, say, walk);
        else
            CheckValues(where, *sub, *key, say, walk);
    }
    for (const auto& [shown, sub] : numbered)
        CheckTable(where + ", " + shown.c_str(), *sub, *kind.numbered, say, walk);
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
    const str file = ResolveImageFile(name, true);
    if (file.IsEmpty()) return false;
    return PeekPngSize(file, width, height) || PeekJpegSize(file, width, height);
}

// One of the location's functions whose argument number index names
// something of kind; what: what a name that is none leaves.
struct NamingCall {
    const char* function;
    int index;
    const char* kind;
    const char* what;
};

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
};

}  // namespace

void Gameplay::CheckPlaceTables(const TLuaTable& instructions) {
    placeTables = std::make_unique<PlaceTables>();
    ExtendPlaceTables(*placeTables);
    // A script that makes its tables in a loop can give mistakes without
    // end: of them the first RepeatedLines::kMostSaid are said.
    CheckPlaceTable("gameplayinstructions", instructions, placeTables->place, [this](const str& line) {
        repeatedLines.Say("mistakes in the place's tables",
                          str::Format("%s: %s", locationFile.CStr(), line.CStr()));
    });
}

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
        if (placeMistakesSaid.insert(line).second) WriteLog(line);
    }
    // As every kind of repeated line ends: one line for the rest.
    if (beyond > 0)
        WriteLog(
            str::Format("%s: %d reads of globals that nothing has set have been said; later ones are not",
                        file.IsNotEmpty() ? file.CStr() : locationFile.CStr(), int(kMostNoted)));
}

bool Gameplay::IsAreaEventKey(const str& key) const {
    return key == "default" || FindInventory(key) != nullptr;
}

void Gameplay::CheckAreaPlaces(const GameplayScene& scene) {
    const int width = GetWidth(), height = GetHeight();
    if (width <= 0 || height <= 0) return;
    const auto outside = [&](const TDrawSpec& world, const str& picture, const char* what, const str& name,
                             const char* leaves) {
        uint32_t w = 0, h = 0;
        if (picture.IsEmpty() || !PeekPictureSize(picture, w, h)) return;
        const float x = world.matrix.m[2][0], y = world.matrix.m[2][1];
        const float right = x + float(w) * world.matrix.m[0][0], bottom = y + float(h) * world.matrix.m[1][1];
        const float left = std::min(x, right), top = std::min(y, bottom);
        if (std::max(x, right) > 0 && left < float(width) && std::max(y, bottom) > 0 && top < float(height))
            return;
        SayPlaceMistake(str::Format(
            "scene '%s', %s '%s' takes the pointer in %u x %u at (%d, %d), wholly "
            "outside the scene's %d x %d; %s",
            scene.GetName().CStr(), what, name.CStr(), w, h, int(left), int(top), width, height, leaves));
    };
    for (GameplayArea* area : scene.GetAreas())
        outside(area->GetWorldTransform(), area->GetMaskPicture(), "area", area->GetName(),
                "it can never be clicked");
    for (GameplayAreaTooltip* tooltip : scene.GetAreaTooltips())
        outside(tooltip->GetSpec(), tooltip->GetImage(), "area tooltip", tooltip->GetName(),
                "it never names itself");
}

void Gameplay::CheckPlaceNames() {
    const auto anyLayer = [&](const str& name) {
        str scene;
        return FindLayer(name, scene) != nullptr;
    };
    // An animation starts and stops the scenes' sounds and the location's.
    const auto anySound = [&](const str& name) {
        for (const auto& scene : scenes)
            if (scene->FindSound(name)) return true;
        return FindLocationSound(name) != nullptr;
    };
    for (const auto& scene : scenes) {
        const str s = str::Format("scene '%s'", scene->GetName().CStr());
        const auto parent = [&](const char* what, const GameplayEntity& entity, const str& parentName,
                                bool found) {
            if (parentName.IsEmpty() || found) return;
            SayPlaceMistake(
                str::Format("%s, %s '%s', parentlayer names the layer '%s', which %s does not "
                            "have; it follows no layer",
                            s.CStr(), what, entity.GetName().CStr(), parentName.CStr(), s.CStr()));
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
                    SayPlaceMistake(str::Format(
                        "%s, events.%s names '%s', which is neither 'default' (a click with nothing held) "
                        "nor "
                        "an inventory object of gameplayinstructions.inventory%s; its event '%s' never runs",
                        a.CStr(), RepeatedLines::Shown(e->key).CStr(), RepeatedLines::Shown(e->key).CStr(),
                        AreaEventKeyOthers(), e->event.CStr()));
            for (const auto& [key, names, leaves] :
                 {std::make_tuple("holdableinventory", &area->GetHoldableInventory(),
                                  "it is never held there"),
                  std::make_tuple("correctinventorytohold", &area->GetCorrectInventoryToHold(),
                                  "holding it never solves the area")})
                for (const str& name : *names)
                    if (!FindInventory(name))
                        SayPlaceMistake(
                            str::Format("%s, %s names the inventory object '%s', which is not "
                                        "among gameplayinstructions.inventory; %s",
                                        a.CStr(), key, name.CStr(), leaves));
        }
    }
    for (const auto& inventory : inventoryList) {
        const str i = str::Format("inventory '%s'", inventory->GetName().CStr());
        if (inventory->GetHomeScene().IsNotEmpty() && !FindScene(inventory->GetHomeScene()))
            SayPlaceMistake(
                str::Format("%s, homescene names the scene '%s', which is not among "
                            "gameplayinstructions.scenes; it is placed in none",
                            i.CStr(), inventory->GetHomeScene().CStr()));
        if (inventory->GetSceneLayer().IsNotEmpty() && !anyLayer(inventory->GetSceneLayer()))
            SayPlaceMistake(
                str::Format("%s, scenelayer names the layer '%s', which no scene of the place has; "
                            "it is placed by none",
                            i.CStr(), inventory->GetSceneLayer().CStr()));
        if (inventory->GetAnimation().IsNotEmpty() && !FindAnimation(inventory->GetAnimation()))
            SayPlaceMistake(
                str::Format("%s, animation names the animation '%s', which is not among "
                            "gameplayinstructions.animations; none runs when it is used",
                            i.CStr(), inventory->GetAnimation().CStr()));
    }
    for (const auto& animation : animations) {
        const str a = str::Format("animation '%s'", animation->GetName().CStr());
        if (animation->GetLayer().IsNotEmpty() && !anyLayer(animation->GetLayer()))
            SayPlaceMistake(str::Format("%s, layer names the layer '%s', which no scene of the place has",
                                        a.CStr(), animation->GetLayer().CStr()));
        for (const str& next : animation->GetNextAnimations())
            if (!FindAnimation(next))
                SayPlaceMistake(str::Format("%s, nextanimations names the animation '%s', which is not among "
                                            "gameplayinstructions.animations; the chain ends before it",
                                            a.CStr(), next.CStr()),
                                "animation:" + next);
        for (const auto& [key, names] :
             {std::make_pair("activatesounds", &animation->GetActivateSounds()),
              std::make_pair("deactivatesounds", &animation->GetDeactivateSounds())})
            for (const str& name : *names)
                if (!anySound(name))
                    SayPlaceMistake(
                        str::Format("%s, %s names the sound '%s', which no scene of the place has, "
                                    "nor gameplayinstructions.sounds; nothing plays or stops for it",
                                    a.CStr(), key, name.CStr()),
                        "sound:" + name);
    }
    for (size_t n = 0; n < journalEntries.size(); ++n) {
        const JournalEntry& entry = journalEntries[n];
        str scene;
        if (entry.area.IsNotEmpty() && !FindArea(entry.area, scene))
            SayPlaceMistake(
                str::Format("journalentries[%u].area names the area '%s', which no scene of the place "
                            "has; its goal is never told",
                            unsigned(n + 1), entry.area.CStr()));
        if (entry.item.IsNotEmpty() && !FindInventory(entry.item))
            SayPlaceMistake(
                str::Format("journalentries[%u].item names the inventory object '%s', which is not "
                            "among gameplayinstructions.inventory; its goal is never told",
                            unsigned(n + 1), entry.item.CStr()));
    }
    if (std::shared_ptr<ConversationController> controller = GetConversationController())
        for (const auto& conversation : controller->GetConversations()) {
            const str& next = conversation->GetMissingNext();
            if (next.IsEmpty() || conversation->GetLineCount() == 0) continue;
            // A line that ends two conversations is said once, with the first.
            const str last = conversation->GetLineKey(conversation->GetLineCount() - 1);
            if (WasSaidWhenBuilt("nextconversation:" + last)) continue;
            SayPlaceMistake(str::Format("conversation '%s', conversations.%s.nextconversation names the line "
                                        "'%s', which is not among gameplayinstructions.conversations; the "
                                        "conversation ends before it",
                                        conversation->GetName().CStr(), last.CStr(), next.CStr()),
                            "nextconversation:" + last);
        }
}

void Gameplay::CheckEventCalls() {
    const std::shared_ptr<ConversationController> controller = GetConversationController();
    const auto exists = [&](const std::string& kind, const str& name) {
        str scene;
        if (kind == "area") return FindArea(name, scene) != nullptr;
        if (kind == "area tooltip") return FindAreaTooltip(name, scene) != nullptr;
        if (kind == "inventory") return FindInventory(name) != nullptr;
        if (kind == "layer") return FindLayer(name, scene) != nullptr;
        if (kind == "particle") return FindParticle(name, scene) != nullptr;
        if (kind == "location sound") return FindLocationSound(name) != nullptr;
        if (kind == "animation") return FindAnimation(name) != nullptr;
        if (kind == "scene") return FindScene(name) != nullptr;
        if (kind == "conversation") return !controller || controller->FindConversation(name) != nullptr;
        for (const auto& s : scenes)
            if (s->FindSound(name)) return true;
        return false;
    };
    const auto among = [](const std::string& kind) -> const char* {
        if (kind == "inventory") return "is not among gameplayinstructions.inventory";
        if (kind == "location sound") return "is not among gameplayinstructions.sounds";
        if (kind == "animation") return "is not among gameplayinstructions.animations";
        if (kind == "scene") return "is not among gameplayinstructions.scenes";
        if (kind == "conversation") return "is not among gameplayinstructions.conversations";
        return "no scene of the place has";
    };
    for (const auto& [event, text] : events)
        for (const NamingCall& c : kNamingCalls)
            for (const ScriptTextCall& call : CallsIn(text.CStr(), c.function)) {
                const size_t at = size_t(c.index);
                if (call.closed && call.arguments.size() <= at) {
                    if (WasSaidWhenBuilt(str::Format("%s:", c.kind))) continue;
                    SayPlaceMistake(str::Format("events.%s, %s gives no %s; %s", event.CStr(), c.function,
                                                c.kind, c.what),
                                    str::Format("%s:", c.kind));
                    continue;
                }
                if (call.literal.size() <= at || !call.literal[at]) continue;
                const str name(call.arguments[at].c_str());
                // Once per name, as at run time: the first event that writes it.
                if (exists(c.kind, name) || WasSaidWhenBuilt(str::Format("%s:%s", c.kind, name.CStr())))
                    continue;
                SayPlaceMistake(
                    str::Format("events.%s, %s names the %s '%s', which %s; %s", event.CStr(), c.function,
                                c.kind, RepeatedLines::Shown(name).CStr(), among(c.kind), c.what),
                    str::Format("%s:%s", c.kind, name.CStr()));
            }
}

}  // namespace zvlib
