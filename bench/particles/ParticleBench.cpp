// 10,000 live particles updated and drawn per frame through the renderer
// facade: the script's Update, the compiled animation stream on every
// particle and the quads of the 2D particle renderer. Reported beside a
// reference alternated with it frame by frame in the same run: the same
// 10,000 quads kept in a plain array, moved by plain C++ and drawn with one
// indexed draw. Each frame is presented and waited for. Heap
// allocations of the system's Update and Draw are counted per frame
// (operator new; the Lua state's own memory is not counted).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/host/GlSpriteReference.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/foundation/TColor.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/particles/TParticleCollection.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// The three are kept out of line: inlined into each other's callers, the
// compiler takes a release of one for a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace VO50;

namespace {

constexpr int kParticles = 10000;
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kFrameMs = 16;

// Sparks that drift, fall, fade and start over: a steady 10,000 live.
const char kScript[] = R"lua(
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(10000)
pPosition:Init(fRange(Vec2(0, 0), Vec2(1024, 768)))
pVelocity:Init(f2dRadius(40))
pAge:Init(fRange(0, 3000))
pColor:Init(Color(1, 0.8, 0.4, 1))
pScale:Init(4)
SetUpGravity(20)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 3000, 0)))
pAge:Anim(fSelect(fLess(3000, pAge), pAge, 0))
function Update(dt) end
)lua";

struct World {
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* renderer = nullptr;

    explicit World(benchmark::State& state) {
        gpu::GlDeviceOptions o;
        o.width = kWidth;
        o.height = kHeight;
        std::string error;
        if (gpu::GlDevice::Create(o, device, &error) != gpu::Result::Ok) {
            state.SetLabel("null device (no GL: " + error + ")");
            device = std::make_unique<gpu::NullDevice>(kWidth, kHeight);
        } else {
            gl = true;
        }
        renderer = TRenderer::Instance();
        renderer->GetImpl()->SetDevice(device.get());
        renderer->SetOption("width", "1024");
        renderer->SetOption("height", "768");
        renderer->SetOption("initcache", "1");
        renderer->SetOption("fps", "0");
        renderer->SetViewport(TRect(0, 0, int(kWidth), int(kHeight)));
        renderer->PushClipRect(TRect(0, 0, int(kWidth), int(kHeight)));
    }
    ~World() {
        TRenderer::DestroyInstance();
        device.reset();
    }
    template <typename Draw>
    void Frame(Draw&& draw) {
        renderer->BeginDraw();
        renderer->Begin2d();
        draw();
        renderer->End2d();
        renderer->EndDraw();
    }
    bool gl = false;
    void Finish() {
        if (gl) bench::FinishGl();
    }
};

// The reference: the same quads moved by a plain loop and drawn at once.
// They start where the particles are, with their velocities and colours:
// the driver's work depends on where quads lie (a regular lattice costs it
// less than scattered places), so only the same quads compare the paths.
struct PlainQuads {
    std::vector<float> x, y, vx, vy;
    std::vector<uint32_t> color;
    std::vector<T2dVertex> vertices;
    std::vector<uint16_t> indices;

    // Records as the script lays them out: position 0-1, colour 5-8, the
    // velocity 10-11.
    explicit PlainQuads(const TLuaParticleSystem& system) {
        for (const float* r : system.GetCollection()->GetLiveList()) {
            x.push_back(r[0] - 0.5f);
            y.push_back(r[1] - 0.5f);
            vx.push_back(r[10]);
            vy.push_back(r[11]);
            color.push_back(TColor32::FromColor(TColor(r[5], r[6], r[7], r[8])).value);
        }
        while (x.size() < size_t(kParticles)) {
            x.push_back(float((x.size() * 37) % kWidth));
            y.push_back(float((y.size() * 53) % kHeight));
            vx.push_back(3.0f);
            vy.push_back(2.0f);
            color.push_back(0xFFFFCC66u);
        }
        vertices.resize(size_t(kParticles) * 4);
        for (int q = 0; q < 10922; ++q)
            for (int k : {0, 1, 2, 1, 3, 2}) indices.push_back(uint16_t(q * 4 + k));
    }
    void Move(float seconds) {
        for (int i = 0; i < kParticles; ++i) {
            x[size_t(i)] += vx[size_t(i)] * seconds;
            y[size_t(i)] += vy[size_t(i)] * seconds;
            T2dVertex* v = &vertices[size_t(i) * 4];
            const float corners[4][2] = {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
            for (int c = 0; c < 4; ++c) {
                v[c].x = x[size_t(i)] + corners[c][0];
                v[c].y = y[size_t(i)] + corners[c][1];
                v[c].color = color[size_t(i)];
                v[c].u = float(c & 1);
                v[c].v = float(c >> 1);
            }
        }
    }
    void Draw(TRenderer* r) const {
        r->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(vertices.data(), kParticles * 4),
                               indices.data(), kParticles * 6);
    }
};

