#pragma once

#include <map>
#include <set>
#include <vector>

#include "core/foundation/str.h"
#include "core/script/lua/LuaTableKeys.h"

struct lua_State;

namespace zvlib {

using VO50::str;

// A read of a global that nothing sets, made while a place's script ran:
// where it was read (the chunk's source and line) and the name.
struct PlaceScriptRead {
    str source;
    int line = 0;
    str name;
};

// Registers DoPlaceScript(file) in the Lua state: it runs the place's
// script as dofile(file) does (the state's own dofile, with its results
// and its errors), and notes meanwhile each read of a global that gives
// nil, with its file and line (an event's name written without its quotes
// reads as nil), unless the code that read it only tests it
// (LuaGlobalUse::onlyTested: `Name or default`, `if Name then`, `not Name`,
// `Name == nil`). A read is kept only when nothing sets the global: not the
// code of any file the place's script runs (through the state's dofile:
// the place's own and the helpers it loads), anywhere in it, before or
// after the read (`Loc03 = Loc03 or {}`, `if not loaded then loaded = true
// end`, `_G.Data = _G.Data or {}`, `count = nil`), nor the run as it went
// (a store, nil included), and the global holds nothing once the script
// has run. The reads and stores go where they went before (nil, a raw
// store, or the globals' own metatable), and a metatable the script sets
// on the globals stays. The source of each of those files is read for the
// keys written twice in one table's braces (Lua keeps the last). At most
// kMostNoted different reads are kept, the others counted. Main thread only.
void RegisterPlaceScriptFunction(lua_State* L);

constexpr size_t kMostNoted = 100;

// The file the last DoPlaceScript ran and the reads it kept, and how many
// more it did not keep (beyond, may be null); taken once (the next play
// window built says them).
std::vector<PlaceScriptRead> TakePlaceScriptReads(str* file, size_t* beyond = nullptr);

// A file the last DoPlaceScript ran (the place's script, or one it loaded
// through dofile) and the tables written in its braces.
struct PlaceSourceFile {
    str name;
    std::vector<VO50::LuaWrittenTable> tables;
};

// The files the last DoPlaceScript ran when it ran file, in the order they
// first ran; none when another file ran last. Not taken.
std::vector<PlaceSourceFile> PlaceScriptFiles(const str& file);

// The lines of the keys a file gives twice in one table's braces, in the
// words TakePlaceScriptLines says them: for a file the place gives the game
// as tables besides its script (a puzzle scene's description). None for a
// file that cannot be read, or is compiled.
std::vector<str> KeysGivenTwiceIn(const str& file);

// The lines of the place the last DoPlaceScript ran, once its play window
// is built from file (nothing for another file): each key its files give
// twice in one table's braces, and each global an event's code reads that
// nothing sets (a name written without its quotes in an event's call, as
// `ShowScene(sigilvault)`; not one the code only tests, as `if seen then`),
// and each global an event reads that only the first event's code sets (a
// place continued from its save runs the restore event in its place, so
// there it is nil). events: the place's events by name, their Lua text;
// firstEvent, restoreEvent: the names of the first and the restore event;
// eventState: the state they run in (its globals, the location's
// functions, are set; so is what any event's code sets). Each line names
// the file, the key and the line. Nothing is said of the events when their
// code may make globals under names it does not write out (rawset,
// loadstring, `_G[k] = v`...). readingNil, when given, gets the events
// said to read a global that nothing sets (not to call it). Taken once.
std::vector<str> TakePlaceScriptLines(lua_State* eventState, const std::map<str, str>& events,
                                      const str& file, const str& firstEvent, const str& restoreEvent,
                                      std::set<str>* readingNil = nullptr);

}  // namespace zvlib
