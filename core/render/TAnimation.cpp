/*
 * Gives an animation its name and class id; IsClass tries its own and TAsset's ids before asking
 * the animation from GetProxied.
 */
#include "core/render/TAnimation.h"

namespace VO50 {

TAnimation::TAnimation(const str& name) : mName(name) {}

TAnimation::~TAnimation() = default;

TTypeId TAnimation::TypeId() { return reinterpret_cast<TTypeId>(&TAnimation::TypeId); }

bool TAnimation::IsClass(TTypeId id) const {
    if (id == TypeId() || TAsset::IsClass(id)) return true;
    const std::shared_ptr<TAsset> proxied = GetProxied();
    return proxied && proxied->IsClass(id);
}

}  // namespace VO50
