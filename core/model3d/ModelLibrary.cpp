/*
 * Connects scene files to the asset manager through one loader for both extensions, which returns
 * the container without waiting for its load, and releases protobuf's global data at shutdown.
 */
#include "core/model3d/ModelLibrary.h"

#include <google/protobuf/message_lite.h>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TContainerFile.h"

namespace VO50 {

void RegisterModelLoaders() {
    for (const char* extension : {"p3d", "dae"})
        TAssetManager::RegisterLoader(extension, [](const str& file) -> std::shared_ptr<TAsset> {
            return TContainerFile::Get(file, false);
        });
}

void ShutdownModelLibrary() {
    google::protobuf::ShutdownProtobufLibrary();
}

}  // namespace VO50
