#include "core/engine/EngineStandIns.h"

namespace VO50 {

void CreateSoundManager() {}
void DeleteSoundManager() {}
void CreatePortalHandler(const str&) {}

}  // namespace VO50
