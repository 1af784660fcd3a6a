/*
 * Gives each drawn occurrence of a model its own state and passes that state to the shared model
 * on every draw. The constructor copies the model's transform and mesh entries and clones their
 * effect chains; later edits work on these copies. Without a model the instance stays usable: it
 * draws nothing and reports an identity bone transform.
 */
#include "core/model3d/TModelInstance.h"

#include "core/model3d/ListWalk.h"
#include "core/model3d/TMesh.h"
#include "core/render/TEffect.h"

namespace VO50 {

namespace {

bool SameMesh(const TModel::TModelMeshData& entry, const str& name) {
    return entry.mesh && entry.mesh->GetName().Equals(name);
}

}  // namespace

std::shared_ptr<TEffect> CloneEffectChain(const std::shared_ptr<TEffect>& effect) {
    if (!effect) return nullptr;
    std::shared_ptr<TEffect> first = effect->Clone();
    std::shared_ptr<TEffect> last = first;
    // Bounded: a chain that loops back on itself is cut after as many links
    // as a scene file can nest.
    int links = 0;
    // The first effect is cloned above and the loop adds at most 1024 more, so a copy holds no
    // more than 1025 effects.
    for (std::shared_ptr<TEffect> next = effect->GetNext(); next && links < 1024;
         next = next->GetNext(), ++links) {
        std::shared_ptr<TEffect> copy = next->Clone();
        last->SetNext(copy);
        last = copy;
    }
    // Ends the copy explicitly, so that it cannot run on into the source's links, whatever Clone
    // left in the last one.
    last->SetNext(nullptr);
    return first;
}

std::shared_ptr<TModelInstance> TModelInstance::Create(const str& name, bool load) {
    if (name.IsEmpty()) return nullptr;
    return std::make_shared<TModelInstanceImpl>(TModel::Get(name, load));
}

TModelInstanceImpl::TModelInstanceImpl(const std::shared_ptr<TModel>& model) : mModel(model) {
    if (!mModel) return;
    WalkList(mModel->GetMeshes(), [this](TModelMeshData& entry) {
        TModelMeshData copy = entry;
        // The plain copy above still refers to the model's effects; without the clone, a change
        // made through this instance would show in the model.
        copy.effect = CloneEffectChain(entry.effect);
        mMeshData.PushBack(copy);
    });
    mTransform = mModel->GetTransform();
}

const str& TModelInstanceImpl::GetName() const {
    static const str empty;
    return mModel ? mModel->GetName() : empty;
}

void TModelInstanceImpl::GetBoneTransform(TMat4& out, int bone) {
    if (mModel)
        mModel->GetBoneMatrix(out, bone, mAnimations);
    else
        out.SetIdentity();
}

void TModelInstanceImpl::Draw() {
    if (mModel) mModel->Draw(mMeshData, mAnimations, mTransform);
}

bool TModelInstanceImpl::AddMeshData(const TModelMeshData& entry) {
    // Mesh names stay unique as far as this method adds them. The entry's effect chain is taken as
    // given, not cloned as in the constructor.
    if (!entry.mesh || FindMeshData(entry.mesh->GetName())) return false;
    mMeshData.PushBack(entry);
    return true;
}

bool TModelInstanceImpl::RemoveMeshData(const str& meshName) {
    IteratorHolder<TModelMeshData> it, end;
    mMeshData.Begin(it.Out());
    mMeshData.End(end.Out());
    if (!it || !end) return false;
    // The loop returns right after Erase, so the iterator is not used once its element is gone.
    for (; !it->Equals(*end); it->Next())
        if (SameMesh(*it->Get(), meshName)) return mMeshData.Erase(*it);
    return false;
}

TModel::TModelMeshData* TModelInstanceImpl::FindMeshData(const str& meshName) {
    TModelMeshData* found = nullptr;
    WalkList(mMeshData, [&](TModelMeshData& entry) {
        if (SameMesh(entry, meshName)) found = &entry;
        return found == nullptr;
    });
    return found;
}

}  // namespace VO50
