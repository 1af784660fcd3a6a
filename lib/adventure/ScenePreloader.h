#pragma once

#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {
class TAssetLoader;
}

namespace zvlib {

using VO50::str;

class GameplayEntityList;

// Loads a scene's files on the engine's loader thread before the scene is
// shown: the image and animation names that the scene's entities report
// in their present state go to a fresh batch loader. The owner polls the
// loader's progress once a frame. Main thread only.
class ScenePreloader {
public:
    ScenePreloader();
    ~ScenePreloader();
    ScenePreloader(const ScenePreloader&) = delete;
    ScenePreloader& operator=(const ScenePreloader&) = delete;

    // Replaces the loader, collects both name lists (duplicates kept),
    // queues the images, then the animations, and starts loading.
    void Start(GameplayEntityList& entityList);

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
};

}  // namespace zvlib
