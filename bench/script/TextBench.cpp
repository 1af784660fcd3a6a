// A 2,000-character paragraph already laid out and its glyphs cached: the
// cost of one frame's drawing (screen spans to a device that drops them, and
// into a texture's pixels).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/render/TTexture.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/text/TZvMiniVecDraw.h"

using namespace VO50;

namespace {

// Drops the spans and only adds up their vertices, so drawing costs no device time. Both
// calibration calls that can fail report failure, as there are no pixels to read back.
class NullGlyphDevice : public TGlyphDevice {
public:
    void DrawLines(const TSpanVertex*, int count) override { vertices += count; }
    bool BeginCalibrationTarget(int, int) override { return false; }
    void FillRect(int, int, int, int, uint32_t) override {}
    void EndCalibrationTarget() override {}
    bool ReadCalibrationTarget(std::vector<uint32_t>&, int&, int&, int&) override { return false; }
    void ReleaseCalibrationTarget() override {}
    long vertices = 0;
};

// A texture whose Lock hands out its own 640x480 buffer. The vector is never resized, so the
// pointer stays valid between locks.
class BenchTexture : public TTexture {
public:
    bool Lock(uint32_t** p, int* pitch, int) override {
        *p = pixels.data();
        *pitch = 640;
        return true;
    }
    void Unlock() override {}
    unsigned GetWidth() const override { return 640; }
    unsigned GetHeight() const override { return 480; }
    bool IsRenderTarget() const override { return false; }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(640 * 480, 0xFF000000u);
};

// The sentence is 93 characters, so 22 copies (2046) are cut to 2000. The tags count towards that
// length, and the cut falls inside the last "while", before any tag, so no markup is split.
std::string Paragraph() {
    const std::string words =
        "The quick brown fox jumps over the lazy dog while <b>bold</b> and <i>slanted</i> words pass. ";
    std::string text;
    while (text.size() < 2000) text += words;
    return text.substr(0, 2000);
}

void BM_DrawCachedParagraph(benchmark::State& state) {
    NullGlyphDevice device;
    // The painter is reached through Instance and outlives this function, while device is a local:
    // it has to be detached again at the end.
    TZvMiniVecDraw* raster = TZvMiniVecDraw::Instance();
    raster->SetDevice(&device);
    auto g = TTextGraphic::Create(Paragraph().c_str(), 620, 480, 0, "__DEFAULT", 14, TColor(1, 1, 1, 1));
    g->Draw(TVec2(10, 0), 480, 1.0f, 1.0f, nullptr);  // rasterises and caches
    const uint64_t rasterised = raster->GetRasterisedCount();
    for (auto _ : state) g->Draw(TVec2(10, 0), 480, 1.0f, 1.0f, nullptr);
    // The count was taken after the first draw. If it has grown, some timed frame missed the cache
    // and the figure would mix rasterising with replaying.
    if (raster->GetRasterisedCount() != rasterised)
        state.SkipWithError("a cached frame rasterised glyphs again");
    state.counters["lines"] = double(g->GetLineCount());
    raster->SetDevice(nullptr);
}
BENCHMARK(BM_DrawCachedParagraph)->Unit(benchmark::kMicrosecond);

void BM_DrawCachedParagraphIntoTexture(benchmark::State& state) {
    auto texture = std::make_shared<BenchTexture>();
    auto g = TTextGraphic::Create(Paragraph().c_str(), 620, 480, 0, "__DEFAULT", 14, TColor(1, 1, 1, 1));
    // Drawn once before the loop, so that glyphs this path still has to rasterise are not charged
    // to the timed frames.
    g->Draw(TVec2(10, 0), 480, 1.0f, 1.0f, texture);
    for (auto _ : state) g->Draw(TVec2(10, 0), 480, 1.0f, 1.0f, texture);
}
BENCHMARK(BM_DrawCachedParagraphIntoTexture)->Unit(benchmark::kMicrosecond);

void BM_LayOutParagraph(benchmark::State& state) {
    auto g = TTextGraphic::Create(Paragraph().c_str(), 620, 480, 0, "__DEFAULT", 14, TColor(1, 1, 1, 1));
    // Lays out the same graphic again in each pass, without drawing; creating it stays outside the
    // timing.
    for (auto _ : state) benchmark::DoNotOptimize(g->Relayout());
}
BENCHMARK(BM_LayOutParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
