#pragma once

#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

// An asset that holds other assets by name: the model library's scene files
// (TContainerFile). The asset manager resolves a name with a selector
// ("scene.p3d<hero>") through this alone, so the file kinds stay above it.
class TAssetContainer : public TAsset {
public:
    static TTypeId TypeId();

    const char* GetClassName() const override { return "TAssetContainer"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    // The first contained object named by the selector, given with its angle
    // brackets as in "<hero>" (a bare name is taken as it is); empty when
    // none matches.
    virtual std::shared_ptr<TAsset> FindAsset(const str& selector) = 0;
};

}  // namespace VO50
