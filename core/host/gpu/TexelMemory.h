#pragma once

#include <cstddef>

namespace VO50::gpu {

// Memory for pictures: decoded images and the texels textures keep. A block
// of kTexelMappingBytes or more is a mapping of its own, so that freeing it
// gives it back to the system at once: from the heap, a picture decoded on a
// worker thread would leave its pages resident in that thread's arena (the
// allocator keeps the top of an arena up to its trim threshold, and trims
// only the main heap on request). Null when memory is short. Any thread.
void* AllocateTexelMemory(size_t bytes, bool zeroed);
// Frees a block from AllocateTexelMemory; null is ignored. Any thread.
void FreeTexelMemory(void* block);

inline constexpr size_t kTexelMappingBytes = 256u << 10;

}  // namespace VO50::gpu
