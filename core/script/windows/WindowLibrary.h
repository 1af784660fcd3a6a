#pragma once

#include <cstddef>

namespace VO50 {

// The built-in window library: Lua source run once by the window script's
// constructor under the chunk name "gScreenInit". Made at build time from
// WindowLibrary.lua; calls that must not run on the coroutine's stack go
// through "gDeferredCommand" and a yield.
extern const char kWindowLibraryText[];
extern const size_t kWindowLibraryLength;

}  // namespace VO50
