/*
 * Queues a scene's image and animation files on a batch loader, and keeps a list of pictures whose
 * loading is held back. A cursor moves through that list as pictures are let go, a few per call.
 */
#include "lib/adventure/ScenePreloader.h"

#include "core/render/TSurfaceTexture.h"
#include "core/script/assets/TAssetLoader.h"
#include "lib/adventure/GameplayEntityList.h"

namespace zvlib {

ScenePreloader::ScenePreloader() = default;

ScenePreloader::~ScenePreloader() {
    // Comes first because the texture class may still point at mHeld, which is about to be
    // destroyed.
    HoldPictures(false);
    // The place is left: what it never showed is not loaded now. A picture
    // that outlives it loads when next used, as any other.
    for (size_t i = mHeldCursor; i < mHeld.size(); ++i)
        if (auto texture = mHeld[i].lock()) texture->DropHold();
}

void ScenePreloader::Start(GameplayEntityList& entityList) {
    mLoader = std::make_shared<VO50::TAssetLoader>();
    entityList.CollectImageNames(mImageNames);
    entityList.CollectAnimationNames(mAnimationNames);
    // The scene's own pictures go first, whatever else is held.
    for (const str& name : mImageNames)
        if (auto texture = VO50::TSurfaceTexture::GetSurfaceTexture(VO50::TTexture::Find(name)))
            texture->ReleaseHeld();
    for (const str& name : mImageNames) mLoader->AddFile(name);
    for (const str& name : mAnimationNames) mLoader->AddFile(name);
    mLoader->Start();
}

float ScenePreloader::Progress() const {
    return mLoader ? mLoader->Progress() : 1.0f;
}

void ScenePreloader::HoldPictures(bool on) {
    // Turning off clears the hold only if it is this object's own, so another preloader's stays in
    // force.
    if (on)
        VO50::TSurfaceTexture::SetLoadHold(&mHeld);
    else if (VO50::TSurfaceTexture::GetLoadHold() == &mHeld)
        VO50::TSurfaceTexture::SetLoadHold(nullptr);
}

int ScenePreloader::ReleaseHeld(int count) {
    int sent = 0;
    while (sent < count && mHeldCursor < mHeld.size()) {
        // Pictures that are gone, or that Start already released, are passed over without using up
        // count.
        std::shared_ptr<VO50::TSurfaceTexture> texture = mHeld[mHeldCursor++].lock();
        if (texture && texture->ReleaseHeld()) ++sent;
    }
    if (mHeldCursor == mHeld.size()) {
        mHeld.clear();
        mHeldCursor = 0;
    }
    return sent;
}

int ScenePreloader::HeldCount() const {
    int held = 0;
    // Start releases pictures without moving the cursor, so entries after it must still be asked
    // whether they are held.
    for (size_t i = mHeldCursor; i < mHeld.size(); ++i)
        if (auto texture = mHeld[i].lock())
            if (texture->IsHeld()) ++held;
    return held;
}

}  // namespace zvlib
