#include "core/model3d/TContainerFile.h"

#include <string_view>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TDaeFile.h"
#include "core/model3d/TP3dFile.h"

namespace VO50 {

TTypeId TContainerFile::TypeId() {
    return reinterpret_cast<TTypeId>(&TContainerFile::TypeId);
}

std::shared_ptr<TContainerFile> TContainerFile::Get(const str& name, bool load) {
    TAssetManager* manager = TAssetManager::Instance();
    // Only a container answers from the cache; another kind cached under the
    // name counts as not found.
    if (manager)
        if (std::shared_ptr<TAsset> cached = manager->FindAsset(name);
            cached && cached->IsClass(TContainerFile::TypeId())) {
            if (load && cached->GetState() == kNotLoaded) cached->LoadIfNotLoaded();
            return std::static_pointer_cast<TContainerFile>(cached);
        }

    // Anywhere in the name, case-sensitive; ".p3d" wins over ".dae".
    const std::string_view text(name.CStr(), size_t(name.ByteLength()));
    std::shared_ptr<TContainerFile> container;
    bool made = true;
    if (text.find(".p3d") != std::string_view::npos) {
        container = std::make_shared<TP3dFile>(name);
    } else if (text.find(".dae") != std::string_view::npos) {
        container = std::make_shared<TDaeFile>(name);
    } else {
        // The manager resolves the extension and comes back here with the
        // file's own name; what it finds is queued already.
        made = false;
        std::shared_ptr<TAsset> asset = manager ? manager->LoadAsset(name, load, false) : nullptr;
        if (!asset || !asset->IsClass(TContainerFile::TypeId())) return nullptr;
        container = std::static_pointer_cast<TContainerFile>(asset);
    }

    if (manager) manager->AddAsset(name, container, false);
    if (load) {
        if (container->GetState() == kNotLoaded) container->LoadIfNotLoaded();
    } else if (made) {
        container->QueueLoad(false);
    }
    return container;
}

}  // namespace VO50
