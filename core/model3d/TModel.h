#pragma once

#include <functional>
#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/TMat.h"
#include "core/foundation/TZvLinkList.h"
#include "core/foundation/str.h"

namespace VxProtoBuf {
class Model;
}

namespace VO50 {

class TContainerFile;
class TEffect;
class TMesh;
class T3dAnimationInstance;

using T3dAnimationInstanceList = TZvList<std::shared_ptr<T3dAnimationInstance>>;

// A drawable 3D model inside a scene container, found by its name. A model
// does not draw on its own account: the caller (a model instance) hands it
// the mesh entries, the animation instances and the world matrix. Models are
// built on the loader thread and used on the main thread once their
// container has loaded.
class TModel : public TAsset {
public:
    // One mesh of a model. Copying shares the mesh and the effect chain.
    struct TModelMeshData {
        TModelMeshData() = default;
        explicit TModelMeshData(const std::shared_ptr<TMesh>& m) : mesh(m), flag(true) {}

        std::shared_ptr<TMesh> mesh;
        // Node identifier of the bone the mesh is rigidly attached to; empty
        // for none.
        str attachment;
        // First effect of the chain the mesh is drawn with; may be empty.
        std::shared_ptr<TEffect> effect;
        // Kept and written back; no drawing code reads it.
        bool flag = false;
    };
    using TMeshDataList = TZvList<TModelMeshData>;

    explicit TModel(const str& name) : mName(name) {}

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TModel"; }
    // TModel and TAsset, else what the model stands for answers.
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return id == TypeId() || id == TAsset::TypeId(); }

    // The model for "<file><<model>>": the text before the last "<" names the
    // container, the text up to the last ">" the model. A container already
    // loaded answers its model (maybe none); one not loaded gives a proxy
    // unless load is set, which waits for it. Empty for a name without a
    // well-formed angle-bracket part or a container that cannot be had.
    static std::shared_ptr<TModel> Get(const str& name, bool load);

    // The model this one stands for; empty for every model but a proxy.
    virtual std::shared_ptr<TModel> GetProxied() { return {}; }
    // The model's own transform (renderer convention), writable.
    virtual TMat4& GetTransform() = 0;
    // Draws the given entries posed by the animation instances, with the
    // world matrix set to the transform; the renderer's world matrix is put
    // back afterwards. Main thread, inside a 3D block.
    virtual void Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations,
                      const TMat4& transform) = 0;
    // The matrix of a bone under the animations: the identity here.
    virtual void GetBoneMatrix(TMat4& out, int bone, T3dAnimationInstanceList& animations);
    // The model's own entries, in the order they were read.
    virtual TMeshDataList& GetMeshes() = 0;
    // The first entry whose mesh has that name; null when none.
    virtual TModelMeshData* FindMesh(const str& name) = 0;
    virtual void ToMessage(VxProtoBuf::Model* message) = 0;

    const str& GetName() const { return mName; }

private:
    str mName;
};

// Entry lists are never sorted by the engine; a sort asked for orders them
// by their meshes' addresses.
template <>
struct TZvListLess<TModel::TModelMeshData> {
    bool operator()(const TModel::TModelMeshData& a, const TModel::TModelMeshData& b) const {
        return std::less<const void*>()(a.mesh.get(), b.mesh.get());
    }
};

template <class T>
class TProxy;

// Stands in for a model whose container was not loaded when it was asked
// for. Resolves once, at first use (loading the container and waiting when
// needed); the load state is the resolution state: 0 open, 1 resolved,
// 2 failed. Never cached, never queued. Main thread.
template <>
class TProxy<TModel> : public TModel {
public:
    TProxy(const std::shared_ptr<TContainerFile>& container, const str& name);

    // The resolved model, or empty.
    std::shared_ptr<TModel> Resolve();

protected:
    std::shared_ptr<TContainerFile> mContainer;
    std::shared_ptr<TModel> mProxied;
};

class TProxyModel : public TProxy<TModel> {
public:
    using TProxy<TModel>::TProxy;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TProxyModel"; }
    // TProxyModel, TModel and TAsset without resolving; anything else
    // resolves and asks the model.
    bool IsClass(TTypeId id) const override { return id == TypeId() || TModel::IsClass(id); }
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // Proxies never load: logged, false.
    bool Process() override;
    std::shared_ptr<TModel> GetProxied() override;
    // Unresolved: the identity, nothing drawn, an empty list, no mesh.
    TMat4& GetTransform() override;
    void Draw(TMeshDataList& entries, T3dAnimationInstanceList& animations, const TMat4& transform) override;
    TMeshDataList& GetMeshes() override;
    TModelMeshData* FindMesh(const str& name) override;
    void ToMessage(VxProtoBuf::Model* message) override;
};

}  // namespace VO50
