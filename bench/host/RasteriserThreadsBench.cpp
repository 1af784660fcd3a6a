// What the program pays for drawing on the thread that flushes under the
// software GL driver (its default: no rasteriser threads, as
// core/host/gpu/gl/GlDriverTuning.h says why) against the driver's own
// rasteriser threads, one on every core.
//
// BM_GameSizedFrame draws a frame of the game's size and kind: a 1024x768
// picture behind, then a few hundred blended sprites, then Present. The
// driver reads its thread setting once, as it loads, so
// BM_OneThreadAgainstDriverThreads runs BM_GameSizedFrame in processes of
// its own, the two settings taking turns, and reports each one's best wall
// time per frame, the processor time per frame summed over all the
// process's threads, the driver threads each one really had, and the ratio
// of the one-thread frame to the threaded one (the reference, measured in
// the same run).
//
//   build/bench_host --benchmark_filter=BM_OneThreadAgainstDriverThreads

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/host/gpu/gl/GlDevice.h"
#include "core/host/gpu/gl/GlDriverTuning.h"
#include "tests/support/ChildProcess.h"

extern char** environ;

namespace {

using namespace VO50::gpu;
namespace fs = std::filesystem;

// Where a process started by the comparison writes what its frames took.
constexpr const char* kFrameReport = "ZV_BENCH_FRAME_REPORT";
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kSprites = 300, kSpriteSize = 96;
constexpr int kRounds = 3;

struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int DriverThreads() {
    int threads = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("llvmpipe", 0) == 0) ++threads;
    }
    return threads;
}

std::unique_ptr<GpuTexture> FilledTexture(GpuDevice& device, int width, int height,
                                          uint32_t (*texel)(int, int)) {
    std::unique_ptr<GpuTexture> tex;
    if (device.CreateTexture(width, height, 1, Usage::None, Format::A8R8G8B8, Pool::Managed, tex) !=
        Result::Ok)
        return nullptr;
    LockedRect locked;
    if (tex->LockRect(locked, Lock::None) != Result::Ok) return nullptr;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
        for (int x = 0; x < width; ++x) row[x] = texel(x, y);
    }
    tex->UnlockRect();
    return tex;
}

void AddQuad(std::vector<Vertex>& v, std::vector<uint16_t>& idx, float x, float y, float w, float h) {
    const auto b = static_cast<uint16_t>(v.size());
    v.push_back({x, y, 0.5f, 1, 0xFFFFFFFFu, 0, 0});
    v.push_back({x + w, y, 0.5f, 1, 0xFFFFFFFFu, 1, 0});
    v.push_back({x + w, y + h, 0.5f, 1, 0xFFFFFFFFu, 1, 1});
    v.push_back({x, y + h, 0.5f, 1, 0xFFFFFFFFu, 0, 1});
    for (int i : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<uint16_t>(b + i));
}

