#pragma once

#include "core/platform/TPlatformHooks.h"

namespace VO50 {

// The facade's start-up and shutdown steps that reach the renderer, the
// window system and sound.
TPlatformHooks MakeEngineHooks();

}  // namespace VO50
