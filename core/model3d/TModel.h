#pragma once

#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace VO50 {

// A drawable 3D model inside a scene container, found by its name.
class TModel : public TAsset {
public:
    explicit TModel(const str& name) : mName(name) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TModel"; }
    // TModel and TAsset, else what the model stands for answers.
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return id == TypeId() || id == TAsset::TypeId(); }

    // The model this one stands for; empty for every model but a proxy.
    virtual std::shared_ptr<TModel> GetProxied() { return {}; }

    const str& GetName() const { return mName; }

private:
    str mName;
};

}  // namespace VO50
