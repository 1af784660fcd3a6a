// The glyph rasteriser calibrated and drawing through the renderer on the
// OpenGL device; pixels read back.
#include <gtest/gtest.h>

#include "core/platform/Settings.h"
#include "core/script/TRendererGlyphDevice.h"
#include "core/script/TZvMiniVecDraw.h"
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

TEST(GlyphDeviceNoRenderer, CalibrationKeepsTheDefaults) {
    TRendererGlyphDevice glyphs;
    TZvMiniVecDraw draw(&glyphs);
    EXPECT_FALSE(draw.IsCalibrated());
    EXPECT_FLOAT_EQ(draw.spanOffsets[0], 0.25f);
}