void BM_GameSizedFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlDeviceOptions options;
    options.width = kWidth;
    options.height = kHeight;
    std::unique_ptr<GpuDevice> device;
    std::string error;
    if (GlDevice::Create(options, device, &error) != Result::Ok) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    auto background = FilledTexture(*device, kWidth, kHeight, [](int x, int y) {
        return 0xFF000000u | (static_cast<uint32_t>(x & 0xFF) << 16) |
               (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>((x ^ y) & 0xFF);
    });
    auto sprite = FilledTexture(*device, kSpriteSize, kSpriteSize, [](int x, int y) {
        const int dx = x - kSpriteSize / 2, dy = y - kSpriteSize / 2;
        const int alpha = std::max(0, 255 - (dx * dx + dy * dy) * 255 / (kSpriteSize * kSpriteSize / 4));
        return (static_cast<uint32_t>(alpha) << 24) | 0x00E0A060u;
    });
    if (!background || !sprite) {
        state.SkipWithError("the pictures could not be made");
        return;
    }
    std::vector<Vertex> backVertices, spriteVertices;
    std::vector<uint16_t> backIndices, spriteIndices;
    AddQuad(backVertices, backIndices, 0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight));
    for (int i = 0; i < kSprites; ++i)
        AddQuad(spriteVertices, spriteIndices, static_cast<float>((i * 37) % (kWidth - kSpriteSize)),
                static_cast<float>((i * 101) % (kHeight - kSpriteSize)), static_cast<float>(kSpriteSize),
                static_cast<float>(kSpriteSize));

    device->SetRenderState(RenderState::Lighting, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(Blend::InvSrcAlpha));
    device->SetTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
    device->SetVertexFormat(VertexFormat::Screen);

    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) {
        device->BeginScene();
        device->SetRenderState(RenderState::AlphaBlendEnable, 0);
        device->SetTexture(0, background.get());
        device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, backIndices.data(),
                                       backVertices.data(), sizeof(Vertex));
        device->SetRenderState(RenderState::AlphaBlendEnable, 1);
        device->SetTexture(0, sprite.get());
        device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, kSprites * 4, kSprites * 2,
                                       spriteIndices.data(), spriteVertices.data(), sizeof(Vertex));
        device->EndScene();
        device->Present();
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const double frames = static_cast<double>(state.iterations());
    const double cpuPerFrame = (ProcessCpuSeconds() - cpuBefore) / frames;
    const int threads = DriverThreads();
    state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1000.0;
    state.counters["driver_threads"] = threads;
    if (const char* report = std::getenv(kFrameReport)) {
        std::ofstream out(report);
        out << wall.count() / frames * 1000.0 << ' ' << cpuPerFrame * 1000.0 << ' ' << threads << '\n';
    }
}
BENCHMARK(BM_GameSizedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

struct FrameFigures {
    double wallMs = std::numeric_limits<double>::infinity();
    double cpuMs = 0;
    int threads = -1;
};

// Runs BM_GameSizedFrame in a process of its own with the driver given
// `rasteriserThreads`; false when it did not report.
bool RunFrames(const std::string& rasteriserThreads, const fs::path& report, FrameFigures& figures) {
    // The comparison is of the software driver, offscreen, whatever the caller's environment says.
    const std::string given[] = {"LP_NUM_THREADS=", std::string(kFrameReport) + "=",
                                 "LIBGL_ALWAYS_SOFTWARE=", "SDL_VIDEODRIVER="};
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (std::none_of(std::begin(given), std::end(given),
                         [&](const std::string& key) { return entry.rfind(key, 0) == 0; }))
            env.push_back(entry);
    }
    env.push_back("LP_NUM_THREADS=" + rasteriserThreads);
    env.push_back(std::string(kFrameReport) + "=" + report.string());
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.push_back("SDL_VIDEODRIVER=offscreen");
    std::vector<std::string> args = {"/proc/self/exe", "--benchmark_filter=^BM_GameSizedFrame/"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    fs::remove(report);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    // Only a hung driver takes this long: it is ended, and the figures are not made.
    const int status = VO50::test::WaitChild(child, std::chrono::minutes(10));
    double wallMs = 0, cpuMs = 0;
    int threads = -1;
    std::ifstream in(report);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(in >> wallMs >> cpuMs >> threads)) return false;
    if (wallMs < figures.wallMs) figures = {wallMs, cpuMs, threads};
    return true;
}

void BM_OneThreadAgainstDriverThreads(benchmark::State& state) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The report goes in a folder of this run's own, not at a name anyone could guess in the shared temp.
    std::error_code noTemp;
    std::string folder = (fs::temp_directory_path(noTemp) / "zv-frame-report-XXXXXX").string();
    if (noTemp || !mkdtemp(folder.data())) {
        state.SkipWithError("no folder for the frame reports");
        return;
    }
    const fs::path report = fs::path(folder) / "frames";
    for (auto _ : state) {
        FrameFigures oneThread, driverThreads;
        bool reported = true;
        for (int round = 0; round < kRounds && reported; ++round)
            reported = RunFrames(std::to_string(VO50::gpu::kRasteriserThreads), report, oneThread) &&
                       RunFrames(std::to_string(cores), report, driverThreads);
        if (!reported) {
            state.SkipWithError("a frame process did not report");
            break;
        }
        state.counters["one_thread_ms"] = oneThread.wallMs;
        state.counters["one_thread_cpu_ms"] = oneThread.cpuMs;
        state.counters["one_thread_threads"] = oneThread.threads;
        state.counters["driver_threads_ms"] = driverThreads.wallMs;
        state.counters["driver_threads_cpu_ms"] = driverThreads.cpuMs;
        state.counters["driver_threads_threads"] = driverThreads.threads;
        state.counters["ratio"] = oneThread.wallMs / driverThreads.wallMs;
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_OneThreadAgainstDriverThreads)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
