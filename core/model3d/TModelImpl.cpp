/*
 * Keeps a model's mesh entries and transform, draws them and converts the model to and from its
 * protobuf message. On reading, ModelFromMessage builds the skeleton, gathers the entries whose
 * meshes are already in the asset cache, and registers the finished TSkinnedModel there. On
 * drawing, the caller hands in entries, animations and transform; TSkinnedModel first poses its
 * own skeleton and draws through it, while TModelImpl draws the meshes directly. Both put the
 * renderer's world matrix back afterwards.
 */
#include "core/model3d/TModelImpl.h"

#include "core/foundation/TAssetManager.h"
#include "core/model3d/ListWalk.h"
#include "core/model3d/P3dMessages.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TSkeleton.h"
#include "core/render/TEffect.h"
#include "core/render/TRenderer.h"
#include "p3d/model.pb.h"

namespace VO50 {

namespace {

str ModelText(const std::string& bytes) {
    return str::FromBytes(bytes.data(), int(bytes.size()));
}

}  // namespace

// ---------------------------------------------------------------- TModelImpl

TTypeId TModelImpl::TypeId() {
    return reinterpret_cast<TTypeId>(&TModelImpl::TypeId);
}

TModelImpl::TModelImpl(const str& name, TMeshDataList& entries, const TMat4& transform)
    : TModel(name), mTransform(transform) {
    WalkList(entries, [this](TModelMeshData& entry) { mEntries.PushBack(entry); });
    SetState(kLoaded);
}

void TModelImpl::LoadIfNeeded() {
    // Only the not-loaded state triggers loading; a failed model is not tried again here. The
    // constructor sets kLoaded, so this passes straight through unless the state is changed later.
    if (GetState() == kNotLoaded) LoadIfNotLoaded();
}

// Hands out the model's own matrix for writing. An instance copies it when it is made, so a later
// change reaches new instances but not existing ones.
TMat4& TModelImpl::GetTransform() {
    LoadIfNeeded();
    return mTransform;
}

TModel::TMeshDataList& TModelImpl::GetMeshes() {
    LoadIfNeeded();
    return mEntries;
}

TModel::TModelMeshData* TModelImpl::FindMesh(const str& name) {
    LoadIfNeeded();
    TModelMeshData* found = nullptr;
    // The callback returns false after a match to end the walk; if it went on, a later entry of
    // the same name would replace the first. The result points into mEntries and is good only
    // while that entry stays there.
    WalkList(mEntries, [&](TModelMeshData& entry) {
        if (entry.mesh && entry.mesh->GetName().Equals(name)) found = &entry;
        return found == nullptr;
    });
    return found;
}

void TModelImpl::Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations, const TMat4& transform) {
    LoadIfNeeded();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    const TMat4 saved = renderer->GetWorldMatrix();
    renderer->SetWorldMatrix(transform);
    WalkList(entries, [renderer](TModelMeshData& entry) {
        renderer->SetEffect(entry.effect);
        if (entry.mesh) entry.mesh->Draw();
    });
    renderer->SetWorldMatrix(saved);
}

void TModelImpl::ToMessage(VxProtoBuf::Model* message) {
    LoadIfNeeded();
    message->set_name(GetName().CStr(), size_t(GetName().ByteLength()));
    Mat4ToMessage(mTransform, message->mutable_transform());
    WalkList(mEntries, [message](TModelMeshData& entry) {
        VxProtoBuf::Model_MeshData* out = message->add_mesh_data();
        const str name = entry.mesh ? entry.mesh->GetName() : str();
        out->set_mesh(name.CStr(), size_t(name.ByteLength()));
        out->set_flag(entry.flag);
        out->set_bone(entry.attachment.CStr(), size_t(entry.attachment.ByteLength()));
        // Left unset without an effect, which is what MeshEntriesFromMessage tests with has_effect
        // when reading.
        if (entry.effect) entry.effect->ToMessage(out->mutable_effect());
    });
}

// ---------------------------------------------------------------- TSkinnedModel

