// N sprites of a 256 x 256 atlas (64 cells of 32 x 32) per frame, each with a
// random position in 1024 x 768, rotation about its centre, tint and alpha in
// [0.5, 1), straight alpha blending, linear filtering, at scale 1 (fill-bound)
// and 0.125 (the per-sprite cost). Two engine paths, alternating frame by
// frame with a minimal GL program that draws the same quads
// (bench/host/GlSpriteReference):
//   draw   one TTexture::Draw(TDrawSpec) per sprite on an atlas proxy;
//   array  one vertex array rebuilt each frame, drawn through the renderer.
// Every frame ends with a present and glFinish. Counters: ms per frame, the
// time spent building it (until the last draw is submitted) and their ratios
// to the reference; the largest channel difference of one frame of each path
// against the reference's. Also: the engine's own CPU per sprite on the null
// device, and start to first presented frame with a cold shader cache (and
// the peak memory of that process) against a bare SDL + GL program.
//
// Run: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 bench_render --benchmark_filter='Sprite|FirstFrame'
// (ZV_SPRITEBENCH_DUMP=1 writes the compared frames to /tmp/sb_*.ppm).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/host/GlSpriteReference.h"
#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TEffect.h"
#include "core/render/TProxyTexture.h"
#include "core/render/TRenderer.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"

extern char** environ;

using namespace VO50;
using bench::SpriteParams;

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kFrameSets = 4;  // parameter sets cycled through, frame by frame

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Cell c: a disc of its own colour with stripes, soft-edged, transparent around.
uint32_t AtlasPixel(uint32_t x, uint32_t y) {
    const uint32_t cell = (y / 32) * 8 + x / 32;
    const float dx = float(x % 32) - 15.5f, dy = float(y % 32) - 15.5f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float a = std::clamp(15.0f - d, 0.0f, 1.0f);
    const uint32_t r = (cell * 53) & 0xFF, g = (cell * 97 + 64) & 0xFF, b = ((x + y) % 8 < 4) ? 0xFF : 0x40;
    return (uint32_t(a * 255.0f) << 24) | (r << 16) | (g << 8) | b;
}

std::vector<uint32_t> AtlasPixels() {
    std::vector<uint32_t> px(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) px[y * 256 + x] = AtlasPixel(x, y);
    return px;
}

// Tint bytes and alpha chosen so that the engine packs the floats back into
// the same bytes.
std::vector<SpriteParams> MakeSprites(int n, float scale, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> px(0.0f, float(kWidth)), py(0.0f, float(kHeight)),
        rot(0.0f, 6.2831853f);
    std::uniform_int_distribution<uint32_t> tint(0, 255), alpha(128, 254), cell(0, 63);
    std::vector<SpriteParams> out(static_cast<size_t>(n));
    for (SpriteParams& s : out) {
        s.x = px(rng);
        s.y = py(rng);
        s.rotation = rot(rng);
        s.scale = scale;
        s.color = alpha(rng) << 24 | tint(rng) << 16 | tint(rng) << 8 | tint(rng);
        s.cell = cell(rng);
    }
    return out;
}

float Byte(uint32_t c, int shift) {
    return (float((c >> shift) & 0xFF) + 0.5f) / 255.0f;
}

// The engine side: a renderer on a device, the atlas page and its 64 proxies.
struct EngineWorld {
    std::unique_ptr<gpu::GpuDevice> device;
    TRenderer* renderer = nullptr;
    std::shared_ptr<TSurfaceTexture> page;
    std::vector<std::shared_ptr<TTexture>> cells;
    std::vector<T2dVertex> array;
    std::vector<uint16_t> indices;

