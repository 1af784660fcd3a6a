#pragma once

#include <cstdint>

namespace VO50::gpu {

// What the process does for a software GL driver (one that draws with the
// processor), before the driver loads: the first call decides, later calls
// change nothing. Settings the user made in the environment stay theirs.
//
// - Rasteriser threads (LP_NUM_THREADS, read by the driver as it loads),
//   when unset: as many as a frame of width x height pixels keeps busy,
//   SoftwareRasteriserThreads. A thread the frame cannot use costs a wake-up
//   every frame.
// - The allocator (unless MALLOC_* or GLIBC_TUNABLES name its settings):
//   blocks below kMmapThresholdBytes come from the heap, and free memory at
//   the top of the heap is kept up to kTrimThresholdBytes, so that a driver
//   that frees and takes back its per-frame blocks (megabytes of vertices in
//   a busy frame) does not hand the pages back and fault them in again
//   every frame. The memory of pictures that went goes back to the system
//   through ReturnFreeMemory.
void TuneProcessForGl(uint32_t width, uint32_t height);

// Rasteriser threads for frames of that many pixels on that many cores:
// about one per kPixelsPerThread, at least 1, at most half the cores and
// never more than kMaxThreads.
uint32_t SoftwareRasteriserThreads(uint64_t pixels, uint32_t cores);
inline constexpr uint64_t kPixelsPerThread = 400000;
inline constexpr uint32_t kMaxThreads = 4;

inline constexpr int kMmapThresholdBytes = 32 << 20;
inline constexpr int kTrimThresholdBytes = 32 << 20;

// Gives the free memory of the process's heaps back to the system (after a
// large release: the pictures of a place left behind). Takes a few
// milliseconds.
void ReturnFreeMemory();

}  // namespace VO50::gpu
