#pragma once

#include <cstddef>

namespace VO50 {

// The built-in window library: Lua source run once by the window script's
// constructor under the chunk name "gScreenInit".
extern const char kWindowLibraryText[];
extern const size_t kWindowLibraryLength;

}  // namespace VO50
