/*
 * Supplies the drawing benchmarks with a patterned texture, an offscreen device, fixed 2D state
 * and a closing frame rate. A benchmark makes the device first, since the texture is created on
 * it, then sets the state once before its timed loop if it draws without the renderer. The closing
 * step belongs after that loop.
 */
#include "RawDeviceSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/TMat.h"
#include "core/host/gpu/gl/GlDevice.h"

namespace VO50::bench {

CheckerTexture::CheckerTexture(gpu::GpuDevice& device, unsigned side) : mSide(side) {
    SetState(kLoaded);
    device.CreateTexture(side, side, 1, gpu::Usage::None, gpu::Format::A8R8G8B8, gpu::Pool::Managed,
                         mTexture);
    gpu::LockedRect r;
    if (mTexture && mTexture->LockRect(r, gpu::Lock::None) == gpu::Result::Ok) {
        // The pitch is in bytes, hence the division by 4 to step in pixels. Pixel (8, 0) gives 8
        // and the half-transparent colour; (8, 8) gives 0 and the opaque one.
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                static_cast<uint32_t*>(r.bits)[y * (r.pitch / 4) + x] =
                    ((x ^ y) & 8) ? 0x80FF8040u : 0xFF4080FFu;
        mTexture->UnlockRect();
    }
}

std::unique_ptr<gpu::GpuDevice> MakeBenchGlDevice(benchmark::State& state, uint32_t w, uint32_t h) {
    gpu::GlDeviceOptions o;
    o.width = w;
    o.height = h;
    std::unique_ptr<gpu::GpuDevice> device;
    std::string error;
    // SkipWithError only marks the run and does not leave the function, so callers must test the
    // returned pointer and return themselves.
    if (gpu::GlDevice::Create(o, device, &error) != gpu::Result::Ok) state.SkipWithError(error.c_str());
    return device;
}

void SetRaw2dStates(gpu::GpuDevice& device, gpu::GpuTexture* texture, uint32_t w, uint32_t h) {
    using gpu::RenderState;
    using gpu::SamplerState;
    device.SetRenderState(RenderState::Lighting, 0);
    device.SetRenderState(RenderState::ZEnable, 0);
    device.SetRenderState(RenderState::CullMode, uint32_t(gpu::Cull::None));
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    device.SetRenderState(RenderState::SrcBlend, uint32_t(gpu::Blend::SrcAlpha));
    device.SetRenderState(RenderState::DestBlend, uint32_t(gpu::Blend::InvSrcAlpha));
    device.SetRenderState(RenderState::AlphaTestEnable, 1);
    // With GreaterEqual, a reference of 1 drops only pixels whose alpha is 0.
    device.SetRenderState(RenderState::AlphaRef, 1);
    device.SetRenderState(RenderState::AlphaFunc, uint32_t(gpu::Cmp::GreaterEqual));
    device.SetSamplerState(0, SamplerState::AddressU, uint32_t(gpu::TextureAddress::Clamp));
    device.SetSamplerState(0, SamplerState::AddressV, uint32_t(gpu::TextureAddress::Clamp));
    device.SetSamplerState(0, SamplerState::MipFilter, uint32_t(gpu::TextureFilter::Linear));
    device.SetSamplerState(0, SamplerState::MinFilter, uint32_t(gpu::TextureFilter::Linear));
    device.SetSamplerState(0, SamplerState::MagFilter, uint32_t(gpu::TextureFilter::Linear));
    device.SetTextureStageState(0, gpu::TextureStageState::AlphaArg1, uint32_t(gpu::TextureArg::Texture));
    device.SetTextureStageState(0, gpu::TextureStageState::AlphaOp, uint32_t(gpu::TextureOp::Modulate));
    device.SetTexture(0, texture);
    TMat4 ortho;
    // Both axes are shifted by half a pixel but keep one unit per pixel: for w = 1024, x runs from
    // 0.5 to 1024.5. The larger y is given as the bottom, so y grows downwards.
    ortho.OrthoOffCenter(0.5f, float(w) + 0.5f, float(h) + 0.5f, 0.5f, 0.0f, 1.0f);
    gpu::Matrix m;
    std::memcpy(m.m, ortho.m, sizeof m.m);
    device.SetTransform(gpu::TransformType::Projection, m);
    device.SetVertexFormat(gpu::VertexFormat::Coloured);
}

void FinishFrames(benchmark::State& state, gpu::GpuDevice& device) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    device.ReadBackBuffer(px, w, h);
    // kIsRate divides the count by the measured time, one iteration being one frame: 500
    // iterations in 2 seconds report 250.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace VO50::bench
