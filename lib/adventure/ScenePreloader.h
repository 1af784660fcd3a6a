#pragma once

#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {
class TAssetLoader;
class TSurfaceTexture;
}  // namespace VO50

namespace zvlib {

using VO50::str;

class GameplayEntityList;

// Loads a scene's files on the engine's loader thread before the scene is
// shown: the image and animation names that the scene's entities report
// in their present state go to a fresh batch loader. The owner polls the
// loader's progress once a frame. Main thread only.
//
// The pictures that scenes ask for while they are built can be held (not
// decoded) until a scene that shows them starts loading: a location opens
// with its first scene's pictures only, and the rest come a few a frame once
// it plays (ReleaseHeld), or at once when their scene is started first. The
// pictures of the animations they ask for are held with them (the batch
// loader sends those of the scene's animations on and waits for them).
class ScenePreloader {
public:
    ScenePreloader();
    ~ScenePreloader();
    ScenePreloader(const ScenePreloader&) = delete;
    ScenePreloader& operator=(const ScenePreloader&) = delete;

    // Replaces the loader, collects both name lists (duplicates kept),
    // queues the images, then the animations, and starts loading.
    void Start(GameplayEntityList& entityList);

    // While on, pictures asked for the first time on this thread are held.
    void HoldPictures(bool on);
    // Sends up to count held pictures to the loader, in the order they were
    // asked for; how many went.
    int ReleaseHeld(int count);
    // Held pictures still alive and waiting.
    int HeldCount() const;

    // Null until the first Start.
    VO50::TAssetLoader* GetLoader() const { return mLoader.get(); }
    // The loader's progress, 0 to 1; 1 without a loader.
    float Progress() const;
    const std::vector<str>& GetImageNames() const { return mImageNames; }
    const std::vector<str>& GetAnimationNames() const { return mAnimationNames; }

private:
    std::shared_ptr<VO50::TAssetLoader> mLoader;
    std::vector<str> mImageNames;
    std::vector<str> mAnimationNames;
    std::vector<std::weak_ptr<VO50::TSurfaceTexture>> mHeld;
    size_t mHeldCursor = 0;  // the entries before it were released or have gone
};

}  // namespace zvlib
