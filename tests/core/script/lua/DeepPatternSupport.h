#pragma once

namespace VO50::test {

// Lua: deepest(), the most 'a?' items a pattern may have on the stack its
// caller runs on (each calls the rest of the pattern), found by halving.
inline constexpr const char* kDeepest =
    "function deepest() local lo, hi = 1000, 2000000 "
    "while hi - lo > 1 do local mid = lo + (hi - lo - (hi - lo) % 2) / 2 "
    "if pcall(string.match, string.rep('a', mid), string.rep('a?', mid)) then lo = mid else hi = mid end "
    "end return lo end";

}  // namespace VO50::test
