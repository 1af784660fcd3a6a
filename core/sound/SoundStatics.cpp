#include "core/sound/SoundStatics.h"

#include <memory>

#include "core/sound/TSoundDataSource.h"

namespace VO50 {

namespace {

// Built in this order by static initialisation and destroyed in reverse at
// exit: the staging block goes first.
TSoundDataSourceRegistry gRegistry;
std::unique_ptr<uint8_t[]> gStagingBlock(new uint8_t[kSoundBufferBytes]);

}  // namespace

TSoundDataSourceRegistry& GetSoundDataSourceRegistry() {
    return gRegistry;
}

uint8_t* GetSoundStagingBlock() {
    return gStagingBlock.get();
}

}  // namespace VO50
