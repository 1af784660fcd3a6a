#include "lib/adventure/PlaceScript.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/foundation/WholeFile.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaChunk.h"
#include "core/script/lua/LuaTableKeys.h"
#include "core/script/lua/LuaUtil.h"
#include "lib/frame/RepeatedLines.h"

namespace zvlib {

using namespace VO50;

namespace {

// Reads kept while the script runs, to be judged once it has: a loop of
// reads past this many different ones is counted, not kept.
constexpr size_t kMostJudged = 10 * kMostNoted;
// The largest source read for its tables' keys.
constexpr int64_t kLargestSource = int64_t(16) << 20;

// A file the place's script ran, its code as compiled and the tables
// written in its braces.
struct LoadedFile {
    str name;
    LuaChunkFunction chunk;
    std::vector<LuaWrittenTable> tables;
};

struct Noted {
    str file;
    std::vector<PlaceScriptRead> reads;
    size_t beyond = 0;  // reads past kMostJudged, not kept
    // Globals the script has assigned as it ran (nil too, on purpose).
    std::set<std::string> assigned;
    // Globals the code of the files it ran sets, anywhere in them.
    std::set<std::string> setInCode;
    std::vector<LoadedFile> loaded;
    // The lines of keys its files give twice in one table's braces.
    std::vector<str> twice;
    // The code of each function that read a global giving nil, as read.
    std::vector<LuaGlobalUses> readers;
};

Noted& Notes() {
    static Noted notes;
    return notes;
}

// The last place run and what its build is to say: taken by
// TakePlaceScriptLines.
struct LastPlace {
    str file;
    std::vector<LoadedFile> loaded;
    std::vector<str> twice;
};

LastPlace& Last() {
    static LastPlace last;
    return last;
}

// A chunk's source as its lines name it: a file's name, or a chunk made
// from a string by its short form.
str SourceName(const char* source, const char* shortSource) {
    if (!source) source = "";
    return (*source == '@' || *source == '=') ? str(source + 1) : str(shortSource);
}

// The file a name gives (without its loader's options) and its source;
// false when it cannot be read. A first line "#..." is no Lua: it is left
// out, its newline kept, so that lines hold.
bool ReadSource(const str& name, str* file, std::string* text) {
    *file = name;
    if (const int options = file->FindChar('?'); options >= 0) *file = file->Substring(0, options);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(*file, kLargestSource, &bytes)) return false;
    text->assign(bytes.begin(), bytes.end());
    if (!text->empty() && (*text)[0] == '#') text->erase(0, std::min(text->find('\n'), text->size()));
    return true;
}

// The lines of the keys a source gives twice in one table's braces; none
// for a compiled chunk.
std::vector<str> TwiceLines(const str& file, const std::string& text) {
    std::vector<str> lines;
    if (!text.empty() && text[0] == '\x1B') return lines;
    for (const LuaKeyGivenTwice& k : KeysGivenTwice(text)) {
        const str key = RepeatedLines::Shown(str::FromBytes(k.key.data(), int(k.key.size())));
        const str table = RepeatedLines::Shown(str::FromBytes(k.table.data(), int(k.table.size())));
        lines.push_back(
            str::Format("%s:%d: the key '%s' is given twice in the braces of %s (first at line %d); Lua "
                        "keeps the last, "
                        "so what line %d gives it is lost",
                        file.CStr(), k.line, key.CStr(), table.IsEmpty() ? "one table" : table.CStr(),
                        k.firstLine, k.firstLine));
    }
    return lines;
}

// The file the place's script runs (through the state's dofile): its code,
// for the globals it sets, and its source, for the keys written twice and
// where its tables are written. It is compiled here on its own, in a state
// of its own: what the state's dofile reads and caches, and the errors it
// gives, stay its own.
void NoteFile(const str& name) {
    Noted& notes = Notes();
    for (const LoadedFile& file : notes.loaded)
        if (file.name == name) return;
    LoadedFile file{name, {}, {}};
    str cut;
    std::string text;
    if (ReadSource(name, &cut, &text)) {
        if (lua_State* S = luaL_newstate()) {
            const std::string chunk = std::string("@") + cut.CStr();
            if (luaL_loadbuffer(S, text.data(), text.size(), chunk.c_str()) == 0 &&
                ReadLuaFunction(S, &file.chunk))
                for (const LuaGlobalUse& set : GlobalUsesOf(file.chunk).sets)
                    notes.setInCode.insert(set.name);
            lua_close(S);
        }
        for (str& line : TwiceLines(cut, text)) notes.twice.push_back(std::move(line));
        if (text.empty() || text[0] != '\x1B') file.tables = TablesWritten(text);
    }
    notes.loaded.push_back(std::move(file));
}

// Whether the function at index fn, which read the global name at line,
// only tests what it read there (LuaGlobalUse::onlyTested): every read of
// that name its code makes on that line does. Each function's code is read
// once a run: cache is a table from the function to its place in
// Noted::readers.
bool OnlyTestedAt(lua_State* L, int fn, int cache, const std::string& name, int line) {
    Noted& notes = Notes();
    lua_pushvalue(L, fn);
    lua_rawget(L, cache);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        LuaChunkFunction code;
        lua_pushvalue(L, fn);
        const bool read = ReadLuaFunction(L, &code);
        lua_pop(L, 1);
        notes.readers.push_back(read ? GlobalUsesOf(code) : LuaGlobalUses());
        lua_pushvalue(L, fn);
        lua_pushinteger(L, lua_Integer(notes.readers.size() - 1));
        lua_rawset(L, cache);
        lua_pushinteger(L, lua_Integer(notes.readers.size() - 1));
    }
    const size_t index = size_t(lua_tointeger(L, -1));
    lua_pop(L, 1);
    if (index >= notes.readers.size()) return false;
    bool any = false;
    for (const LuaGlobalUse& use : notes.readers[index].reads) {
        if (use.line != line || use.name != name) continue;
        if (!use.onlyTested && !use.guarded) return false;
        any = true;
    }
    return any;
}

