#include "core/model3d/TModel.h"

namespace VO50 {

TTypeId TModel::TypeId() {
    return reinterpret_cast<TTypeId>(&TModel::TypeId);
}

bool TModel::IsClass(TTypeId id) const {
    if (id == TypeId() || id == TAsset::TypeId()) return true;
    const std::shared_ptr<TModel> proxied = const_cast<TModel*>(this)->GetProxied();
    return proxied && proxied->IsClass(id);
}

}  // namespace VO50
