#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// Start-up and shutdown steps of subsystems that are not here yet (the sound
// manager). Each does nothing until its subsystem lands; the entry calls
// them at their place in the order.

void CreateSoundManager();
void DeleteSoundManager();

}  // namespace VO50
