#pragma once

#include <memory>

#include "core/model3d/TContainerFile.h"

namespace VO50 {

// The lists every scene file kind keeps, in the order its reader added the
// objects; never sorted. The container owns its objects; the asset cache
// holds them weakly. Lists are filled on the loader thread by Process and
// read on the main thread after the load (see TContainerFile).
class TContainerFileImpl : public TContainerFile {
public:
    TContainerFileImpl() = default;
    ~TContainerFileImpl() override;

    static TTypeId TypeId();
    const char* GetClassName() const override { return "TContainerFileImpl"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TContainerFile::IsClass(id); }

    bool Process() override = 0;

    TCameraList& GetCameras() override;
    TMeshList& GetMeshes() override;
    TModelList& GetModels() override;
    TAnimationList& GetAnimations() override;
    std::shared_ptr<TCamera> FindCamera(const str& name) override;
    std::shared_ptr<TMesh> FindMesh(const str& name) override;
    std::shared_ptr<TModel> FindModel(const str& name) override;
    std::shared_ptr<TAnimation> FindAnimation(const str& name) override;
    std::shared_ptr<TAsset> FindAsset(const str& selector) override;

    // The file name cut at the first "?" and then the first "<", without a
    // trailing ".dae" and then a trailing ".p3d" (case kept): models/chair.p3d
    // gives models/chair. Contained objects are cached as base "<" name ">".
    str BaseAssetName() const;
    // Caches every object (cameras, meshes, models, animations, each list in
    // order) under its base name; a later object wins a shared name.
    void RegisterContents();

protected:
    // Loads (waiting) a container still in state 0.
    void LoadIfNeeded();
    // Drops everything read before, so a container read again does not hold
    // its objects twice.
    void ClearContents();

    // Destroyed in reverse: animations, models, meshes, cameras.
    TCameraList mCameras;
    TMeshList mMeshes;
    TModelList mModels;
    TAnimationList mAnimations;
};

}  // namespace VO50
