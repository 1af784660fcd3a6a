#include "core/engine/EngineStandIns.h"

namespace VO50 {

void CreatePortalHandler(const str&) {}

}  // namespace VO50
