/*
 * Registers the "lua" loader with the asset manager and gives TAssetLoader its atlas maker. Each
 * atlas made for a group is a TTextureAtlas behind a thin adapter that forwards image names, the
 * start of the build and its progress.
 */
#include "core/script/assets/ScriptAssetLoaders.h"

#include <memory>

#include "core/foundation/TAssetManager.h"
#include "core/render/TTextureAtlas.h"
#include "core/script/assets/TAssetLoader.h"
#include "core/script/lua/TScriptCode.h"

namespace VO50 {

namespace {

// The scripted loader's view of a texture atlas.
class TLoaderTextureAtlas : public TLoaderAtlas {
public:
    explicit TLoaderTextureAtlas(std::shared_ptr<TTextureAtlas> atlas) : mAtlas(std::move(atlas)) {}
    void AddImage(const str& name) override { mAtlas->AddImage(name); }
    void Start() override { mAtlas->Start(false); }
    float GetProgress() override { return mAtlas->GetProgress(); }

private:
    std::shared_ptr<TTextureAtlas> mAtlas;
};

}  // namespace

void RegisterScriptAssetLoaders() {
    TAssetManager::RegisterLoader("lua", [](const str& file) -> std::shared_ptr<TAsset> {
        return LoadScriptCode(file, str(), nullptr);
    });
    TAssetLoader::SetAtlasMaker([](const str& name) -> std::shared_ptr<TLoaderAtlas> {
        std::shared_ptr<TTextureAtlas> atlas = TTextureAtlas::Create(name);
        // Null makes TAssetLoader::EndAtlas move the group's names to the plain load list, so the
        // images still load one by one.
        if (!atlas) return nullptr;
        return std::make_shared<TLoaderTextureAtlas>(std::move(atlas));
    });
}

}  // namespace VO50
