// ".mvec" images from outside: the reader must refuse what does not fit the
// buffer, and whatever it accepts must rasterise without reading or writing
// outside any buffer, whatever the transform.
#include <cstdint>
#include <vector>

#include "core/script/text/TVectorFont.h"
#include "core/script/text/TZvMiniVecDraw.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TVectorFont font(data, size, "fuzz.mvec");
    if (!font.IsValid() || font.GetGlyphCount() == 0) return 0;
    (void)font.GetAscent();
    (void)font.GetHeightFactor(0);

    static TZvMiniVecDraw* draw = new TZvMiniVecDraw(nullptr);
    std::vector<uint32_t> pixels(48 * 40, 0xFF000000u);
    TPixelTarget target{pixels.data(), 40, 40, 48};
    draw->SetColor(1, TColor(1, 1, 1, 1), 1.0f);
    draw->SetColor(255, TColor(1, 0, 0, 1), 1.0f);

    const struct {
        float scale, stroke0, stroke1, cos, sin;
        bool italic;
    } transforms[] = {
        {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, false},
        {0.4f, 2.0f, 5.0f, 0.6f, 0.8f, true},
        {-3.0f, 0.0f, 9.0f, 1.0f, 0.0f, false},
    };
    const int count = font.GetGlyphCount() < 6 ? font.GetGlyphCount() : 6;
    for (const auto& t : transforms) {
        draw->scaleX = draw->scaleY = t.scale;
        draw->strokeWidths[0] = t.stroke0;
        draw->strokeWidths[1] = t.stroke1;
        draw->rotationCos = t.cos;
        draw->rotationSin = t.sin;
        draw->italic = t.italic;
        draw->Begin(10.25f, 30.5f, &target);
        int pen = 0;
        for (int i = 0; i < count; ++i) {
            draw->DrawGlyph(font.GetPath(i), pen, 0);
            pen += int(font.GetAdvance(i) * t.scale * 4.0f) % 4096;
        }
        draw->End();
    }
    // The font dies here; its glyphs must never be replayed for another one.
    return 0;
}
