// 10,000 textured, alpha-blended 32x32 quads from one texture, one indexed
// draw per frame into a 1024x768 back buffer: through the back end, and the
// same work sent straight to the device for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RawDeviceSupport.h"
#include "core/render/TRendererImpl.h"

using namespace VO50;

namespace {

// Times the same 10,000-quad frame along two paths, so the difference between the results is the
// cost of the renderer back end. Scene builds the vertices and indices once, before timing, and
// both benchmarks submit them unchanged in every iteration. The back-end path sets its view and
// render states again each frame, while the raw path sets them once ahead of its loop. Present
// runs inside both timed loops.
constexpr int kQuads = 10000;
constexpr uint32_t kWidth = 1024, kHeight = 768;

// A 32 x 32 checked texture.
class QuadTexture : public bench::CheckerTexture {
public:
    explicit QuadTexture(gpu::GpuDevice& device) : CheckerTexture(device, 32) {}
};

struct Scene {
    std::vector<T2dVertex> vertices;
    std::vector<uint16_t> indices;
    Scene() {
        vertices.reserve(kQuads * 4);
        for (int i = 0; i < kQuads; ++i) {
            // The modulus keeps each quad wholly inside the back buffer: x stays below 992 and y
            // below 736. Quad 27 gives 999 % 992 = 7 and 1431 % 736 = 695. The pair of positions
            // first repeats after 22,816 quads, so no two of the 10,000 coincide.
            const float x = float((i * 37) % (kWidth - 32)), y = float((i * 53) % (kHeight - 32));
            const float p[4][4] = {
                {x, y, 0, 0}, {x + 32, y, 1, 0}, {x + 32, y + 32, 1, 1}, {x, y + 32, 0, 1}};
            for (const auto& c : p) {
                T2dVertex v;
                v.x = c[0];
                v.y = c[1];
                v.z = 0.1f;
                v.color = 0xC0FFFFFFu;
                v.u = c[2];
                v.v = c[3];
                vertices.push_back(v);
            }
        }
        // 40,000 vertices: indices fit in 16 bits.
        for (int i = 0; i < kQuads; ++i) {
            const uint16_t b = static_cast<uint16_t>(i * 4);
            // Both triangles share the diagonal from corner 0 to corner 2, so quad 1 yields 4, 5,
            // 6 and 4, 6, 7. More than 16,384 quads would wrap the 16-bit base.
            for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(b + k));
        }
    }
};

void BM_BackendFrame(benchmark::State& state) {
    auto device = bench::MakeBenchGlDevice(state, kWidth, kHeight);
    if (!device) return;
    Scene scene;
    auto texture = std::make_shared<QuadTexture>(*device);
    // Declared after the device, so it is destroyed before the device it points to.
    TRendererImpl impl;
    impl.SetDevice(device.get());
    const TVertexSet set = TVertexSet::From2dVertices(scene.vertices.data(), kQuads * 4);
    for (auto _ : state) {
        impl.BeginDraw();
        impl.SetView(TMat4());
        impl.SetWorld(TMat4());
        impl.Set2dStates();
        impl.SetOrthoProjection(0.0f, 1.0f);
        impl.SetTexture(texture);
        impl.SetBlend(0);
        impl.SetAlphaRef(1);
        impl.SetFilter(1);
        impl.SetColorWrite(true);
        impl.SetAlphaWrite(true);
        impl.SetDepthTest(false);
        impl.SetDepthWrite(false);
        impl.SetCull(1);
        impl.DrawIndexedPrimitive(kPrimTriangleList, set, scene.indices.data(), int(scene.indices.size()));
        impl.EndDraw();
        device->Present();
    }
    bench::FinishFrames(state, *device);
}
BENCHMARK(BM_BackendFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawDeviceFrame(benchmark::State& state) {
    auto device = bench::MakeBenchGlDevice(state, kWidth, kHeight);
    if (!device) return;
    Scene scene;
    QuadTexture texture(*device);
    bench::SetRaw2dStates(*device, texture.GetDeviceTexture(), kWidth, kHeight);
    for (auto _ : state) {
        device->BeginScene();
        // This call takes a triangle count, 20,000, where the back end's draw takes the 60,000
        // indices.
        device->DrawIndexedPrimitiveUP(gpu::PrimitiveType::TriangleList, 0, kQuads * 4, kQuads * 2,
                                       scene.indices.data(), scene.vertices.data(), sizeof(T2dVertex));
        device->EndScene();
        device->Present();
    }
    bench::FinishFrames(state, *device);
}
BENCHMARK(BM_RawDeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
