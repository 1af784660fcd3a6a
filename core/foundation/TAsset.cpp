/*
 * Gives asset classes their address-based identities and hands load requests to the asset manager.
 */
#include "core/foundation/TAsset.h"

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TAssetContainer.h"

namespace VO50 {

TTypeId TAsset::TypeId() {
    return reinterpret_cast<TTypeId>(&TAsset::TypeId);
}

TAsset::~TAsset() = default;

TTypeId TAssetContainer::TypeId() {
    return reinterpret_cast<TTypeId>(&TAssetContainer::TypeId);
}

void TAsset::QueueLoad(bool urgent) {
    // Reset even without a manager, so a loaded asset then stays kNotLoaded.
    SetState(kNotLoaded);
    if (TAssetManager* manager = TAssetManager::Instance()) manager->QueueAsset(shared_from_this(), urgent);
}

void TAsset::LoadIfNotLoaded(bool urgent) {
    // Only an early exit: a load may end right after it, so the loader tests the state again under
    // its lock.
    if (GetState() != kNotLoaded) return;
    if (TAssetManager* manager = TAssetManager::Instance())
        manager->QueueAsset(shared_from_this(), urgent, false);
}

}  // namespace VO50
