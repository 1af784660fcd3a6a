/*
 * Holds the contents common to scene files and gives access to them by list, by name and through
 * the asset cache. A lookup goes through a getter, which first loads a container not yet loaded,
 * and then scans the list from its start. Registration works the other way: it publishes objects
 * already in the lists under names built from the file name.
 */
#include "core/model3d/TContainerFileImpl.h"

#include <string_view>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TCamera.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModel.h"
#include "core/render/TAnimation.h"

namespace VO50 {

namespace {

// The first element whose name is exactly the given one.
template <class T>
std::shared_ptr<T> FindNamed(TZvLinkList<std::shared_ptr<T>>& list, const str& name) {
    IteratorHolder<std::shared_ptr<T>> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return nullptr;
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<T>& object = *it->Get();
        // Empty pointers in the list are passed over. The result is a shared pointer of its own,
        // so the object outlives a later clearing of the list.
        if (object && object->GetName().Equals(name)) return object;
    }
    return nullptr;
}

// Builds the key from base and object name: base models/chair and a mesh named seat give
// models/chair<seat>.
template <class T>
void RegisterAll(TAssetManager& manager, const str& base, TZvLinkList<std::shared_ptr<T>>& list) {
    IteratorHolder<std::shared_ptr<T>> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return;
    for (; !it->Equals(*end); it->Next()) {
        const std::shared_ptr<T>& object = *it->Get();
        if (object) manager.AddAsset(base + "<" + object->GetName() + ">", object, false);
    }
}

}  // namespace

TContainerFileImpl::~TContainerFileImpl() {
    mAnimations.Clear();
    mModels.Clear();
    mMeshes.Clear();
    mCameras.Clear();
}

TTypeId TContainerFileImpl::TypeId() {
    return reinterpret_cast<TTypeId>(&TContainerFileImpl::TypeId);
}

void TContainerFileImpl::LoadIfNeeded() {
    if (GetState() == kNotLoaded) LoadIfNotLoaded();
}

// Releases only the container's own references; an object that a caller still holds stays alive.
void TContainerFileImpl::ClearContents() {
    mAnimations.Clear();
    mModels.Clear();
    mMeshes.Clear();
    mCameras.Clear();
}

TContainerFile::TCameraList& TContainerFileImpl::GetCameras() {
    LoadIfNeeded();
    return mCameras;
}

TContainerFile::TMeshList& TContainerFileImpl::GetMeshes() {
    LoadIfNeeded();
    return mMeshes;
}

TContainerFile::TModelList& TContainerFileImpl::GetModels() {
    LoadIfNeeded();
    return mModels;
}

TContainerFile::TAnimationList& TContainerFileImpl::GetAnimations() {
    LoadIfNeeded();
    return mAnimations;
}

std::shared_ptr<TCamera> TContainerFileImpl::FindCamera(const str& name) {
    // The getter, not the bare list, is used here because it waits for the load; searching
    // mCameras directly could miss everything in a container not yet read.
    return FindNamed(GetCameras(), name);
}

std::shared_ptr<TMesh> TContainerFileImpl::FindMesh(const str& name) {
    return FindNamed(GetMeshes(), name);
}

std::shared_ptr<TModel> TContainerFileImpl::FindModel(const str& name) {
    return FindNamed(GetModels(), name);
}

std::shared_ptr<TAnimation> TContainerFileImpl::FindAnimation(const str& name) {
    return FindNamed(GetAnimations(), name);
}

std::shared_ptr<TAsset> TContainerFileImpl::FindAsset(const str& selector) {
    // "<name>" as the asset manager hands it; text after the ">" is ignored.
    str name = selector;
    const std::string_view v(selector.CStr(), size_t(selector.ByteLength()));
    if (!v.empty() && v.front() == '<') {
        const size_t close = v.find('>');
        // For "<hero>" the bracket closes at index 5, so 4 characters from index 1 give "hero".
        // Without a closing bracket the rest of the text is the name.
        const std::string_view inner =
            v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        name = str::FromBytes(inner.data(), int(inner.size()));
    }
    // The order settles names shared between kinds: a camera and a mesh both called "hero" answer
    // with the camera.
    if (std::shared_ptr<TAsset> camera = FindCamera(name)) return camera;
    if (std::shared_ptr<TAsset> mesh = FindMesh(name)) return mesh;
    if (std::shared_ptr<TAsset> model = FindModel(name)) return model;
    return FindAnimation(name);
}

str TContainerFileImpl::BaseAssetName() const {
    std::string_view v(GetFileName().CStr(), size_t(GetFileName().ByteLength()));
    // When the mark is absent, find gives npos and substr keeps the whole text, so no separate
    // test is needed.
    v = v.substr(0, v.find('?'));
    v = v.substr(0, v.find('<'));
    const auto dropEnding = [&v](std::string_view ending) {
        if (v.size() >= ending.size() && v.substr(v.size() - ending.size()) == ending)
            v.remove_suffix(ending.size());
    };
    // Each ending is dropped at most once and in this order: "a.p3d.dae" becomes "a", but
    // "a.dae.p3d" becomes "a.dae".
    dropEnding(".dae");
    dropEnding(".p3d");
    return str::FromBytes(v.data(), int(v.size()));
}

void TContainerFileImpl::RegisterContents() {
    TAssetManager* manager = TAssetManager::Instance();
    if (!manager) return;
    const str base = BaseAssetName();
    // Uses the lists directly, as the getters could start a load; the reader must therefore have
    // filled them before this call.
    RegisterAll(*manager, base, mCameras);
    RegisterAll(*manager, base, mMeshes);
    RegisterAll(*manager, base, mModels);
    RegisterAll(*manager, base, mAnimations);
}

}  // namespace VO50