    bool Init(std::unique_ptr<gpu::GpuDevice> d, const std::vector<uint32_t>& atlas) {
        device = std::move(d);
        renderer = TRenderer::Instance();
        renderer->GetImpl()->SetDevice(device.get());
        renderer->SetOption("width", std::to_string(kWidth).c_str());
        renderer->SetOption("height", std::to_string(kHeight).c_str());
        renderer->SetOption("initcache", "1");
        renderer->SetOption("fps", "0");
        TDxTextureData::ChooseFormats(*device);
        page = TSurfaceTexture::CreateBlank(256, 256, true, 0, true, true);
        uint32_t* p = nullptr;
        int pitch = 0;
        if (!page || !page->Lock(&p, &pitch, 2)) return false;
        for (uint32_t y = 0; y < 256; ++y) std::memcpy(p + size_t(y) * pitch, &atlas[y * 256], 256 * 4);
        page->Unlock();
        for (int c = 0; c < 64; ++c) {
            const int32_t r[4] = {(c % 8) * 32, (c / 8) * 32, (c % 8) * 32 + 32, (c / 8) * 32 + 32};
            cells.push_back(TProxyTexture::Create(("cell" + std::to_string(c)).c_str(), page, r, false));
        }
        for (int q = 0; q < 16383; ++q)
            for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(q * 4 + k));
        return true;
    }
    ~EngineWorld() {
        cells.clear();
        page.reset();
        if (renderer) {
            renderer->GetImpl()->SetDevice(nullptr);
            device.reset();
            TRenderer::DestroyInstance();
        }
    }

    bool clear = true;  // the null device's clear is a fill of its own, not the engine's work
    void Begin() {
        renderer->BeginDraw();
        if (clear) device->Clear(gpu::ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        renderer->Begin2d();
    }
    void End() {
        renderer->End2d();
        renderer->EndDraw();
    }
    // One TTexture::Draw per sprite.
    void DrawCalls(const std::vector<SpriteParams>& sprites) {
        Begin();
        for (const SpriteParams& s : sprites) {
            TDrawSpec spec(TVec2(s.x, s.y), Byte(s.color, 24), s.scale, 0);
            spec.matrix.Rotate(s.rotation);
            spec.color = TColor(Byte(s.color, 16), Byte(s.color, 8), Byte(s.color, 0), 1.0f);
            cells[s.cell]->Draw(spec);
        }
        End();
    }
    // The whole frame as one vertex array (in chunks the 16-bit indices reach).
    void DrawArray(const std::vector<SpriteParams>& sprites) {
        Begin();
        array.resize(sprites.size() * 4);
        for (size_t i = 0; i < sprites.size(); ++i) {
            const SpriteParams& s = sprites[i];
            float c[8];
            bench::SpriteCorners(s, c);
            const float u0 = float(s.cell % 8) * 0.125f, v0 = float(s.cell / 8) * 0.125f;
            const float uv[8] = {u0, v0, u0 + 0.125f, v0, u0 + 0.125f, v0 + 0.125f, u0, v0 + 0.125f};
            for (int k = 0; k < 4; ++k) {
                T2dVertex& v = array[i * 4 + size_t(k)];
                v.x = c[k * 2];
                v.y = c[k * 2 + 1];
                v.z = 0.1f;
                v.color = s.color;
                v.u = uv[k * 2];
                v.v = uv[k * 2 + 1];
            }
        }
        renderer->Get2dEffect()->SetTexture(page);
        for (size_t at = 0; at < sprites.size(); at += 16383) {
            const int quads = int(std::min<size_t>(16383, sprites.size() - at));
            renderer->DrawIndexedVertices(kPrimTriangleList,
                                          TVertexSet::From2dVertices(&array[at * 4], quads * 4),
                                          indices.data(), quads * 6);
        }
        End();
    }
};

std::unique_ptr<gpu::GpuDevice> MakeGl(std::string& error, uint32_t framesInFlight = 2) {
    gpu::GlDeviceOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.framesInFlight = framesInFlight;
    std::unique_ptr<gpu::GpuDevice> device;
    if (gpu::GlDevice::Create(o, device, &error) != gpu::Result::Ok) return nullptr;
    return device;
}

int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return 255;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)));
    return worst;
}

// Pixels that differ by more than 8 in a channel (edge samples may move by one).
int CountDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a[i] >> s) & 0xFF) - int((b[i] >> s) & 0xFF)) > 8) {
                ++n;
                break;
            }
    return n;
}

