#pragma once

#include <cstddef>
#include <cstdint>

namespace VO50 {

// The built-in 32x32 arrow cursor (a PNG image in the program).
extern const uint8_t kSystemCursorPng[];
extern const size_t kSystemCursorPngSize;

// Registers the built-in cursor as the memory file "__systemcursor__.png"
// unless that name already resolves (content may bring its own).
void RegisterSystemCursorImage();

}  // namespace VO50
