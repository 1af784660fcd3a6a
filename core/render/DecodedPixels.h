#pragma once

#include <cstddef>
#include <cstdint>

#include "core/render/ImageCodecs.h"

namespace VO50 {

// Shared by the image loaders (not part of the public interface).

// True when both sides are 1..maxSide (at most kMaxImageSide) and the image
// has at most kMaxImagePixels; logs the refusal with the loader's name and
// the file name otherwise.
bool CheckImageSize(uint64_t width, uint64_t height, const char* loader, const char* name,
                    uint32_t maxSide = kMaxImageSide);

// Records a block a loader is about to allocate (its pixel block, libpng's
// own allocations). TakeLargestDecodeAllocation returns the largest since
// the last call on this thread and starts again: tests use it to show that a
// refusal came before a large allocation.
void NoteDecodeAllocation(size_t bytes);
size_t TakeLargestDecodeAllocation();

// A block of width x height engine pixels from the one allocator that
// FreeDecodedPixels releases, not cleared (the decoders write every pixel); null when the sides are not
// allowed or memory is short (logged). Never throws.
uint32_t* AllocateDecodedPixels(uint32_t width, uint32_t height, const char* loader, const char* name);

}  // namespace VO50
