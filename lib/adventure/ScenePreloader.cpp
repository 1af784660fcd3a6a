#include "lib/adventure/ScenePreloader.h"

#include "core/script/assets/TAssetLoader.h"
#include "lib/adventure/GameplayEntityList.h"

namespace zvlib {

ScenePreloader::ScenePreloader() = default;
ScenePreloader::~ScenePreloader() = default;

void ScenePreloader::Start(GameplayEntityList& entityList) {
    mLoader = std::make_shared<VO50::TAssetLoader>();
    entityList.CollectImageNames(mImageNames);
    entityList.CollectAnimationNames(mAnimationNames);
    for (const str& name : mImageNames) mLoader->AddFile(name);
    for (const str& name : mAnimationNames) mLoader->AddFile(name);
    mLoader->Start();
}

float ScenePreloader::Progress() const {
    return mLoader ? mLoader->Progress() : 1.0f;
}

}  // namespace zvlib
