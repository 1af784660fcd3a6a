#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/host/gpu/GpuDevice.h"

namespace VO50::bench {

// An offscreen GL device of w x h; null (and the benchmark skipped with the
// reason) when none can be made.
std::unique_ptr<gpu::GpuDevice> MakeBenchGlDevice(benchmark::State& state, uint32_t w, uint32_t h);

// What the back end's 2D defaults give, set straight on the device: no
// lighting or depth, alpha blending, alpha test from 1, clamped linear
// sampling of texture, modulated alpha, an orthographic projection of the
// w x h screen and coloured vertices. The baseline of the drawing benchmarks.
void SetRaw2dStates(gpu::GpuDevice& device, gpu::GpuTexture* texture, uint32_t w, uint32_t h);

// Waits for the last frame by reading the back buffer, then reports frames
// per second.
void FinishFrames(benchmark::State& state, gpu::GpuDevice& device);

}  // namespace VO50::bench
