// Glyph drawing costs: rasterising a glyph from its path against replaying
// its cached spans, into a pixel target.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/script/text/FontCache.h"
#include "core/script/text/TZvMiniVecDraw.h"

using namespace VO50;

namespace {

struct Scene {
    Scene()
        : font(GetBuiltinFontData(), GetBuiltinFontSize()), draw(nullptr), pixels(256 * 256, 0xFF000000u) {
        target = TPixelTarget{pixels.data(), 256, 256, 256};
        draw.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
    }
    TVectorFont font;
    TZvMiniVecDraw draw;
    std::vector<uint32_t> pixels;
    TPixelTarget target;
};

void BM_RasteriseGlyph(benchmark::State& state) {
    Scene s;
    const float size = float(state.range(0));
    const TGlyphPath path = s.font.GetPath(s.font.FindGlyph('@'));
    s.draw.scaleX = s.draw.scaleY = 0.8f * size * 4.0f / (s.font.GetAscent() + s.font.GetDescent());
    for (auto _ : state) {
        s.draw.ClearCache();
        s.draw.Begin(8.0f, 200.0f, &s.target);
        s.draw.DrawGlyph(path, 0, 0);
        s.draw.End();
    }
}
BENCHMARK(BM_RasteriseGlyph)->Arg(16)->Arg(48)->Arg(200);

void BM_ReplayGlyph(benchmark::State& state) {
    Scene s;
    const float size = float(state.range(0));
    const TGlyphPath path = s.font.GetPath(s.font.FindGlyph('@'));
    s.draw.scaleX = s.draw.scaleY = 0.8f * size * 4.0f / (s.font.GetAscent() + s.font.GetDescent());
    for (auto _ : state) {
        s.draw.Begin(8.0f, 200.0f, &s.target);
        s.draw.DrawGlyph(path, 0, 0);
        s.draw.End();
    }
}
BENCHMARK(BM_ReplayGlyph)->Arg(16)->Arg(48)->Arg(200);

void BM_ParseBuiltinFont(benchmark::State& state) {
    for (auto _ : state) {
        TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
        benchmark::DoNotOptimize(font.GetGlyphCount());
    }
}
BENCHMARK(BM_ParseBuiltinFont);

}  // namespace
