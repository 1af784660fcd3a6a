#pragma once

#include <map>
#include <memory>

#include "core/foundation/AssetNames.h"
#include "core/foundation/TAsset.h"

namespace VO50 {

// A named list of assets kept alive for library code.
class TAssetMap {
public:
    TAssetMap() = default;
    virtual ~TAssetMap() = default;

    // Backslashes in the name become "/". With an asset, stores it; without,
    // loads the name (not waiting) and stores a result, or logs
    // "TAssetMap::AddAsset: Error loading %s" unless quiet.
    void AddAsset(str name, const std::shared_ptr<TAsset>& asset = nullptr, bool quiet = false);
    // The stored asset, or empty.
    std::shared_ptr<TAsset> GetAsset(const str& name) const;

private:
    std::map<str, std::shared_ptr<TAsset>, TAssetNameLess> mAssets;
};

}  // namespace VO50
