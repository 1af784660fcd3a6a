/*
 * Both steps have empty bodies, keep no state and need no order.
 */
#include "core/engine/EngineStandIns.h"

namespace VO50 {

void CreateSoundManager() {}
void DeleteSoundManager() {}

}  // namespace VO50