void BM_ParticleFrame(benchmark::State& state) {
    World world(state);
    TLuaParticleSystem::SetRandomSeed(1u);
    TLuaParticleSystem system;
    if (!system.LoadScript(kScript)) {
        state.SkipWithError("the script did not load");
        return;
    }
    system.CreateParticles(float(kParticles));
    const TVec3 origin(0, 0, 0);
    PlainQuads plain(system);

    // Warm: the shared arrays and the draw cache reach their size.
    world.Frame([&] {
        system.Update(kFrameMs);
        system.Draw(&origin);
    });
    world.Frame([&] {
        plain.Move(0.016f);
        plain.Draw(world.renderer);
    });
    world.Finish();
    long allocations = 0;
    int frames = 0;
    double spent[2] = {}, built[2] = {};
    for (auto _ : state) {
        // The particles and the plain quads alternate frame by frame, each
        // presented and finished, so both see the same machine.
        for (int side = 0; side < 2; ++side) {
            const auto t0 = std::chrono::steady_clock::now();
            world.Frame([&] {
                if (side == 0) {
                    const long before = gAllocations.load();
                    system.Update(kFrameMs);
                    system.Draw(&origin);
                    allocations += gAllocations.load() - before;
                } else {
                    plain.Move(0.016f);
                    plain.Draw(world.renderer);
                }
            });
            const auto t1 = std::chrono::steady_clock::now();
            world.device->Present();
            world.Finish();
            const auto t2 = std::chrono::steady_clock::now();
            built[side] += std::chrono::duration<double, std::milli>(t1 - t0).count();
            spent[side] += std::chrono::duration<double, std::milli>(t2 - t0).count();
        }
        ++frames;
    }
    const double n = std::max(frames, 1);
    state.counters["live"] = double(system.GetParticleCount());
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["frame_ms"] = spent[0] / n;
    state.counters["plain_ms"] = spent[1] / n;
    state.counters["ratio_to_plain"] = spent[0] / spent[1];
    state.counters["build_ms"] = built[0] / n;
    state.counters["plain_build_ms"] = built[1] / n;
    state.counters["build_ratio"] = built[0] / built[1];
    TLuaParticleSystem::SetRandomSeed(std::nullopt);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compiled update alone (no drawing), against the plain loop's move;
// argument 0 runs the streams one particle at a time instead of in batches.
void BM_ParticleUpdateOnly(benchmark::State& state) {
    TLuaParticleSystem::SetBatchEvaluation(state.range(0) != 0);
    TLuaParticleSystem::SetRandomSeed(1u);
    TLuaParticleSystem system;
    if (!system.LoadScript(kScript)) {
        state.SkipWithError("the script did not load");
        return;
    }
    system.CreateParticles(float(kParticles));
    PlainQuads plain(system);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) plain.Move(0.016f);
    const double referenceMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 200;
    benchmark::DoNotOptimize(plain.vertices.data());

    long allocations = 0;
    int frames = 0;
    const auto updateStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const long before = gAllocations.load();
        system.Update(kFrameMs);
        allocations += gAllocations.load() - before;
        ++frames;
    }
    const double updateMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - updateStart).count() /
        std::max(frames, 1);
    state.counters["allocs_per_frame"] = double(allocations) / std::max(frames, 1);
    state.counters["ratio_to_plain_move"] = updateMs / referenceMs;
    TLuaParticleSystem::SetRandomSeed(std::nullopt);
    TLuaParticleSystem::SetBatchEvaluation(true);
}
BENCHMARK(BM_ParticleUpdateOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
