#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/host/gpu/GpuDevice.h"
#include "core/render/TTexture.h"

namespace VO50::bench {

// A loaded side x side texture of 8-pixel checks, half of them half
// transparent, on the device; draws through the renderer and the device.
class CheckerTexture : public TTexture {
public:
    CheckerTexture(gpu::GpuDevice& device, unsigned side);
    bool Lock(uint32_t**, int*, int) override { return false; }
    void Unlock() override {}
    unsigned GetWidth() const override { return mSide; }
    unsigned GetHeight() const override { return mSide; }
    bool IsRenderTarget() const override { return false; }
    gpu::GpuTexture* GetDeviceTexture() override { return mTexture.get(); }
    void GetSurfaceSize(unsigned* w, unsigned* h) const override { *w = *h = mSide; }

private:
    unsigned mSide;
    std::unique_ptr<gpu::GpuTexture> mTexture;
};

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
