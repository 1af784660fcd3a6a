#pragma once

#include <vector>

#include "core/foundation/str.h"

struct lua_State;

namespace zvlib {

using VO50::str;

// A read of a global that nothing had set, made while a place's script
// ran: where it was read (the chunk's source and line) and the name.
struct PlaceScriptRead {
    str source;
    int line = 0;
    str name;
};

// Registers DoPlaceScript(file) in the Lua state: it runs the place's
// script as dofile(file) does (the state's own dofile, with its results
// and its errors), and notes meanwhile each read of a global that nothing
// has set (an event's name written without its quotes reads as nil), with
// its file and line; a global the script itself assigned, nil included, is
// not noted. The reads and stores go where they went before (nil, a raw
// store, or the globals' own metatable), and a metatable the script sets
// on the globals stays. At most kMostNoted different reads are kept, the
// others counted. Main thread only.
void RegisterPlaceScriptFunction(lua_State* L);

constexpr size_t kMostNoted = 100;

// The file the last DoPlaceScript ran and the reads it noted, and how many
// more it did not keep (beyond, may be null); taken once (the next play
// window built says them).
std::vector<PlaceScriptRead> TakePlaceScriptReads(str* file, size_t* beyond = nullptr);

}  // namespace zvlib
