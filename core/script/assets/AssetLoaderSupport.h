#pragma once

#include <cstddef>

namespace VO50 {

// The Lua text of the list-script functions (Add, AddTree, Exclude,
// ExcludeTree, AsAtlas, Load ...), run as "assetloadersupport.lua" in each
// list script's host before the list script itself. Made at build time from
// AssetLoaderSupport.lua.
extern const char kAssetLoaderSupport[];
extern const size_t kAssetLoaderSupportLength;

}  // namespace VO50