void BM_Sprites(benchmark::State& state) {
    const int n = int(state.range(0));
    const float scale = state.range(1) == 1 ? 1.0f : 0.125f;
    const std::vector<uint32_t> atlas = AtlasPixels();
    std::string error;
    EngineWorld engine;
    auto device = MakeGl(error);
    if (!device || !engine.Init(std::move(device), atlas)) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    bench::GlSpriteReference ref;
    if (!ref.Create(kWidth, kHeight, atlas.data(), error)) {
        state.SkipWithError(("no reference: " + error).c_str());
        return;
    }
    std::vector<SpriteParams> sets[kFrameSets];
    for (int i = 0; i < kFrameSets; ++i) sets[i] = MakeSprites(n, scale, uint32_t(1000 + i));

    // One frame of each against the reference's.
    std::vector<uint32_t> refPx, drawPx, arrayPx;
    uint32_t w = 0, h = 0;
    ref.DrawFrame(sets[0].data(), n);
    bench::FinishGl();
    ref.ReadPixels(refPx);
    ref.PresentAndFinish();
    ref.MakeEngineCurrent();
    engine.DrawCalls(sets[0]);
    engine.device->ReadBackBuffer(drawPx, w, h);
    engine.device->Present();
    engine.DrawArray(sets[0]);
    engine.device->ReadBackBuffer(arrayPx, w, h);
    engine.device->Present();
    bench::FinishGl();

    if (std::getenv("ZV_SPRITEBENCH_DUMP")) {
        auto dump = [&](const char* name, const std::vector<uint32_t>& px) {
            FILE* f = std::fopen(name, "wb");
            std::fprintf(f, "P6 %u %u 255\n", kWidth, kHeight);
            for (uint32_t p : px) {
                const unsigned char c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                std::fwrite(c, 1, 3, f);
            }
            std::fclose(f);
        };
        dump("/tmp/sb_ref.ppm", refPx);
        dump("/tmp/sb_draw.ppm", drawPx);
    }
    double build[3] = {}, frame[3] = {};
    long frames = 0;
    int set = 0;
    for (auto _ : state) {
        const std::vector<SpriteParams>& s = sets[set];
        set = (set + 1) % kFrameSets;
        for (int path = 0; path < 3; ++path) {
            if (path == 2)
                ref.MakeCurrent();
            else if (path == 0)
                ref.MakeEngineCurrent();
            const Clock::time_point t0 = Clock::now();
            if (path == 0) engine.DrawCalls(s);
            if (path == 1) engine.DrawArray(s);
            if (path == 2) ref.DrawFrame(s.data(), n);
            const Clock::time_point t1 = Clock::now();
            if (path == 2) {
                ref.PresentAndFinish();
            } else {
                engine.device->Present();
                bench::FinishGl();
            }
            const Clock::time_point t2 = Clock::now();
            build[path] += Seconds(t0, t1);
            frame[path] += Seconds(t0, t2);
        }
        ++frames;
    }
    ref.MakeEngineCurrent();
    const double f = frames ? 1000.0 / double(frames) : 0.0;
    state.counters["draw_ms"] = frame[0] * f;
    state.counters["array_ms"] = frame[1] * f;
    state.counters["ref_ms"] = frame[2] * f;
    state.counters["draw_x"] = frame[0] / frame[2];
    state.counters["array_x"] = frame[1] / frame[2];
    state.counters["draw_build_x"] = build[0] / build[2];
    state.counters["array_build_x"] = build[1] / build[2];
    state.counters["ref_build_ms"] = build[2] * f;
    state.counters["draw_build_ms"] = build[0] * f;
    state.counters["draw_diff"] = MaxDifference(drawPx, refPx);
    state.counters["array_diff"] = MaxDifference(arrayPx, refPx);
    state.counters["draw_px_off"] = CountDifferent(drawPx, refPx);
    state.counters["array_px_off"] = CountDifferent(arrayPx, refPx);
}
BENCHMARK(BM_Sprites)
    ->ArgNames({"n", "scale1"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// A frame's fixed cost: begin the scene, clear, an empty 2D block, end and
// present (then glFinish), alternating frame by frame with the reference's
// clear and swap. Counters: us per frame of each, their ratio, and the CPU
// time until the present returns (before the wait) against the reference's.
// With inflight 0 the device sets no fence at its present.
void BM_EmptyFrame(benchmark::State& state) {
    const std::vector<uint32_t> atlas = AtlasPixels();
    std::string error;
    EngineWorld engine;
    auto device = MakeGl(error, uint32_t(state.range(0)));
    if (!device || !engine.Init(std::move(device), atlas)) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    bench::GlSpriteReference ref;
    if (!ref.Create(kWidth, kHeight, atlas.data(), error)) {
        state.SkipWithError(("no reference: " + error).c_str());
        return;
    }
    double submit[2] = {}, frame[2] = {};
    long frames = 0;
    for (auto _ : state) {
        for (int path = 0; path < 2; ++path) {
            if (path == 0)
                ref.MakeEngineCurrent();
            else
                ref.MakeCurrent();
            const Clock::time_point t0 = Clock::now();
            if (path == 0) {
                engine.Begin();
                engine.End();
                engine.device->Present();
            } else {
                ref.DrawFrame(nullptr, 0);
                ref.Present();
            }
            const Clock::time_point t1 = Clock::now();
            bench::FinishGl();
            const Clock::time_point t2 = Clock::now();
            submit[path] += Seconds(t0, t1);
            frame[path] += Seconds(t0, t2);
        }
        ++frames;
    }
    ref.MakeEngineCurrent();
    const double f = frames ? 1e6 / double(frames) : 0.0;
    state.counters["engine_us"] = frame[0] * f;
    state.counters["ref_us"] = frame[1] * f;
    state.counters["empty_x"] = frame[0] / frame[1];
    state.counters["engine_cpu_us"] = submit[0] * f;
    state.counters["ref_cpu_us"] = submit[1] * f;
    state.counters["cpu_x"] = submit[0] / submit[1];
}
BENCHMARK(BM_EmptyFrame)
    ->ArgName("inflight")
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

// What bounding the frames in flight costs or saves: 10,000 small sprites a
// frame through the one-call path, presented without a glFinish (as the
// program runs), with the device keeping at most `inflight` frames queued
// (0: never waiting, as before). Alternated frame by frame with the
// reference, which never waits either; both sides settle with a glFinish
// every 60 frames. The side that waits also absorbs work the other queued,
// so the figure to compare between the two settings is pair_ms (both sides'
// frames together). Counters: ms per frame of each side, their ratio, the
// pair, and how much the resident memory grew over the run.
long ResidentKb() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
        std::fclose(f);
    }
    return kb;
}

