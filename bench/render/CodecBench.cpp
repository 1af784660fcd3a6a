// Loading a 1024x1024 PNG through the engine's loader (file layer, checks,
// engine pixel order) against libpng alone reading the same file with stdio
// into a buffer of the same layout (BM_LibpngAloneLoadPng). Target: the engine within 1.2x.
#include <benchmark/benchmark.h>

#include <string>

#include "PngBenchSupport.h"
#include "core/render/ImageCodecs.h"

namespace {

using VO50::bench::PngBenchFile;
constexpr uint32_t kSide = VO50::bench::kPngBenchSide;

void BM_EngineLoadPng(benchmark::State& state) {
    const VO50::str name(("::" + PngBenchFile()).c_str());
    for (auto _ : state) {
        uint32_t* pixels = nullptr;
        uint32_t width = 0, height = 0;
        bool alpha = false;
        if (!VO50::LoadPngImage(name, pixels, width, height, alpha)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pixels);
        VO50::FreeDecodedPixels(pixels, name);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_EngineLoadPng)->Unit(benchmark::kMillisecond);

}  // namespace
