#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// Start-up and shutdown steps of subsystems that are not here yet (the portal
// wrappers). Each does nothing until its subsystem lands; the entry calls
// them at their place in the order.

// "msn", "zylom" or "aol": the portal's game-state handler.
void CreatePortalHandler(const str& portal);

}  // namespace VO50
