/*
 * Tells whether a named image of the top modal window has its texture, and runs scripted asset
 * loaders, one per file and list. mLoaders owns them, while mStartedLoaders holds plain pointers
 * to those started since the last LoaderReset.
 */
#include <algorithm>
#include <memory>

#include "core/script/assets/TAssetLoader.h"
#include "core/script/windows/TImage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"

// The window script's image query and its scripted asset loaders.

namespace VO50 {

bool TWindowScript::ImageLoaded(str name) {
    TWindowManager* manager = TWindowManager::Instance();
    TModalWindow* top = manager ? manager->GetTopModal() : nullptr;
    TImage* image = WindowCast<TImage>(top ? top->FindChild(name, -1) : nullptr);
    return image && image->GetTexture();
}

void TWindowScript::LoaderReset() {
    // The loaders themselves stay in mLoaders, so a later Load reuses them.
    mStartedLoaders.clear();
}

void TWindowScript::Load(str file, str list) {
    const str key = file + ":" + list;
    // The first use of a key inserts a null slot, which is filled next.
    std::unique_ptr<TAssetLoader>& slot = mLoaders[key];
    if (!slot) slot = std::make_unique<TAssetLoader>();
    TAssetLoader* loader = slot.get();
    // Loading the same pair again must not list its loader twice.
    if (std::find(mStartedLoaders.begin(), mStartedLoaders.end(), loader) == mStartedLoaders.end())
        mStartedLoaders.push_back(loader);
    loader->RunScript(file, list);
    loader->Start();
}

void TWindowScript::Unload(str file, str list) {
    const auto it = mLoaders.find(file + ":" + list);
    if (it == mLoaders.end()) return;
    // The started list holds no loader that is gone.
    mStartedLoaders.erase(std::remove(mStartedLoaders.begin(), mStartedLoaders.end(), it->second.get()),
                          mStartedLoaders.end());
    mLoaders.erase(it);
}

}  // namespace VO50
