#pragma once

#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

// Base of scene container files (3D scenes holding cameras, meshes, models
// and animations). The asset manager only needs to ask one for an object by
// selector; the file kinds themselves register as loaders of their
// extensions.
class TContainerFile : public TAsset {
public:
    static TTypeId TypeId();

    const char* GetClassName() const override { return "TContainerFile"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    // The first contained object named by the selector, given with its angle
    // brackets as in "<hero>"; empty when none matches.
    virtual std::shared_ptr<TAsset> FindAsset(const str& selector) = 0;
};

}  // namespace VO50
