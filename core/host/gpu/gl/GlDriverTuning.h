#pragma once

#include <cstdint>

namespace VO50::gpu {

// What the process does for a software GL driver (one that draws with the
// processor), before the driver loads: the first call decides, later calls
// change nothing. Settings the user made in the environment stay theirs.
//
// - Rasteriser threads (LP_NUM_THREADS, read by the driver as it loads):
//   none, the frames are drawn on the thread that flushes them, unless the
//   user's value is one the driver reads as a count: a number as strtol
//   reads one with base 0, whatever follows ("2", " 4", "+3", "0x10", "2x";
//   "-1" and counts past the driver's most ask for its most). The driver
//   takes any other value ("", " ", "abc") for unset and would start a
//   thread per core, so the process puts its own in its place. The
//   programs the process starts get the user's value
//   (host::EnvironmentForPrograms).
//   The software driver's threads sign each finished frame's fence after
//   letting it read as signalled: the thread that draws may then free the
//   fence (taking the frame's storage back for the next one) while the
//   rasteriser still wakes its waiters through it, which writes into freed
//   memory and can hang both threads for good.
// - The allocator (unless MALLOC_* or GLIBC_TUNABLES name its settings):
//   blocks below kMmapThresholdBytes come from the heap, and free memory at
//   the top of the heap is kept up to kTrimThresholdBytes, so that a driver
//   that frees and takes back its per-frame blocks (megabytes of vertices in
//   a busy frame) does not hand the pages back and fault them in again
//   every frame. The memory of pictures that went goes back to the system
//   through ReturnFreeMemory. These settings are the process's own (made
//   through mallopt, not the environment): a program it starts has none.
void TuneProcessForGl();

// The rasteriser threads the process asks of a software driver when the
// environment does not say.
inline constexpr uint32_t kRasteriserThreads = 0;

inline constexpr int kMmapThresholdBytes = 32 << 20;
inline constexpr int kTrimThresholdBytes = 32 << 20;

// Gives the free memory of the process's heaps back to the system (after a
// large release: the pictures of a place left behind). Takes a few
// milliseconds.
void ReturnFreeMemory();

}  // namespace VO50::gpu