void BM_FramesInFlight(benchmark::State& state) {
    const uint32_t inflight = uint32_t(state.range(0));
    const std::vector<uint32_t> atlas = AtlasPixels();
    std::string error;
    EngineWorld engine;
    auto device = MakeGl(error, inflight);
    if (!device || !engine.Init(std::move(device), atlas)) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    bench::GlSpriteReference ref;
    if (!ref.Create(kWidth, kHeight, atlas.data(), error)) {
        state.SkipWithError(("no reference: " + error).c_str());
        return;
    }
    std::vector<SpriteParams> sets[kFrameSets];
    for (int i = 0; i < kFrameSets; ++i) sets[i] = MakeSprites(10000, 0.125f, uint32_t(1000 + i));
    const long before = ResidentKb();
    double time[2] = {};
    long frames = 0;
    int set = 0;
    for (auto _ : state) {
        const std::vector<SpriteParams>& s = sets[set];
        set = (set + 1) % kFrameSets;
        const bool settle = frames % 60 == 59;
        for (int path = 0; path < 2; ++path) {
            if (path == 0)
                ref.MakeEngineCurrent();
            else
                ref.MakeCurrent();
            const Clock::time_point t0 = Clock::now();
            if (path == 0) {
                engine.DrawCalls(s);
                engine.device->Present();
            } else {
                ref.DrawFrame(s.data(), int(s.size()));
                ref.Present();
            }
            if (settle) bench::FinishGl();
            time[path] += Seconds(t0, Clock::now());
        }
        ++frames;
    }
    ref.MakeEngineCurrent();
    bench::FinishGl();
    const double f = frames ? 1000.0 / double(frames) : 0.0;
    state.counters["engine_ms"] = time[0] * f;
    state.counters["ref_ms"] = time[1] * f;
    state.counters["ratio"] = time[0] / time[1];
    state.counters["pair_ms"] = (time[0] + time[1]) * f;
    state.counters["rss_growth_mb"] = double(ResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_FramesInFlight)
    ->ArgName("inflight")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The engine's own CPU per sprite, one Draw per sprite, on the null device.
void BM_SpriteCpuNullDevice(benchmark::State& state) {
    const int n = 10000;
    EngineWorld engine;
    if (!engine.Init(std::make_unique<gpu::NullDevice>(kWidth, kHeight), AtlasPixels())) {
        state.SkipWithError("no page");
        return;
    }
    engine.clear = false;
    std::vector<SpriteParams> sets[kFrameSets];
    for (int i = 0; i < kFrameSets; ++i) sets[i] = MakeSprites(n, 0.125f, uint32_t(1000 + i));
    int set = 0;
    for (auto _ : state) {
        engine.DrawCalls(sets[set]);
        engine.device->Present();
        set = (set + 1) % kFrameSets;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.counters["ns_per_sprite"] = benchmark::Counter(
        double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpriteCpuNullDevice)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- first frame

constexpr const char* kChildVariable = "ZV_SPRITEBENCH_FIRSTFRAME";
constexpr int kFirstFrameSprites = 1000;

// In the child: one frame, then out at once (teardown is not start-up).
void FirstFrameChild(benchmark::State& state) {
    const std::string which = std::getenv(kChildVariable);
    const std::vector<uint32_t> atlas = AtlasPixels();
    const std::vector<SpriteParams> sprites = MakeSprites(kFirstFrameSprites, 1.0f, 1000);
    std::string error;
    bool ok = false;
    if (which == "reference") {
        ok = bench::ReferenceFirstFrame(kWidth, kHeight, atlas.data(), sprites.data(), kFirstFrameSprites,
                                        error);
    } else {
        auto* engine = new EngineWorld();  // never freed: the process ends here
        auto device = MakeGl(error);
        ok = device && engine->Init(std::move(device), atlas);
        if (ok) {
            engine->DrawCalls(sprites);
            engine->device->Present();
            bench::FinishGl();
        }
    }
    // The peak of this process alone (the parent's use does not count).
    if (const char* out = std::getenv("ZV_SPRITEBENCH_PEAK"))
        if (FILE* f = std::fopen(out, "w")) {
            if (FILE* st = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, st))
                    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line + 6, f);
                std::fclose(st);
            }
            std::fclose(f);
        }
    std::_Exit(ok ? 0 : 3);
}

