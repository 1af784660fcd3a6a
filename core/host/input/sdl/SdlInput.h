#pragma once

#include <cstdint>

#include "core/host/input/InputEvent.h"

union SDL_Event;

namespace VO50::host {

// The InputEvent of an SDL event; false for events that are not input.
// Pointer positions are window coordinates multiplied by scaleX and scaleY
// (back-buffer pixels per window unit).
bool ToInputEvent(const SDL_Event& event, float scaleX, float scaleY, InputEvent& out);

// KeyState bits of an SDL modifier state.
uint32_t KeyStateOf(uint32_t sdlKeymod);

}  // namespace VO50::host
