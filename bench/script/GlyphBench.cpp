// Glyph drawing costs: rasterising a glyph from its path against replaying
// its cached spans, into a pixel target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/script/text/FontCache.h"
#include "core/script/text/TZvMiniVecDraw.h"

using namespace VO50;

namespace {

// The font, the glyph painter and the 256x256 pixels it draws into. target keeps a raw pointer
// into pixels, so pixels must not be resized, and a copied Scene would still draw into the first
// one's pixels.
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
    // Dividing by ascent plus descent makes the drawn height follow size, not the font's own
    // units: Arg(200) gives 640 / (ascent + descent).
    s.draw.scaleX = s.draw.scaleY = 0.8f * size * 4.0f / (s.font.GetAscent() + s.font.GetDescent());
    for (auto _ : state) {
        // Emptied in every pass, or the passes after the first would time the replay of cached
        // spans.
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
    // Without ClearCache the first pass rasterises and the others replay; that first cost is timed
    // too, spread over the iterations.
    for (auto _ : state) {
        s.draw.Begin(8.0f, 200.0f, &s.target);
        s.draw.DrawGlyph(path, 0, 0);
        s.draw.End();
    }
}
BENCHMARK(BM_ReplayGlyph)->Arg(16)->Arg(48)->Arg(200);

// Finding a cached glyph among the variants a screen of text leaves in the
// cache (the same glyph at 16 pen phases, 24 sizes and 2 outlines: 768
// entries), against the reference: finding it when it is the only entry.
// Drawn to no device, so the look-up is the cost.
void BM_GlyphLookUpAmongVariants(benchmark::State& state) {
    Scene crowded, alone;
    crowded.draw.SetDevice(nullptr);
    alone.draw.SetDevice(nullptr);
    const TGlyphPath path = crowded.font.GetPath(crowded.font.FindGlyph('e'));
    const float unit = 4.0f / (crowded.font.GetAscent() + crowded.font.GetDescent());
    for (int size = 10; size < 34; ++size)
        for (int stroke = 0; stroke < 2; ++stroke) {
            crowded.draw.scaleX = crowded.draw.scaleY = float(size) * unit;
            crowded.draw.strokeWidths[0] = float(stroke);
            crowded.draw.Begin(100.0f, 100.0f, nullptr);
            // phase walks a 4 by 4 grid of pen positions: 7 draws at (3, 1) and 15 at (3, 3), the
            // one looked up below.
            for (int phase = 0; phase < 16; ++phase) crowded.draw.DrawGlyph(path, phase % 4, phase / 4);
            crowded.draw.End();
        }
    // Size 20 and stroke 1 are among the variants drawn above, so the crowded cache already holds
    // this entry and the timed draws find it instead of adding one.
    crowded.draw.scaleX = crowded.draw.scaleY = alone.draw.scaleX = alone.draw.scaleY = 20.0f * unit;
    crowded.draw.strokeWidths[0] = alone.draw.strokeWidths[0] = 1.0f;
    alone.draw.Begin(100.0f, 100.0f, nullptr);
    alone.draw.DrawGlyph(path, 3, 3);
    alone.draw.End();
    constexpr int kLookUps = 1000;
    double crowdedNs = 0, aloneNs = 0;
    for (auto _ : state) {
        // Timing both painters in each iteration lets a change in machine speed fall on both.
        // Begin and End are inside the interval, shared out over 1000 draws.
        for (TZvMiniVecDraw* d : {&crowded.draw, &alone.draw}) {
            const auto t0 = std::chrono::steady_clock::now();
            d->Begin(100.0f, 100.0f, nullptr);
            for (int i = 0; i < kLookUps; ++i) d->DrawGlyph(path, 3, 3);
            d->End();
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            (d == &crowded.draw ? crowdedNs : aloneNs) += ns;
        }
    }
    const double n = double(state.iterations()) * kLookUps;
    state.counters["crowded_ns"] = crowdedNs / n;
    state.counters["alone_ns"] = aloneNs / n;
    // The look-up counts cancel here: 1.0 means the other 767 entries add nothing.
    state.counters["crowded_x"] = crowdedNs / aloneNs;
}
BENCHMARK(BM_GlyphLookUpAmongVariants);

void BM_ParseBuiltinFont(benchmark::State& state) {
    for (auto _ : state) {
        TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
        benchmark::DoNotOptimize(font.GetGlyphCount());
    }
}
BENCHMARK(BM_ParseBuiltinFont);

}  // namespace
