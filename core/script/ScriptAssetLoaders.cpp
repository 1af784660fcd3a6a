/*
 * Makes the asset manager load "lua" assets through LoadScriptCode, with the default search path
 * and compile errors not passed back.
 */
#include "core/script/ScriptAssetLoaders.h"

#include "core/foundation/TAssetManager.h"
#include "core/script/TScriptCode.h"

namespace VO50 {

void RegisterScriptAssetLoaders() {
    TAssetManager::RegisterLoader("lua", [](const str& file) -> std::shared_ptr<TAsset> {
        return LoadScriptCode(file, str(), nullptr);
    });
}

}  // namespace VO50
