// The glyph rasteriser calibrated and drawing through the renderer on the
// OpenGL device; pixels read back.
#include <gtest/gtest.h>

#include "core/foundation/Settings.h"
#include "core/script/text/FontCache.h"
#include "core/script/text/TRendererGlyphDevice.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/script/FontTestSupport.h"
#include "tests/core/script/RendererGlSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

class GlyphDeviceGl : public RendererGlWorld {
protected:
    GlyphDeviceGl() : RendererGlWorld(96, 32) {}
};

}  // namespace

TEST_F(GlyphDeviceGl, CalibrationFindsOffsetsThatLightExactlyTheSpanPixels) {
    SetSetting("debugtextcalibration", "1");
    TZvMiniVecDraw draw(glyphs.get());
    SetSetting("debugtextcalibration", "0");
    ASSERT_TRUE(draw.IsCalibrated());
    EXPECT_EQ(draw.GetBatchSize(), TZvMiniVecDraw::kBatchSize);
    // The pass ran on the device and read its pixels back; the offsets in
    // force are those of a try that lit exactly the two expected pixels.
    EXPECT_TRUE(log.Has("TEXT CALIBRATION pass 1"));
    const std::string success = str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", draw.spanOffsets[0],
                                            draw.spanOffsets[1], draw.spanOffsets[2])
                                    .CStr();
    EXPECT_TRUE(log.Has(success)) << success;
    EXPECT_FALSE(draw.spanOffsets[0] == -0.75f && draw.spanOffsets[1] == -0.75f &&
                 draw.spanOffsets[2] == 0.25f);
    // The calibration target is released and the renderer is idle again.
    EXPECT_FALSE(r->IsDrawing());
    EXPECT_EQ(r->GetData()->lock.GetLockCount(), 0);
}

// After calibration, glyphs drawn as spans on the device light the same
// pixels, with the same coverage, as the rasteriser's own writes into
// pixels: at whole and fractional pen positions, for thin and wide spans.
TEST_F(GlyphDeviceGl, CalibratedSpansLandOnTheSamePixelsAsPixelWrites) {
    TZvMiniVecDraw draw(glyphs.get());
    ASSERT_TRUE(draw.IsCalibrated());
    TVectorFont font(GetBuiltinFontData(), GetBuiltinFontSize());
    const TGlyphPath paths[] = {font.GetPath(font.FindGlyph('@')), font.GetPath(font.FindGlyph('H')),
                                font.GetPath(font.FindGlyph('i'))};
    const float pens[][2] = {{4.0f, 24.0f}, {30.25f, 23.5f}, {60.5f, 26.75f}};
    // Font size 16, as the text layout scales it (quarter pixels per font unit).
    draw.scaleX = draw.scaleY = 0.8f * 16.0f * 4.0f / (font.GetAscent() + font.GetDescent());
    draw.SetColor(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);

    // The device: a black screen, the spans in a 2D block.
    ASSERT_TRUE(r->BeginDraw());
    r->FillRect(TRect(0, 0, int(kW), int(kH)), TColor(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    ASSERT_TRUE(r->Begin2d());
    glyphs->UseUntextured();
    for (int i = 0; i < 3; ++i) {
        draw.Begin(pens[i][0], pens[i][1], nullptr);
        draw.DrawGlyph(paths[i], 0, 0);
    }
    draw.End();
    r->End2d();
    r->EndDraw();
    const std::vector<uint32_t> screen = Screen();
    ASSERT_EQ(screen.size(), size_t(kW) * kH);

    // The same glyphs written into pixels.
    fonttest::PixelBuffer expected(int(kW), int(kH), 0xFF000000u);
    TPixelTarget target = expected.Target();
    for (int i = 0; i < 3; ++i) {
        draw.Begin(pens[i][0], pens[i][1], &target);
        draw.DrawGlyph(paths[i], 0, 0);
    }
    draw.End();

    int lit = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t want = expected.At(int(x), int(y)) & 0x00FFFFFFu;
            const uint32_t got = screen[size_t(y) * kW + x] & 0x00FFFFFFu;
            if (want) ++lit;
            ASSERT_TRUE(Near(got, want, 2)) << x << "," << y << ": " << Hex(got) << " want " << Hex(want);
        }
    EXPECT_GT(lit, 40);
}

TEST(GlyphDeviceNoRenderer, CalibrationKeepsTheDefaults) {
    TRendererGlyphDevice glyphs;
    TZvMiniVecDraw draw(&glyphs);
    EXPECT_FALSE(draw.IsCalibrated());
    EXPECT_FLOAT_EQ(draw.spanOffsets[0], 0.25f);
}
