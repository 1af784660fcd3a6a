#pragma once

#include "core/script/lua/Lua.h"

namespace VO50 {

// Replaces the string library's pattern functions (find, match, gmatch,
// gsub) with ours, which give Lua 5.1's results but look at the script
// watch as they work: the library's own matcher runs in C, where no count
// hook comes, so a pattern that backtracks without end
// (`string.find(string.rep('a', 20000), '.-.-.-.-b')`) would hold the run
// past every limit. A match counts each of its steps, a plain find each
// place it tries and each byte it compares there. Patterns are matched to
// their first zero byte, as Lua 5.1 does. A match nests as deep as the
// stack of the running thread (a script coroutine's fiber, or the thread's
// own) holds, less 256 kB kept for what runs below it; one deeper fails
// with "pattern too complex" where Lua 5.1 would overflow the C stack. The
// matcher's errors are raised once the match has unwound. string.rep is
// replaced too: an empty string repeated is empty at once, where the
// library's loop would work for seconds unseen. After luaopen_string.
void OpenWatchedPatterns(lua_State* L);

}  // namespace VO50
