#pragma once

#include <memory>

#include "core/model3d/TModel.h"

namespace VO50 {

class TSkeleton;

// A named list of mesh entries and a transform, complete from construction.
// Draw uses the entries and transform it is given (an instance's copies),
// not the model's own.
class TModelImpl : public TModel {
public:
    TModelImpl(const str& name, TMeshDataList& entries, const TMat4& transform);

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TModelImpl"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TModel::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    bool Process() override { return GetState() == kLoaded; }
    TMat4& GetTransform() override;
    // Each entry with its effect, at the given world matrix; the animations
    // and attachments are not used here.
    void Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations, const TMat4& transform) override;
    TMeshDataList& GetMeshes() override;
    TModelMeshData* FindMesh(const str& name) override;
    void ToMessage(VxProtoBuf::Model* message) override;

protected:
    void LoadIfNeeded();

    TZvLinkList<TModelMeshData> mEntries;
    TMat4 mTransform;
};

// A model with its own copy of a skeleton (possibly none). Each draw poses
// the copy from the animation instances it is given, skins its skin meshes
// and draws bone-attached meshes through their bone's matrix, so instances
// sharing the model never see each other's poses.
class TSkinnedModel : public TModelImpl {
public:
    TSkinnedModel(const str& name, const std::shared_ptr<TSkeleton>& skeleton, TMeshDataList& entries,
                  const TMat4& transform);
    ~TSkinnedModel() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TSkinnedModel"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TModelImpl::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // Without a skeleton exactly as TModelImpl.
    void Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations, const TMat4& transform) override;
    // The skeleton first, then as TModelImpl.
    void ToMessage(VxProtoBuf::Model* message) override;

    const std::shared_ptr<TSkeleton>& GetSkeleton() const { return mSkeleton; }

private:
    std::shared_ptr<TSkeleton> mSkeleton;
};

// The mesh cached as base "<" name ">" (no loading), when it is a mesh.
std::shared_ptr<TMesh> FindContainerMesh(const str& baseName, const str& meshName);
// The entries of a Model message: each names a mesh of the same file, which
// must be cached already (entries naming none are left out); the effect chain
// is read by the renderer's effect reader; the attachment is not read.
void MeshEntriesFromMessage(const str& baseName, const VxProtoBuf::Model& message,
                            TModel::TMeshDataList& entries);
// A skinned model, cached as base "<" name ">"; empty for a message without
// a skeleton or whose skeleton is refused (logged by the skeleton reader).
std::shared_ptr<TSkinnedModel> ModelFromMessage(const str& baseName, const VxProtoBuf::Model& message);

}  // namespace VO50