// __index of the globals while a place's script runs: (globals, key).
// Upvalue 1 is the __index the globals had before, or nil; what it gives is
// what the read gives, and only a read it answers with nil is noted, unless
// the code that read it only tests it (`Name or default`, `if Name then`).
// Upvalue 2 is the table of the readers' code read so far.
int NoteRead(lua_State* L) {
    const int before = lua_upvalueindex(1);
    if (lua_isfunction(L, before)) {
        lua_pushvalue(L, before);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
    } else if (lua_istable(L, before)) {
        lua_pushvalue(L, 2);
        lua_gettable(L, before);
    } else {
        lua_pushnil(L);
    }
    if (!lua_isnil(L, -1) || lua_type(L, 2) != LUA_TSTRING) return 1;
    Noted& notes = Notes();
    const std::string name = lua_tostring(L, 2);
    if (notes.assigned.count(name) != 0 || notes.setInCode.count(name) != 0) return 1;
    lua_Debug ar;
    // Level 1 is the function that read the global; a read from native
    // code has no line of a script to name.
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Slf", &ar)) return 1;
    const int fn = lua_gettop(L);
    PlaceScriptRead read{SourceName(ar.source, ar.short_src), ar.currentline, ToStr(L, 2)};
    const bool known = std::any_of(notes.reads.begin(), notes.reads.end(), [&](const PlaceScriptRead& r) {
        return r.line == read.line && r.name == read.name && r.source == read.source;
    });
    if (read.line > 0 && !known && !OnlyTestedAt(L, fn, lua_upvalueindex(2), name, read.line)) {
        if (notes.reads.size() < kMostJudged)
            notes.reads.push_back(read);
        else
            ++notes.beyond;
    }
    lua_settop(L, fn - 1);
    return 1;
}

// __newindex of the globals while a place's script runs: (globals, key,
// value). The name is noted as the script's own, then the store goes where
// it went before (upvalue 1: the globals' own __newindex, or nil).
int NoteWrite(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) Notes().assigned.insert(lua_tostring(L, 2));
    const int before = lua_upvalueindex(1);
    if (lua_isfunction(L, before)) {
        lua_pushvalue(L, before);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
    } else if (lua_istable(L, before)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_settable(L, before);
    } else {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, 1);
    }
    return 0;
}

// dofile while a place's script runs: (name, ...). The file is noted, then
// the state's own dofile (upvalue 1) runs it with its results.
int NoteDoFile(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) NoteFile(ToStr(L, 1));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The reads noted, judged once the script has run: a global that the code
// of its files sets, that the run assigned, or that holds something now is
// set, whatever the order of the run.
void JudgeReads(lua_State* L) {
    Noted& notes = Notes();
    std::vector<PlaceScriptRead> kept;
    for (PlaceScriptRead& read : notes.reads) {
        const std::string name = read.name.CStr();
        if (notes.setInCode.count(name) != 0 || notes.assigned.count(name) != 0) continue;
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool holds = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (holds) continue;
        if (kept.size() < kMostNoted)
            kept.push_back(std::move(read));
        else
            ++notes.beyond;
    }
    notes.reads.swap(kept);
}

