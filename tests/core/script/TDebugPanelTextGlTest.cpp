// The renderer's debug panel drawn on the OpenGL device: its black box, and
// its text lines once its services make the text.
#include <gtest/gtest.h>

#include "core/render/TDebugPanelText.h"
#include "core/script/text/TDebugPanelTextGraphic.h"
#include "core/script/text/TZvMiniVecDraw.h"
#include "tests/core/script/RendererGlSupport.h"

using namespace VO50;
using namespace VO50::test;

namespace {

constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr int kBoxW = 320, kBoxH = 64;

class DebugPanelGl : public RendererGlWorld {
protected:
    DebugPanelGl() : RendererGlWorld(400, 96) {}

    void SetUp() override {
        RendererGlWorld::SetUp();
        TZvMiniVecDraw::Instance()->SetDevice(glyphs.get());
        TZvMiniVecDraw::Instance()->Calibrate();
    }
    void TearDown() override {
        TZvMiniVecDraw::Instance()->SetDevice(nullptr);
        RendererGlWorld::TearDown();
    }

    // One frame: the screen filled blue, then the renderer's frame end,
    // which draws the panel when it is on.
    std::vector<uint32_t> Frame() {
        EXPECT_TRUE(r->BeginDraw());
        r->FillRect(TRect(0, 0, int(kW), int(kH)), TColor(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
        r->EndDraw();
        return Screen();
    }
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * kW + x]; }

    // Pixels of rows [top, bottom) of the box that are nearly white.
    int InkIn(const std::vector<uint32_t>& px, int top, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < kBoxW; ++x)
                if (Channel(At(px, x, y), 16) > 0xC0 && Channel(At(px, x, y), 0) > 0xC0) ++n;
        return n;
    }
};

}  // namespace

TEST_F(DebugPanelGl, PanelDrawsItsTextLinesInWhiteOverItsBox) {
    platform.debugPanelText = true;       // as the facade answers
    EXPECT_FALSE(r->ToggleDebugPanel());  // on
    const std::vector<uint32_t> px = Frame();
    ASSERT_EQ(px.size(), size_t(kW) * kH);

    // Every line of the text has ink in its band: the version line, the
    // frame times, and the two memory lines.
    const int line = TDebugPanelTextGraphic::kFontSize;
    for (int i = 0; i < 4; ++i) EXPECT_GT(InkIn(px, i * line, (i + 1) * line), 20) << "line " << i;
    // White text on the black box: every pixel of the box is a grey, none
    // of the blue behind it shows through.
    for (int y = 0; y < kBoxH; ++y)
        for (int x = 0; x < kBoxW; ++x) {
            const uint32_t p = At(px, x, y);
            ASSERT_TRUE(Channel(p, 0) == Channel(p, 8) && Channel(p, 8) == Channel(p, 16))
                << x << "," << y << " " << Hex(p);
        }
    // Nothing outside the box.
    for (int y = kBoxH; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) ASSERT_EQ(At(px, x, y), kBlue) << x << "," << y;
    for (int y = 0; y < kBoxH; ++y)
        for (int x = kBoxW; x < int(kW); ++x) ASSERT_EQ(At(px, x, y), kBlue) << x << "," << y;

    // The next frame shows the same text (the glyphs come from the cache).
    EXPECT_EQ(Frame(), px);
    EXPECT_FALSE(r->IsDrawing());
    EXPECT_EQ(r->GetData()->lock.GetLockCount(), 0);
}

TEST_F(DebugPanelGl, WithoutATextThePanelIsAnEmptyBlackBox) {
    ASSERT_FALSE(platform.debugPanelText);
    EXPECT_FALSE(r->ToggleDebugPanel());
    const std::vector<uint32_t> px = Frame();
    ASSERT_EQ(px.size(), size_t(kW) * kH);
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x) {
            const bool box = x < kBoxW && y < kBoxH;
            ASSERT_EQ(At(px, x, y) & 0x00FFFFFFu, box ? 0u : 0xFFu) << x << "," << y;
        }
    // Turned off again, the screen is left alone.
    EXPECT_TRUE(r->ToggleDebugPanel());
    for (uint32_t p : Frame()) ASSERT_EQ(p, kBlue);
}
