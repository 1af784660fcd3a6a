#include "core/engine/EngineStandIns.h"

namespace VO50 {

void CreatePortalHandler(const str&) {}
void ShutdownModelLibrary() {}

}  // namespace VO50