// DoPlaceScript(file): the results of dofile(file).
int DoPlaceScript(lua_State* L) {
    const char* file = luaL_checkstring(L, 1);
    Noted& notes = Notes();
    notes = Noted();
    notes.file = file;
    lua_settop(L, 1);
    // The globals' metatable as it was (index 2), and the watch's (index 3):
    // a copy of it whose __index notes the read first.
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) lua_pushnil(L);
    lua_newtable(L);
    if (lua_istable(L, 2)) {
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, 3);
        }
        lua_getfield(L, 2, "__index");
    } else {
        lua_pushnil(L);
    }
    lua_newtable(L);
    lua_pushcclosure(L, &NoteRead, 2);
    lua_setfield(L, 3, "__index");
    if (lua_istable(L, 2))
        lua_getfield(L, 2, "__newindex");
    else
        lua_pushnil(L);
    lua_pushcclosure(L, &NoteWrite, 1);
    lua_setfield(L, 3, "__newindex");
    // The state's dofile (index 4), and the one that notes the files (5)
    // in its place while the script runs, when it is the globals' own.
    lua_getfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_pushvalue(L, 4);
    lua_pushcclosure(L, &NoteDoFile, 1);
    lua_pushstring(L, "dofile");
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool noting = !lua_isnil(L, -1) && lua_rawequal(L, -1, 4);
    lua_pop(L, 1);
    if (noting) {
        lua_pushstring(L, "dofile");
        lua_pushvalue(L, 5);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pushvalue(L, 3);
    lua_setmetatable(L, LUA_GLOBALSINDEX);

    lua_pushvalue(L, noting ? 5 : 4);
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    // The watch ends with the script, whatever it did; a metatable or a
    // dofile the script set itself stays.
    if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        const bool watching = lua_rawequal(L, -1, 3) != 0;
        lua_pop(L, 1);
        if (watching) {
            lua_pushvalue(L, 2);
            lua_setmetatable(L, LUA_GLOBALSINDEX);
        }
    }
    lua_pushstring(L, "dofile");
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool stillNoting = lua_rawequal(L, -1, 5) != 0;
    lua_pop(L, 1);
    if (stillNoting) {
        lua_pushstring(L, "dofile");
        lua_pushvalue(L, 4);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    JudgeReads(L);
    LastPlace& last = Last();
    last.file = notes.file;
    last.loaded = std::move(notes.loaded);
    last.twice = std::move(notes.twice);
    if (status != 0) return lua_error(L);
    return lua_gettop(L) - 5;
}

}  // namespace

void RegisterPlaceScriptFunction(lua_State* L) {
    if (!L) return;
    lua_pushcfunction(L, &DoPlaceScript);
    lua_setfield(L, LUA_GLOBALSINDEX, "DoPlaceScript");
}

std::vector<PlaceSourceFile> PlaceScriptFiles(const str& file) {
    std::vector<PlaceSourceFile> files;
    if (Last().file != file) return files;
    for (const LoadedFile& loaded : Last().loaded) {
        str name = loaded.name;
        if (const int options = name.FindChar('?'); options >= 0) name = name.Substring(0, options);
        files.push_back({name, loaded.tables});
    }
    return files;
}

std::vector<str> KeysGivenTwiceIn(const str& name) {
    str file;
    std::string text;
    if (!ReadSource(name, &file, &text)) return {};
    return TwiceLines(file, text);
}

std::vector<PlaceScriptRead> TakePlaceScriptReads(str* file, size_t* beyond) {
    Noted& notes = Notes();
    if (file) *file = notes.file;
    if (beyond) *beyond = notes.beyond;
    std::vector<PlaceScriptRead> reads;
    reads.swap(notes.reads);
    notes = Noted();
    return reads;
}

namespace {

// An event's code as compiled in the state its events run in.
struct EventCode {
    const str* name;
    const str* text;
    LuaGlobalUses uses;
};

// The file and line where an event's text is written, and the line of its
// text that line n of it stands on; false when no file the place ran
// writes it out.
bool WhereWritten(const LastPlace& place, const str& text, str* file, int* firstLine) {
    const std::string wanted(text.CStr(), size_t(text.ByteLength()));
    for (const LoadedFile& loaded : place.loaded) {
        int line = 0;
        std::string source;
        if (!FindStringConstant(loaded.chunk, wanted, &line, &source) || line <= 0) continue;
        // The instruction stands on the string's last line.
        const int breaks = int(std::count(wanted.begin(), wanted.end(), '\n'));
        *firstLine = std::max(1, line - breaks);
        *file = source.empty() ? loaded.name : SourceName(source.c_str(), source.c_str());
        return true;
    }
    return false;
}

}  // namespace

