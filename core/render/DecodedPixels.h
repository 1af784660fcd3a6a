#pragma once

#include <cstdint>

namespace VO50 {

// Shared by the image loaders (not part of the public interface).

// True when both sides are 1..kMaxImageSide; logs the refusal with the
// loader's name and the file name otherwise.
bool CheckImageSize(uint64_t width, uint64_t height, const char* loader, const char* name);

// A zeroed block of width x height engine pixels from the one allocator that
// FreeDecodedPixels releases; null when the sides are not allowed or memory
// is short (logged). Never throws.
uint32_t* AllocateDecodedPixels(uint32_t width, uint32_t height, const char* loader, const char* name);

}  // namespace VO50