[[maybe_unused]] const bool kChildRegistered = [] {
    if (std::getenv(kChildVariable)) benchmark::RegisterBenchmark("FirstFrameChild", FirstFrameChild);
    return true;
}();

// Seconds from spawn to exit and peak resident kB of one child, cold shader cache.
bool RunChild(const char* which, double& seconds, long& peakKb) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MESA_SHADER_CACHE", 17) != 0 && std::strncmp(*e, kChildVariable, 25) != 0)
            env.push_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + which);
    env.push_back("MESA_SHADER_CACHE_DISABLE=true");
    const std::string peakFile = "/tmp/zv_spritebench_peak." + std::to_string(getpid());
    env.push_back("ZV_SPRITEBENCH_PEAK=" + peakFile);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--benchmark_filter=^FirstFrameChild$";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const Clock::time_point t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    seconds = Seconds(t0, Clock::now());
    peakKb = 0;
    if (FILE* f = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &peakKb) != 1) peakKb = 0;
        std::fclose(f);
    }
    std::remove(peakFile.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FirstFrameColdCache(benchmark::State& state) {
    std::vector<double> engine, reference;
    long engineKb = 0, referenceKb = 0;
    for (auto _ : state) {
        double s = 0;
        long kb = 0;
        if (!RunChild("engine", s, kb)) {
            state.SkipWithError("the engine child failed");
            return;
        }
        engine.push_back(s);
        engineKb = std::max(engineKb, kb);
        if (!RunChild("reference", s, kb)) {
            state.SkipWithError("the reference child failed");
            return;
        }
        reference.push_back(s);
        referenceKb = std::max(referenceKb, kb);
    }
    std::sort(engine.begin(), engine.end());
    std::sort(reference.begin(), reference.end());
    const double e = engine[engine.size() / 2], r = reference[reference.size() / 2];
    state.counters["engine_ms"] = e * 1000.0;
    state.counters["ref_ms"] = r * 1000.0;
    state.counters["first_frame_x"] = e / r;
    state.counters["engine_peak_mb"] = double(engineKb) / 1024.0;
    state.counters["ref_peak_mb"] = double(referenceKb) / 1024.0;
    state.counters["peak_mem_x"] = double(engineKb) / double(referenceKb);
}
BENCHMARK(BM_FirstFrameColdCache)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
