#pragma once

#include <memory>

#include "core/foundation/TMat.h"
#include "core/foundation/TZvLinkList.h"
#include "core/model3d/TModel.h"

namespace VO50 {

// One drawn occurrence of a model: its own world transform, its own
// animation instances and its own copy of the model's mesh entries, whose
// effect chains it may change without touching the model or other
// instances. Not an asset. Main thread.
class TModelInstance : public std::enable_shared_from_this<TModelInstance> {
public:
    using TModelMeshData = TModel::TModelMeshData;

    virtual ~TModelInstance() = default;

    // An instance of TModel::Get(name, load). Empty for an empty name; any
    // other name gives an instance, also when there is no such model (it
    // draws nothing). Making one reads the model's entries, so a container
    // still loading is waited for.
    static std::shared_ptr<TModelInstance> Create(const str& name, bool load = false);

    // The model's name (a proxy's whole name); empty without a model.
    virtual const str& GetName() const = 0;
    // Played on this instance; handed to the model on every draw.
    virtual TZvLinkList<std::shared_ptr<T3dAnimationInstance>>& GetAnimations() = 0;
    // The world matrix (renderer convention), writable.
    virtual TMat4& GetTransform() = 0;
    virtual void GetBoneTransform(TMat4& out, int bone) = 0;
    virtual void Draw() = 0;
    // False when an entry for that mesh name is there already.
    virtual bool AddMeshData(const TModelMeshData& entry) = 0;
    // Removes the first entry for that mesh name; false when there is none.
    virtual bool RemoveMeshData(const str& meshName) = 0;
    virtual TZvLinkList<TModelMeshData>& GetMeshData() = 0;
    // The first entry for that mesh name, or null.
    virtual TModelMeshData* FindMeshData(const str& meshName) = 0;
};

class TModelInstanceImpl : public TModelInstance {
public:
    // Copies the model's entries (each effect chain cloned link by link) and
    // its transform; an empty model leaves the identity and no entries.
    explicit TModelInstanceImpl(const std::shared_ptr<TModel>& model);

    const str& GetName() const override;
    TZvLinkList<std::shared_ptr<T3dAnimationInstance>>& GetAnimations() override { return mAnimations; }
    TMat4& GetTransform() override { return mTransform; }
    void GetBoneTransform(TMat4& out, int bone) override;
    void Draw() override;
    bool AddMeshData(const TModelMeshData& entry) override;
    bool RemoveMeshData(const str& meshName) override;
    TZvLinkList<TModelMeshData>& GetMeshData() override { return mMeshData; }
    TModelMeshData* FindMeshData(const str& meshName) override;

    const std::shared_ptr<TModel>& GetModel() const { return mModel; }

private:
    TZvLinkList<std::shared_ptr<T3dAnimationInstance>> mAnimations;
    TMat4 mTransform;
    std::shared_ptr<TModel> mModel;
    TZvLinkList<TModelMeshData> mMeshData;
};

// A copy of the chain that starts at effect, in order and at full length.
std::shared_ptr<TEffect> CloneEffectChain(const std::shared_ptr<TEffect>& effect);

}  // namespace VO50
