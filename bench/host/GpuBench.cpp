/*
 * Times how fast the GL device turns a large batch of small blended quads into a presented frame.
 * The device, the texture, the vertex and index arrays and the render states are set up once
 * before the timed loop, so a pass costs only the clear, one draw and the present. The draw takes
 * the arrays by pointer on each pass, so they must live until the loop ends. With no GL device the
 * benchmark is reported as skipped.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/host/gpu/gl/GlDevice.h"

namespace {

using namespace VO50::gpu;

// Handed over as raw memory with sizeof(Vertex) as the stride, so the field order must stay what
// VertexFormat::Screen expects.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// 10,000 textured, alpha-blended 32x32 quads from one texture, one indexed draw
// per frame, into a 1024x768 back buffer, then Present.
void BM_TexturedQuads(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlDeviceOptions o;
    o.width = 1024;
    o.height = 768;
    std::unique_ptr<GpuDevice> device;
    std::string error;
    if (GlDevice::Create(o, device, &error) != Result::Ok) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    std::unique_ptr<GpuTexture> tex;
    device->CreateTexture(32, 32, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, tex);
    LockedRect lr;
    tex->LockRect(lr, Lock::None);
    // Rows are stepped by the pitch, which may exceed 32 * 4 bytes. Alpha peaks at 31 * 8 = 248,
    // so it fits its byte; x = 5, y = 3 gives 6 * 8 = 48.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                (static_cast<uint32_t>((x ^ y) * 8) << 24) | 0x00FF8040u;
    tex->UnlockRect();

    // 10,000 quads need 40,000 vertices, so the highest index is 39,999. Beyond 16,384 quads the
    // 16-bit indices would wrap.
    constexpr int kQuads = 10000;
    std::vector<Vertex> v(kQuads * 4);
    std::vector<uint16_t> idx(kQuads * 6);
    for (int i = 0; i < kQuads; ++i) {
        float x = static_cast<float>((i * 37) % (1024 - 32)), y = static_cast<float>((i * 101) % (768 - 32));
        Vertex* q = &v[i * 4];
        q[0] = {x, y, 0.5f, 1, 0xFFFFFFFFu, 0, 0};
        q[1] = {x + 32, y, 0.5f, 1, 0xFFFFFFFFu, 1, 0};
        q[2] = {x + 32, y + 32, 0.5f, 1, 0xFFFFFFFFu, 1, 1};
        q[3] = {x, y + 32, 0.5f, 1, 0xFFFFFFFFu, 0, 1};
        const uint16_t b = static_cast<uint16_t>(i * 4);
        const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                  b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
        std::copy(quad, quad + 6, &idx[i * 6]);
    }
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    device->SetTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
    device->SetTexture(0, tex.get());
    device->SetVertexFormat(VertexFormat::Screen);

    for (auto _ : state) {
        device->BeginScene();
        device->Clear(ClearFlag::Target, 0xFF202020u, 1.0f, 0);
        device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, kQuads * 4, kQuads * 2, idx.data(),
                                       v.data(), sizeof(Vertex));
        device->EndScene();
        device->Present();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
