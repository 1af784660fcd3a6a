#pragma once

#include <memory>

#include "core/foundation/TAssetContainer.h"
#include "core/foundation/TZvLinkList.h"
#include "core/foundation/str.h"

namespace VO50 {

// The kinds a scene holds; the model library and the renderer define them.
class TCamera;
class TMesh;
class TModel;
class TAnimation;

// Base of scene container files (3D scenes holding cameras, meshes, models
// and animations). The file kinds (".p3d", ".dae") live beside it and are
// registered as loaders of their extensions; the asset manager asks a
// container for an object by selector through TAssetContainer.
//
// The lists are filled by the container's load step on the loader thread and
// read on the main thread once the load is over: each Get... operation loads
// a container still in state 0 first (waiting), and answers a loaded or
// failed one with whatever it holds. Searches compare the whole name exactly
// and answer the first match in list order, empty when none matches.
class TContainerFile : public TAssetContainer {
public:
    using TCameraList = TZvLinkList<std::shared_ptr<TCamera>>;
    using TMeshList = TZvLinkList<std::shared_ptr<TMesh>>;
    using TModelList = TZvLinkList<std::shared_ptr<TModel>>;
    using TAnimationList = TZvLinkList<std::shared_ptr<TAnimation>>;

    static TTypeId TypeId();

    // The container of a scene file name, from the asset cache or made anew
    // (a name holding ".p3d" makes a P3D file, else one holding ".dae" a
    // COLLADA file, else the asset manager resolves the name). With load set
    // the container is loaded before it is returned, else it is queued. Empty
    // when nothing was found or what was found is no container. Defined by
    // TContainerFile.cpp, beside the file kinds.
    static std::shared_ptr<TContainerFile> Get(const str& name, bool load);

    const char* GetClassName() const override { return "TContainerFile"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAssetContainer::IsClass(id); }

    virtual const str& GetFileName() const = 0;
    virtual TCameraList& GetCameras() = 0;
    virtual TMeshList& GetMeshes() = 0;
    virtual TModelList& GetModels() = 0;
    virtual TAnimationList& GetAnimations() = 0;
    virtual std::shared_ptr<TCamera> FindCamera(const str& name) = 0;
    virtual std::shared_ptr<TMesh> FindMesh(const str& name) = 0;
    virtual std::shared_ptr<TModel> FindModel(const str& name) = 0;
    virtual std::shared_ptr<TAnimation> FindAnimation(const str& name) = 0;
    // The first contained object named by the selector, given with its angle
    // brackets as in "<hero>" (a bare name is taken as it is): cameras,
    // meshes, models, then animations; empty when none matches.
    std::shared_ptr<TAsset> FindAsset(const str& selector) override = 0;
};

}  // namespace VO50
