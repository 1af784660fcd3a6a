// Loading a 1024x1024 PNG as a texture (TTexture::Get, then the load: decode,
// conversion and upload to the null device) against libpng alone decoding
// the same file (BM_LibpngAloneLoadPng). Target: the texture path within 1.2x of libpng alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "PngBenchSupport.h"
#include "core/foundation/TAssetManager.h"
#include "core/host/gpu/null/NullDevice.h"
#include "core/render/ImageCodecs.h"
#include "core/render/TDxTextureData.h"
#include "core/render/TRendererImpl.h"
#include "core/render/TSurfaceTexture.h"

namespace {

constexpr uint32_t kSide = VO50::bench::kPngBenchSide;

// The shared benchmark picture.
const std::string& TextureBenchFile() {
    return VO50::bench::PngBenchFile();
}

// The renderer's back end over a null device and an asset manager.
struct TextureBenchWorld {
    VO50::TAssetManager manager;
    VO50::TRendererImpl impl;
    VO50::gpu::NullDevice device;
    TextureBenchWorld() {
        impl.SetDevice(&device);
        VO50::TDxTextureData::ChooseFormats(device);
    }
    ~TextureBenchWorld() {
        manager.Update();
        impl.SetDevice(nullptr);
    }
};

// Through the asset manager's loader thread, as a game's urgent load runs.
void BM_TextureGetAndUrgentLoad(benchmark::State& state) {
    TextureBenchWorld world;
    const VO50::str name(("::" + TextureBenchFile()).c_str());
    for (auto _ : state) {
        std::shared_ptr<VO50::TTexture> t = VO50::TTexture::Get(name);
        t->Load();
        if (t->GetState() != VO50::TAsset::kLoaded) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(t->GetDeviceTexture());
        t.reset();
        world.manager.Update();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureGetAndUrgentLoad)->Unit(benchmark::kMillisecond);

// The load step itself, on this thread (what the loader thread runs).
void BM_TextureGetAndLoadStep(benchmark::State& state) {
    TextureBenchWorld world;
    const VO50::str name(("::" + TextureBenchFile() + "?noqueue").c_str());
    for (auto _ : state) {
        std::shared_ptr<VO50::TTexture> t = VO50::TTexture::Get(name);
        if (!t->Process()) state.SkipWithError("load failed");
        t->SetState(VO50::TAsset::kLoaded);  // as the loader would after the step
        benchmark::DoNotOptimize(t->GetDeviceTexture());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureGetAndLoadStep)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The file look-ups a texture load makes, alone.
void BM_TextureResolveImageFile(benchmark::State& state) {
    const VO50::str name(("::" + TextureBenchFile()).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(VO50::ResolveImageFile(name));
}
BENCHMARK(BM_TextureResolveImageFile)->Unit(benchmark::kMillisecond);
}  // namespace