TTypeId TSkinnedModel::TypeId() {
    return reinterpret_cast<TTypeId>(&TSkinnedModel::TypeId);
}

TSkinnedModel::TSkinnedModel(const str& name, const std::shared_ptr<TSkeleton>& skeleton,
                             TMeshDataList& entries, const TMat4& transform)
    : TModelImpl(name, entries, transform),
      // A copy of its own: posing never touches the caller's skeleton.
      mSkeleton(skeleton ? std::make_shared<TSkeleton>(*skeleton) : nullptr) {}

TSkinnedModel::~TSkinnedModel() {
    mSkeleton.reset();
}

void TSkinnedModel::Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations,
                         const TMat4& transform) {
    if (!mSkeleton) {
        TModelImpl::Draw(entries, animations, transform);
        return;
    }
    // The order matters: the animations set each bone's local pose, the update turns the poses
    // into world matrices, and DrawMesh below reads those. Both steps come before the renderer
    // check, so the animation instances advance even when nothing can be drawn.
    mSkeleton->ApplyAnimations(animations);
    mSkeleton->UpdateWorldMatrices();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    const TMat4 saved = renderer->GetWorldMatrix();
    renderer->SetWorldMatrix(transform);
    WalkList(entries, [this, renderer](TModelMeshData& entry) {
        renderer->SetEffect(entry.effect);
        mSkeleton->DrawMesh(entry.mesh, entry.attachment);
    });
    renderer->SetWorldMatrix(saved);
}

void TSkinnedModel::ToMessage(VxProtoBuf::Model* message) {
    if (mSkeleton) mSkeleton->ToMessage(message->mutable_skeleton());
    TModelImpl::ToMessage(message);
}

// ---------------------------------------------------------------- builders

std::shared_ptr<TMesh> FindContainerMesh(const str& baseName, const str& meshName) {
    TAssetManager* manager = TAssetManager::Instance();
    if (!manager) return nullptr;
    const std::shared_ptr<TAsset> asset = manager->FindAsset(baseName + "<" + meshName + ">");
    // The class test makes the unchecked cast below valid: models are cached under the same key
    // pattern, so the name may lead to something other than a mesh.
    if (!asset || !asset->IsClass(TMesh::TypeId())) return nullptr;
    return std::static_pointer_cast<TMesh>(asset);
}

void MeshEntriesFromMessage(const str& baseName, const VxProtoBuf::Model& message,
                            TModel::TMeshDataList& entries) {
    // Entries are appended in message order to whatever the list already holds. A name without a
    // cached mesh is passed over silently and does not fail the model.
    for (const VxProtoBuf::Model_MeshData& data : message.mesh_data()) {
        const std::shared_ptr<TMesh> mesh = FindContainerMesh(baseName, ModelText(data.mesh()));
        if (!mesh) continue;
        TModel::TModelMeshData entry(mesh);
        if (data.has_effect()) entry.effect = CreateEffectFromMessage(baseName, data.effect());
        entry.flag = data.flag();
        entries.PushBack(entry);
    }
}

std::shared_ptr<TSkinnedModel> ModelFromMessage(const str& baseName, const VxProtoBuf::Model& message) {
    if (!message.has_skeleton()) return nullptr;
    const std::shared_ptr<TSkeleton> skeleton = SkeletonFromMessage(baseName, message.skeleton());
    if (!skeleton) return nullptr;
    TZvLinkList<TModel::TModelMeshData> entries;
    MeshEntriesFromMessage(baseName, message, entries);
    const TMat4 transform = Mat4FromMessage(message.transform());
    const str name = ModelText(message.name());
    auto model = std::make_shared<TSkinnedModel>(name, skeleton, entries, transform);
    // Registration is optional: without an asset manager the caller still gets the model, but with
    // no entries, since FindContainerMesh then finds nothing.
    if (TAssetManager* manager = TAssetManager::Instance())
        manager->AddAsset(baseName + "<" + name + ">", model, false);
    return model;
}

}  // namespace VO50
