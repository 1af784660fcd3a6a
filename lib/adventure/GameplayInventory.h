#pragma once

#include <memory>

#include "core/foundation/str.h"
#include "core/render/TAnimatedSprite.h"
#include "lib/MaskCollisionSprite.h"

namespace zvlib {

using VO50::str;

// One inventory object of a location: the picture in the HUD strip that
// the player holds, uses on areas and puts into their hold slots. Here are
// the parts that scene entities read: its name, its picture's sprite (whose
// draw spec places it) and its pixel mask.
class GameplayInventory {
public:
    explicit GameplayInventory(const str& name)
        : mName(name),
          mImageSprite(VO50::TAnimatedSprite::Create(0)),
          mMaskSprite(MaskCollisionSprite::Create()) {}

    const str& GetName() const { return mName; }
    VO50::TAnimatedSprite& GetImageSprite() { return *mImageSprite; }
    MaskCollisionSprite& GetMaskSprite() { return *mMaskSprite; }

protected:
    str mName;
    std::shared_ptr<VO50::TAnimatedSprite> mImageSprite;
    std::shared_ptr<MaskCollisionSprite> mMaskSprite;
};

}  // namespace zvlib
