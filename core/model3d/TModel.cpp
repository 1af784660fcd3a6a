/*
 * Finds models by a combined file and model name and stands in for those whose container is not
 * loaded yet. TModel::Get splits the name, asks for the container and answers with the model
 * itself or with a proxy holding that container. The proxy's methods go through Resolve, which
 * loads the container at first need, looks the model up and records the outcome in the load state,
 * so later calls reuse it.
 */
#include "core/model3d/TModel.h"

#include <string_view>

#include "core/foundation/Log.h"
#include "core/model3d/TContainerFile.h"

namespace VO50 {

namespace {

// Model name between the last "<" and the last ">"; false when either is
// missing or they stand the wrong way round.
bool SplitModelName(const str& name, str* file, str* model) {
    const std::string_view v(name.CStr(), size_t(name.ByteLength()));
    const size_t open = v.rfind('<');
    const size_t close = v.rfind('>');
    // Both brackets must be found in the right order before the lengths below are computed, since
    // close - open - 1 is unsigned and would wrap.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    if (file) *file = str::FromBytes(v.data(), int(open));
    // "ab<cd>" has open = 2 and close = 5, giving file "ab" and a model name of 2 characters,
    // "cd". "a<b>c<d>" gives "a<b>c" and "d"; text after the last ">" is dropped.
    if (model) *model = str::FromBytes(v.data() + open + 1, int(close - open - 1));
    return true;
}

}  // namespace

TTypeId TModel::TypeId() {
    return reinterpret_cast<TTypeId>(&TModel::TypeId);
}

bool TModel::IsClass(TTypeId id) const {
    if (id == TypeId() || id == TAsset::TypeId()) return true;
    // The cast is needed because GetProxied is not const: on a proxy it may load the container and
    // change the state. The test above keeps the common questions from causing that.
    const std::shared_ptr<TModel> proxied = const_cast<TModel*>(this)->GetProxied();
    return proxied && proxied->IsClass(id);
}

void TModel::GetBoneMatrix(TMat4& out, int bone, T3dAnimationInstanceList& animations) {
    out.SetIdentity();
}

std::shared_ptr<TModel> TModel::Get(const str& name, bool load) {
    str fileName, modelName;
    if (!SplitModelName(name, &fileName, &modelName)) return nullptr;
    const std::shared_ptr<TContainerFile> container = TContainerFile::Get(fileName, load);
    if (!container) return nullptr;
    if (container->GetState() == kLoaded) return container->FindModel(modelName);
    // The proxy gets the full name, not just the model part, because Resolve splits it again.
    if (!load) return std::make_shared<TProxyModel>(container, name);
    // Loading was asked for and the container still is not loaded, so a proxy would have nothing
    // to wait for.
    return nullptr;
}

// ---------------------------------------------------------------- TProxy<TModel>

TProxy<TModel>::TProxy(const std::shared_ptr<TContainerFile>& container, const str& name)
    : TModel(name), mContainer(container) {}

std::shared_ptr<TModel> TProxy<TModel>::Resolve() {
    // Failure is final: a proxy that failed once stays empty even if its container loads later.
    if (GetState() == kFailed) return nullptr;
    if (GetState() == kLoaded) return mProxied;
    if (!mContainer) {
        SetState(kFailed);
        return nullptr;
    }
    // Only an untouched container is asked to load; its state is then read afresh, and anything
    // but loaded fails the proxy.
    if (mContainer->GetState() == kNotLoaded) mContainer->LoadIfNotLoaded();
    if (mContainer->GetState() != kLoaded) {
        SetState(kFailed);
        return nullptr;
    }
    str modelName;
    if (!SplitModelName(GetName(), nullptr, &modelName)) modelName = str();
    mProxied = mContainer->FindModel(modelName);
    // A loaded container without a model of that name counts as failure too.
    SetState(mProxied ? kLoaded : kFailed);
    return mProxied;
}

// ---------------------------------------------------------------- TProxyModel

TTypeId TProxyModel::TypeId() {
    return reinterpret_cast<TTypeId>(&TProxyModel::TypeId);
}

bool TProxyModel::Process() {
    WriteLog("TProxyModel::Process : TProxyModels should never try to load.");
    return false;
}

std::shared_ptr<TModel> TProxyModel::GetProxied() {
    // Held for the call: resolving may drop the last other holder.
    const std::shared_ptr<TAsset> self = weak_from_this().lock();
    // No shared_ptr owns the proxy, as with one on the stack; it then answers empty without
    // resolving.
    if (!self) return nullptr;
    return Resolve();
}

TMat4& TProxyModel::GetTransform() {
    // The reference outlives the local pointer because mProxied keeps the model alive as long as
    // the proxy.
    if (const std::shared_ptr<TModel> model = Resolve()) return model->GetTransform();
    // Handed out writable, so a caller's change must not stick.
    static thread_local TMat4 identity;
    // Reset on each call, which also wipes what was written through a reference handed out earlier
    // on this thread.
    identity.SetIdentity();
    return identity;
}

void TProxyModel::Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations, const TMat4& transform) {
    if (const std::shared_ptr<TModel> model = Resolve()) model->Draw(entries, animations, transform);
}

TModel::TMeshDataList& TProxyModel::GetMeshes() {
    if (const std::shared_ptr<TModel> model = Resolve()) return model->GetMeshes();
    // Shared by every unresolved proxy; kept until exit.
    static auto* empty = new TZvLinkList<TModelMeshData>();
    return *empty;
}

TModel::TModelMeshData* TProxyModel::FindMesh(const str& name) {
    const std::shared_ptr<TModel> model = Resolve();
    return model ? model->FindMesh(name) : nullptr;
}

void TProxyModel::ToMessage(VxProtoBuf::Model* message) {
    // When nothing resolves, the message is left as it came.
    if (const std::shared_ptr<TModel> model = Resolve()) model->ToMessage(message);
}

}  // namespace VO50
