#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {

// Reads a whole file through the file layer, at most maxBytes. False when it
// cannot be opened or is larger.
bool ReadWholeFile(const str& file, int64_t maxBytes, std::vector<uint8_t>* out);

}  // namespace VO50
