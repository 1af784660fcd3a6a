#pragma once

namespace VO50 {

// The Lua text of the list-script functions (Add, AddTree, Exclude,
// ExcludeTree, AsAtlas, Load ...), run as "assetloadersupport.lua" in each
// list script's host before the list script itself.
extern const char kAssetLoaderSupport[];

}  // namespace VO50