std::vector<str> TakePlaceScriptLines(lua_State* eventState, const std::map<str, str>& events,
                                      const str& file, const str& firstEvent, const str& restoreEvent,
                                      std::set<str>* readingNil) {
    LastPlace place = std::move(Last());
    Last() = LastPlace();
    // Another place's script ran last (or none): its files say nothing of
    // this one, whose events are still read.
    if (place.file != file) place = LastPlace();
    std::vector<str> lines = std::move(place.twice);
    if (!eventState) return lines;
    // A state whose globals answer through a metatable may give any name.
    if (lua_getmetatable(eventState, LUA_GLOBALSINDEX)) {
        lua_pop(eventState, 1);
        return lines;
    }
    std::vector<EventCode> codes;
    std::set<std::string> setInCode;
    // Set by an event that may run again in a place continued from its
    // save: any but the first, unless the first is also its restore event.
    std::set<std::string> setAfterContinue;
    for (const auto& [name, text] : events) {
        const int top = lua_gettop(eventState);
        LuaChunkFunction chunk;
        const bool read =
            luaL_loadbuffer(eventState, text.CStr(), size_t(text.ByteLength()), "=event") == 0 &&
            ReadLuaFunction(eventState, &chunk);
        lua_settop(eventState, top);
        if (!read) continue;  // one that does not parse is said as such
        EventCode code{&name, &text, GlobalUsesOf(chunk)};
        if (code.uses.madeUnseen) return lines;
        const bool again = name != firstEvent || firstEvent == restoreEvent;
        for (const LuaGlobalUse& set : code.uses.sets) {
            setInCode.insert(set.name);
            if (again) setAfterContinue.insert(set.name);
        }
        codes.push_back(std::move(code));
    }
    size_t said = 0;
    for (const EventCode& code : codes) {
        std::set<std::string> named;
        for (const LuaGlobalUse& use : code.uses.reads) {
            const bool set = setInCode.count(use.name) != 0;
            // What only the first event sets is gone once the place is
            // continued; its own code reads it as it sets it.
            const bool lost = set && setAfterContinue.count(use.name) == 0 && *code.name != firstEvent;
            // A nil read there on purpose is looked for, not used.
            if ((set && !lost) || (!lost && (use.onlyTested || use.guarded)) ||
                !named.insert(use.name).second)
                continue;
            lua_pushlstring(eventState, use.name.data(), use.name.size());
            lua_rawget(eventState, LUA_GLOBALSINDEX);
            const bool holds = !lua_isnil(eventState, -1);
            lua_pop(eventState, 1);
            if (holds) continue;
            if (said++ == kMostNoted) {
                lines.push_back(
                    str::Format("%s: %d reads of globals that nothing sets in the events' code have been "
                                "said; later ones "
                                "are not",
                                file.CStr(), int(kMostNoted)));
                return lines;
            }
            str where = file;
            int first = 0;
            if (WhereWritten(place, *code.text, &where, &first) && use.line > 0)
                where = str::Format("%s:%d", where.CStr(), first + use.line - 1);
            const str global = RepeatedLines::Shown(str::FromBytes(use.name.data(), int(use.name.size())));
            const str event = RepeatedLines::Shown(*code.name);
            if (lost) {
                lines.push_back(str::Format(
                    "%s: events.%s %s the global '%s', which only the first event (events.%s) sets: a "
                    "place continued from its save does not run that event, so there %s (the restore event, "
                    "restore_event, can set it too)",
                    where.CStr(), event.CStr(), use.called ? "calls" : "reads", global.CStr(),
                    RepeatedLines::Shown(firstEvent).CStr(),
                    use.called ? "no function has that name and the event stops there as it runs"
                               : "it reads as nil"));
                continue;
            }
            if (use.called)
                lines.push_back(
                    str::Format("%s: events.%s calls the global '%s', and nothing sets it: no function "
                                "has that name, so the event stops there as it runs",
                                where.CStr(), event.CStr(), global.CStr()));
            else
                lines.push_back(
                    str::Format("%s: events.%s reads the global '%s', and nothing sets it: it reads as nil, "
                                "so what it stands "
                                "for is not there (a name is written in quotes: '%s')",
                                where.CStr(), event.CStr(), global.CStr(), global.CStr()));
            if (readingNil && !use.called) readingNil->insert(*code.name);
        }
    }
    return lines;
}

}  // namespace zvlib
