/*
 * Keeps shared pointers to assets under slash-normalised names, loading through the current asset
 * manager when the caller gives no asset.
 */
#include "core/foundation/TAssetMap.h"

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TypedFormat.h"

namespace VO50 {

void TAssetMap::AddAsset(str name, const std::shared_ptr<TAsset>& asset, bool quiet) {
    name.Replace("\\", "/", str::Flags::kAll);
    if (asset) {
        mAssets[name] = asset;
        return;
    }
    TAssetManager* manager = TAssetManager::Instance();
    // Without a manager this counts as a failed load. An entry already under the name survives a
    // failure.
    std::shared_ptr<TAsset> loaded = manager ? manager->LoadAsset(name, false, false) : nullptr;
    if (loaded)
        mAssets[name] = std::move(loaded);
    else if (!quiet)
        WriteLog(TypedFormat("TAssetMap::AddAsset: Error loading %s", name));
}

// The name is looked up as given; backslashes are not converted here.
std::shared_ptr<TAsset> TAssetMap::GetAsset(const str& name) const {
    const auto it = mAssets.find(name);
    return it == mAssets.end() ? nullptr : it->second;
}

}  // namespace VO50
